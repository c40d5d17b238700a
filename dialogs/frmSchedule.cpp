#include "dialogs/frmSchedule.h"

#include "foundation/appforms.h"
#include "foundation/courserequests.h"
#include "foundation/dbconn.h"
#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "foundation/msgbox.h"
#include "foundation/skinpaint.h"
#include "mainwindow/picbox.h"
#include "platform/clock.h"
#include "platform/trace.h"
#include "platform/twips.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>

namespace {
// The day field's digit limit, held on the field: three for typing, more
// while it shows a longer stored plan.
const char* const kDayFieldLimit = "dayFieldLimit";
constexpr int kDayFieldDigits = 3;
constexpr int kW = 580;
constexpr int kH = 382;
constexpr int kBoxTop = 84;
constexpr int kBoxW = 100;
constexpr int kBoxH = 128;
constexpr int kBoxGap = 10;

const char* const kButtonStyle =
    "QPushButton { border-image: url(:/skin/button_off.png); color: #244a73; font-size: 14px; padding: 0; }"
    "QPushButton:hover { border-image: url(:/skin/button_over.png); color: white; }"
    "QPushButton:pressed { border-image: url(:/skin/button_click.png); color: white; }"
    "QPushButton:disabled { color: #a0acbb; }";
const char* const kFieldStyle =
    "QLineEdit { background: #ffffff; border: 1px solid #9cb8d8; border-radius: 3px; padding: 1px 4px;"
    " font-size: 14px; color: #10203a; } QLineEdit:disabled { background: #eef1f5; color: #9aa6b6; }";

bool& CloseWhenUnattended() {
  static bool on = true;
  return on;
}

void SetMainEnabled(bool on) {
  if (QWidget* main = MainFormWidget()) main->setEnabled(on);
}

// The selection mark: a small clock face.
QPixmap ClockPicture() {
  QPixmap pm(22, 22);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0xd9, 0x6c, 0x00), 2));
  p.setBrush(QColor(0xff, 0xf3, 0xd6));
  p.drawEllipse(QRectF(2, 2, 18, 18));
  p.setPen(QPen(QColor(0x8a, 0x3c, 0x00), 2, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(11, 11), QPointF(11, 5.5));
  p.drawLine(QPointF(11, 11), QPointF(15, 13));
  return pm;
}

// A plan box: a card with the plan name, its days and "日完成"; lit up
// while the pointer is over it. The custom box carries its own controls.
QPixmap BoxPicture(int box, bool lit) {
  QPixmap pm(kBoxW, kBoxH);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(lit ? QColor(0x3b, 0x82, 0xc4) : QColor(0x9c, 0xb8, 0xd8), lit ? 2.5 : 1.2));
  p.setBrush(lit ? QColor(0xdb, 0xe9, 0xf8) : QColor(0xf3, 0xf7, 0xfc));
  p.drawRoundedRect(QRectF(1.5, 1.5, kBoxW - 3, kBoxH - 3), 8, 8);
  if (box == kCustomPlanBox) return pm;
  QFont f = p.font();
  f.setPixelSize(13);
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(0x24, 0x4a, 0x73));
  p.drawText(QRect(0, 24, kBoxW, 20), Qt::AlignCenter, PlanBoxName(box));
  f.setPixelSize(34);
  p.setFont(f);
  p.setPen(QColor(0x2e, 0x7d, 0x32));
  p.drawText(QRect(0, 48, kBoxW, 44), Qt::AlignCenter, QString::number(PlanBoxDays(box)));
  f.setPixelSize(13);
  f.setBold(false);
  p.setFont(f);
  p.setPen(QColor(0x44, 0x55, 0x6b));
  p.drawText(QRect(0, 98, kBoxW, 20), Qt::AlignCenter, QStringLiteral("日完成"));
  return pm;
}

QLabel* BoxLabel(QWidget* parent, const QRect& r) {
  auto* l = new QLabel(parent);
  l->setGeometry(r);
  l->setAlignment(Qt::AlignCenter);
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}
}  // namespace

SchedulePlan CurrentSchedulePlan() {
  return SchedulePlan{gsScheduleType, giScheduleDays, gdScheduleStart.date(), gdScheduleEnd.date()};
}

void SetCurrentSchedulePlan(const SchedulePlan& plan) {
  gsScheduleType = plan.type;
  giScheduleDays = plan.days;
  gdScheduleStart = QDateTime(plan.start, QTime(0, 0, 0));
  // The end day lasts to its last second, as when the plan file is read.
  gdScheduleEnd = QDateTime(plan.end, QTime(23, 59, 59));
}

void frmSchedule::SetCloseWhenUnattended(bool on) { CloseWhenUnattended() = on; }

frmSchedule::frmSchedule() : SkinnedForm({.modal = true, .centred = true}) {
  setObjectName(QStringLiteral("frmSchedule"));
  SetBackground(QPixmap::fromImage(SkinBackground(QSize(kW, kH), 42, 0)));
  AddClosePicture(PxToTwips(kW - 34), PxToTwips(8));
  lblCaption = AddTitleLabel(QRect(16, 8, kW - 60, 26));
  lblSchedule = AddTextLabel(QRect(22, 52, kW - 44, 24), false);
  lblSchedule->setStyleSheet(QStringLiteral("color: #244a73; font-size: 14px;"));
  imgClock = ClockPicture();

  for (int i = 0; i < 5; ++i) {
    auto* box = new PicBox(this);
    box->setGeometry(22 + i * (kBoxW + kBoxGap) + 2, kBoxTop, kBoxW, kBoxH);
    box->setMouseTracking(true);
    box->onClick = [this, i] { picSchedule_Click(i); };
    box->onMouseMove = [this, i] { picSchedule_MouseMove(i); };
    // The boxes work from the keyboard too: Tab and the arrow keys move
    // between them, Space or Return chooses (eventFilter).
    box->setFocusPolicy(Qt::StrongFocus);
    box->installEventFilter(this);
    AddFocusMark(box);
    picSchedule[i] = box;
    imgSelect[i] = BoxLabel(box, QRect(kBoxW - 26, 3, 22, 22));
    PaintBox(i);
  }
  PicBox* custom = picSchedule[kCustomPlanBox];
  lblS[0] = BoxLabel(custom, QRect(0, 24, kBoxW, 20));
  lblS[0]->setStyleSheet(QStringLiteral("color: #244a73; font-size: 13px; font-weight: bold;"));
  txtLimitDays = new QLineEdit(custom);
  txtLimitDays->setGeometry((kBoxW - 56) / 2, 56, 56, 30);
  txtLimitDays->setAlignment(Qt::AlignCenter);
  lblS[1] = BoxLabel(custom, QRect(0, 98, kBoxW, 20));
  lblS[1]->setStyleSheet(QStringLiteral("color: #44556b; font-size: 13px;"));

  lblStatus = AddTextLabel(QRect(22, 226, kW - 44, 22), false);
  lblStatus->setStyleSheet(QStringLiteral("color: #b3261e; font-size: 14px;"));

  lblS[2] = AddTextLabel(QRect(22, 264, 50, 26), false);
  txtExtendDays = new QLineEdit(this);
  txtExtendDays->setGeometry(72, 262, 52, 28);
  txtExtendDays->setAlignment(Qt::AlignCenter);
  lblS[3] = AddTextLabel(QRect(130, 264, 24, 26), false);
  for (QLabel* l : {lblS[2], lblS[3]}) l->setStyleSheet(QStringLiteral("color: #244a73; font-size: 14px;"));
  cmdExtend = new QPushButton(this);
  cmdExtend->setGeometry(156, 261, 76, 30);
  cmdOK = new QPushButton(this);
  cmdOK->setGeometry(kW - 22 - 100, 261, 100, 30);
  for (QPushButton* b : {cmdExtend, cmdOK}) {
    b->setStyleSheet(QString::fromLatin1(kButtonStyle));
    b->setCursor(HandCursor());
  }
  for (QLineEdit* t : {txtLimitDays, txtExtendDays}) {
    // Three digits at most: DayFieldText cuts longer text, so a paste is
    // filtered before it is cut.
    t->setStyleSheet(QString::fromLatin1(kFieldStyle));
    t->installEventFilter(this);
    // Pasted or dropped text keeps its digits only.
    t->setProperty(kDayFieldLimit, kDayFieldDigits);
    connect(t, &QLineEdit::textChanged, this, [t](const QString& text) {
      const QString digits = DayFieldText(text, t->property(kDayFieldLimit).toInt());
      // Once edited down to three digits, the typing limit holds again.
      if (digits.size() <= kDayFieldDigits) t->setProperty(kDayFieldLimit, kDayFieldDigits);
      if (digits != text) t->setText(digits);
    });
  }
  for (int i = 0; i < 3; ++i) {
    lblMemos[i] = AddTextLabel(QRect(22, 306 + i * 22, kW - 44, 20), false);
    lblMemos[i]->setStyleSheet(QStringLiteral("color: #5a6b80; font-size: 12px;"));
  }
  connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
  connect(cmdExtend, &QPushButton::clicked, this, [this] { cmdExtend_Click(); });
}

void frmSchedule::PaintBox(int i) { picSchedule[i]->setPicture(BoxPicture(i, hover_ == i)); }

int frmSchedule::markedBox() const {
  for (int i = 0; i < 5; ++i)
    if (!imgSelect[i]->pixmap().isNull()) return i;
  return -1;
}

void frmSchedule::SetMouseIconHand() {
  SkinnedForm::SetMouseIconHand();
  for (PicBox* box : picSchedule) box->setCursor(HandCursor());
}

void frmSchedule::picButtonsResetImage() {
  SkinnedForm::picButtonsResetImage();
  const int was = hover_;
  hover_ = 99;
  if (was >= 0 && was < 5) PaintBox(was);
}

void frmSchedule::picSchedule_MouseMove(int Index) {
  if (hover_ == Index) return;
  const int was = hover_;
  hover_ = Index;
  if (was >= 0 && was < 5) PaintBox(was);
  PaintBox(Index);
}

void frmSchedule::SetDefaultValue() {
  lblCaption->setText(QStringLiteral("進度計劃"));
  cmdOK->setText(QStringLiteral("確認"));
  cmdExtend->setText(QStringLiteral("延長"));
  lblMemos[0]->setText(QStringLiteral("備註:"));
  lblMemos[1]->setText(QStringLiteral("1.系統第一次啟動，預設進度計劃之起始日為當日。"));
  lblMemos[2]->setText(QStringLiteral("2.當您執行﹝清空學習記錄﹞作業，將自動重新起算進度計劃之起始日期"));
  const char* const captions[4] = {"自訂期限", "日完成", "往後延", "天"};
  for (int i = 0; i < 4; ++i) lblS[i]->setText(QString::fromUtf8(captions[i]));
  lblStatus->clear();
  for (QLabel* mark : imgSelect) mark->setPixmap(QPixmap());
  picButtonsResetImage();
  SetMainEnabled(false);
  // The main window stays disabled while the dialog is open, even when a
  // routine of its own enables it again behind the dialog's back (filling
  // the tree does, right after it opened the dialog).
  if (QWidget* main = MainFormWidget()) {
    mainWatched_ = main;
    main->installEventFilter(this);
  }

  const SchedulePlan plan = CurrentSchedulePlan();
  Trace(QStringLiteral("frmSchedule open ") + (plan.hasPlan() ? plan.type : QStringLiteral("NONE")));
  lblSchedule->setText(ScheduleRangeText(plan));
  if (!plan.hasPlan()) {
    // A first plan counts from today.
    gdScheduleStart = QDateTime(Now().date(), QTime(0, 0, 0));
    cmdOK->setEnabled(false);
    txtExtendDays->setEnabled(false);
    cmdExtend->setEnabled(false);
  } else {
    const BoxMark mark = MarkForDays(plan.days);
    imgSelect[mark.box]->setPixmap(imgClock);
    // A plan longer than the field takes by typing is shown whole, so a
    // click on its box keeps it as it is.
    txtLimitDays->setProperty(kDayFieldLimit, std::max<int>(kDayFieldDigits, mark.limitText.size()));
    txtLimitDays->setText(mark.limitText);
    // Exercises only: the root and unit rows are not questions.
    const int total =
        GetSqlCount(QStringLiteral("select count(*) from unittree where isexercise = '1' "), gsConnCourse);
    const int done = GetSqlCount(
        QStringLiteral("select count(*) from unittree where isexercise = '1' and VISITED = '3' "), gsConnCourse);
    lblStatus->setText(ScheduleStatusText(Now().date(), plan.end, total, done));
  }
  // The keyboard starts on the plan in force, or on the first box.
  picSchedule[std::max(0, markedBox())]->setFocus();
  // Queued ahead of any scripted learner action, which then finds the
  // main window usable again.
  if (CloseWhenUnattended() && !AutoAnswer().isEmpty()) QTimer::singleShot(0, this, [this] { imgClose_Click(); });
}

void frmSchedule::ShowAgain(QLineEdit* focus) {
  show();
  // Back from a message: the keyboard works here again.
  raise();
  activateWindow();
  SetMainEnabled(false);
  if (focus) focus->setFocus();
}

void frmSchedule::picSchedule_Click(int Index) {
  if (isUnloading() || Index < 0 || Index > 4) return;
  QPointer<frmSchedule> self(this);
  hide();
  const BoxChoice choice = ChooseBox(Index, txtLimitDays->text());
  if (!choice.messageId.isEmpty()) {
    MessageBoxWait(choice.messageId, 0, QStringLiteral("OK"), QStringLiteral("0"));
    if (self) ShowAgain(txtLimitDays);
    return;
  }
  const SchedulePlan plan = CurrentSchedulePlan();
  gdScheduleNewEnd = QDateTime(plan.start.addDays(choice.days), QTime(0, 0, 0));
  if (MessageBoxWait(QStringLiteral("2990"), 2, QStringLiteral("OK_CANCEL"), QStringLiteral("2")) !=
      QLatin1String("OK")) {
    if (self) ShowAgain(nullptr);
    return;
  }
  if (!self) return;
  SetCurrentSchedulePlan(ApplyChoice(plan, Index, choice.days));
  Trace(QStringLiteral("plan chosen %1 %2").arg(gsScheduleType).arg(giScheduleDays));
  cmdOK->setEnabled(true);
  MessageBoxWait(QStringLiteral("2989"), 0, QStringLiteral("OK"), QStringLiteral("0"));
  if (self) cmdOK_Click();
}

void frmSchedule::cmdExtend_Click() {
  if (isUnloading()) return;
  const std::optional<int> n = ExtendDays(txtExtendDays->text());
  if (!n) return;
  QPointer<frmSchedule> self(this);
  const SchedulePlan plan = CurrentSchedulePlan();
  gsExtendEndDate = DateToStr(plan.end.addDays(*n), QStringLiteral("/"));
  const QString answer = MessageBoxWait(QStringLiteral("29871"), 2, QStringLiteral("YES_NO"), QStringLiteral("2"));
  if (!self) return;
  SetMainEnabled(false);
  if (answer != QLatin1String("YES")) return;
  SetCurrentSchedulePlan(ExtendPlan(plan, *n));
  Trace(QStringLiteral("plan extended to %1").arg(gsExtendEndDate));
  cmdOK_Click();
}

void frmSchedule::cmdOK_Click() {
  if (isUnloading()) return;
  QPointer<frmSchedule> self(this);
  const bool sent = StoreSchedule(PlanFilePath(gsCourseId), gsCourseId, gsCourseTitle, CurrentSchedulePlan(), gsPno,
                                  SetMemoOnServer);
  gbProgressDirty = true;
  if (!sent) {
    // The next course load would bring back the server's older plan.
    Trace(QStringLiteral("plan memo not stored"));
    MessageBoxWait(QStringLiteral("1"), 1, QStringLiteral("OK"), QStringLiteral("1"));
  }
  if (self) imgClose_Click();
}

void frmSchedule::imgClose_Click() {
  closeForm();
  SetMainEnabled(true);
}

void frmSchedule::Form_Unload() {
  // However the dialog goes, the main window is usable again.
  if (mainWatched_) mainWatched_->removeEventFilter(this);
  SetMainEnabled(true);
  SkinnedForm::Form_Unload();
}

bool frmSchedule::event(QEvent* e) {
  if (e->type() == QEvent::WindowActivate && HoldsMainDisabled()) SetMainEnabled(false);
  return SkinnedForm::event(e);
}

bool frmSchedule::HoldsMainDisabled() const {
  return isVisible() && !isUnloading() && !fade().fadingOut();
}

bool frmSchedule::eventFilter(QObject* watched, QEvent* e) {
  if (watched == mainWatched_ && e->type() == QEvent::EnabledChange && mainWatched_->isEnabled() &&
      HoldsMainDisabled()) {
    QPointer<frmSchedule> self(this);
    QTimer::singleShot(0, this, [self] {
      if (self && self->HoldsMainDisabled()) SetMainEnabled(false);
    });
    return false;
  }
  if (e->type() == QEvent::KeyPress && PlanKey(watched, static_cast<QKeyEvent*>(e))) return true;
  if ((watched == txtLimitDays || watched == txtExtendDays) && e->type() == QEvent::KeyPress) {
    // Keys that type a character pass only as digits; Backspace, Delete,
    // Tab and the other keys that edit or move pass as they are.
    return DayFieldDropsKey(static_cast<QKeyEvent*>(e)->text());
  }
  return SkinnedForm::eventFilter(watched, e);
}

// Keys of the plan boxes and the day fields. Return in the custom days
// confirms them (chooses the custom box, as a click on it does); Return in
// the extension days confirms the extension (as 延長 does).
bool frmSchedule::PlanKey(QObject* watched, QKeyEvent* k) {
  if (k->modifiers() & ~Qt::KeypadModifier) return false;
  const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
  if (watched == txtLimitDays && enter) {
    if (!k->isAutoRepeat()) picSchedule_Click(kCustomPlanBox);
    return true;
  }
  if (watched == txtExtendDays && enter) {
    if (!k->isAutoRepeat() && cmdExtend->isEnabled()) cmdExtend_Click();
    return true;
  }
  for (int i = 0; i < 5; ++i) {
    if (watched != picSchedule[i]) continue;
    switch (k->key()) {
      case Qt::Key_Space:
      case Qt::Key_Return:
      case Qt::Key_Enter:
        if (!k->isAutoRepeat()) picSchedule_Click(i);
        return true;
      case Qt::Key_Left:
      case Qt::Key_Up:
        picSchedule[std::max(0, i - 1)]->setFocus(Qt::BacktabFocusReason);
        return true;
      case Qt::Key_Right:
      case Qt::Key_Down:
        picSchedule[std::min(4, i + 1)]->setFocus(Qt::TabFocusReason);
        return true;
      default:
        return false;
    }
  }
  return false;
}
