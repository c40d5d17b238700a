#pragma once
// The learning-plan dialog: choose one of the four fixed plans or a custom
// number of days, extend the plan, and see how it stands. A confirmed
// choice is stored in the plan file and sent to the server as the memo.
// The main window stays disabled while the dialog is open.
#include "dialogs/schedule.h"
#include "foundation/skin.h"

#include <QPointer>
#include <array>

class PicBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

class frmSchedule : public SkinnedForm {
  Q_OBJECT
 public:
  frmSchedule();

  void picSchedule_Click(int Index);
  void picSchedule_MouseMove(int Index);
  void cmdExtend_Click();
  void cmdOK_Click();
  void imgClose_Click() override;

  // The box under the pointer (99: none) and the marked box (-1: none).
  int hoverBox() const { return hover_; }
  int markedBox() const;

  // Unattended runs (LEXORIN_AUTOANSWER) close the dialog as soon as it
  // opens, as the other start-up windows do; tests that drive the dialog
  // turn this off.
  static void SetCloseWhenUnattended(bool on);

  std::array<PicBox*, 5> picSchedule{};
  std::array<QLabel*, 5> imgSelect{};
  QLineEdit* txtLimitDays = nullptr;
  QLineEdit* txtExtendDays = nullptr;
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdExtend = nullptr;
  QLabel* lblCaption = nullptr;
  QLabel* lblSchedule = nullptr;
  QLabel* lblStatus = nullptr;
  std::array<QLabel*, 3> lblMemos{};
  std::array<QLabel*, 4> lblS{};
  QPixmap imgClock;

 protected:
  void SetDefaultValue() override;
  void SetMouseIconHand() override;
  void picButtonsResetImage() override;
  void Form_Unload() override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void PaintBox(int i);
  void ShowAgain(QLineEdit* focus);
  // A key on a plan box or Return in a day field; true when taken.
  bool PlanKey(QObject* watched, QKeyEvent* k);
  // Open, shown and not closing: the main window is to stay disabled.
  bool HoldsMainDisabled() const;
  int hover_ = 99;
  QPointer<QWidget> mainWatched_;
};

using frmScheduleInstance = DefaultInstance<frmSchedule>;

// The run-time plan (shared state) as the dialog reads and writes it.
SchedulePlan CurrentSchedulePlan();
void SetCurrentSchedulePlan(const SchedulePlan& plan);
