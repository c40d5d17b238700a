#pragma once
// The course catalogue: the server's catalogue page in a browser pane.
// Its "cmd:<code>" links download and install a course, "cmd:re:<code>"
// links reinstall one after asking; the course list opens again after a
// successful install and when the window is closed.
#include "dialogs/classdownload.h"
#include "foundation/skin.h"
#include "platform/download.h"
#include "platform/gizformat.h"

#include <QList>
#include <QPointer>

class BrowserPane;
class QLabel;
class QTimer;
class clsVic;

class frmClassDownload : public SkinnedForm {
  Q_OBJECT
 public:
  frmClassDownload();
  ~frmClassDownload() override;

  // Shows the catalogue and returns when it is gone; the main window is
  // disabled meanwhile.
  static void ShowModal();

  // Downloads the jobs one after another with the progress panel; when the
  // last one arrived, unloads this window and installs the package. True
  // when a course was installed (expectedCourse among what it brought).
  bool StartDownloadProc(const QList<DownloadJob>& jobs, const QString& expectedCourse = QString());
  void webMain_BeforeNavigate2(const QString& URL, bool& Cancel);
  void tmpDownloadClass_VicDLProg(int VicBytesIn, int VicTotalBytes);
  void tmrProgressFlash_Timer();
  // During a download closing (the close picture, the window manager)
  // cancels the download; otherwise the window fades out.
  void closeForm() override;
  void imgClose_Click() override { closeForm(); }

  QLabel* lblCaption = nullptr;
  BrowserPane* webMain = nullptr;
  QWidget* picProgressPanel = nullptr;
  QWidget* picProgress = nullptr;
  QLabel* picProgressInner = nullptr;
  QLabel* imgProgressFlash = nullptr;
  QLabel* lblPercent = nullptr;
  QLabel* lblProgressMessage = nullptr;
  QTimer* tmrProgressFlash = nullptr;
  // Holds an object only while StartDownloadProc runs.
  QPointer<clsVic> tmpDownloadClass;

  // Transfer settings for the downloads (tests shorten the stall time and
  // lower the limits). A package is at most as large as the installer
  // takes; the download leaves the disk its reserve.
  int stallSeconds = 30;
  qint64 maxPackageBytes = static_cast<qint64>(giz::kMaxPackageBytes);
  qint64 keepFreeBytes = DownloadOptions().keepFreeBytes;

  // The foot's line while no download runs: the page loading (after a
  // short delay, with the shine moving), or what became of the last
  // download; empty hides the foot.
  void ShowFootMessage(const QString& text, bool moving = false);
  QString footMessage() const;

 protected:
  void SetDefaultValue() override;
  void Form_FadeOutDone() override;

 private:
  // The rest of a catalogue link once its question (if any) was answered.
  void InstallFromLink(const QString& code);
  void webMain_LoadStarted();
  void webMain_LoadEnded();
  bool busy_ = false;
  bool cancelled_ = false;
  // Shows the loading sign when the page is still loading by then.
  QTimer* tmrLoadingSign = nullptr;
};

using frmClassDownloadInstance = DefaultInstance<frmClassDownload>;
