#pragma once
// The updater window: title, version, status line, log list and progress
// bar with its shine. It runs the update procedure from its load step.
#include "platform/form.h"
#include "updater/updateprocedure.h"

#include <QLabel>
#include <QListWidget>
#include <QTimer>
#include <memory>

class frmDownload : public Form, public IUpdaterView {
  Q_OBJECT
 public:
  frmDownload();
  ~frmDownload() override;

  // Builds the start from the command-line words and runs DownloadUpdate.
  // Returns the outcome; the caller ends the process.
  UpdateOutcome Run(const QStringList& words);

  void DownloadUpdate();
  void EchoCancelRequest();

  // IUpdaterView
  void Log(const QString& text) override;
  void ProgressStarted() override;
  void ProgressEnded() override;
  void Message(const QString& text, const QString& title, const QString& icon) override;

  // Download events.
  void tmpDownloadClass_VicDLStart();
  void tmpDownloadClass_VicDLDone();
  void tmpDownloadClass_VicDLCrash(int VicErrNum, const QString& VicErrDescr, bool Cancelled);
  void tmpDownloadClass_VicDLCancelled();
  void tmpDownloadClass_VicDLProg(qint64 VicBytesIn, qint64 VicTotalBytes);

  void tmrProgressFlash_Timer();
  void lstStatus_ItemCheck(int Item);

  QLabel* imgCaptionBG;
  QLabel* imgCaption;
  QLabel* lblCaption;
  QLabel* lblVer;
  QLabel* lblStatus;
  QListWidget* lstStatus;
  QWidget* picProgress;
  QWidget* picProgressInner;
  QLabel* imgProgressFlash;
  QLabel* lblPercent;
  QTimer* tmrProgressFlash;

  std::unique_ptr<IVicDownload> tmpDownloadClass;
  UpdateOutcome outcome() const { return outcome_; }
  bool cancelFlag() const { return cancelFlag_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void Snapshot(const QString& name);
  UpdateContext ctx_;
  UpdateOutcome outcome_ = UpdateOutcome::NothingToDo;
  bool cancelFlag_ = false;
  bool downloading_ = false;
  bool shotDuring_ = false;
};

// Makes the download object of each procedure run: the program sets the
// shared download class (MakeUpdaterDownload), tests a scripted one.
using DownloadFactory = std::function<std::unique_ptr<IVicDownload>(frmDownload* owner)>;
void SetDownloadFactory(DownloadFactory factory);
std::unique_ptr<IVicDownload> MakeUpdaterDownload(frmDownload* owner);
