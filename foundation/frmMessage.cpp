#include "foundation/frmMessage.h"

#include "foundation/appforms.h"
#include "foundation/catalogue.h"
#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "foundation/messagefit.h"
#include "platform/pump.h"
#include "platform/twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace {
// Design positions in pixels on the 440 x 230 background.
constexpr int kButtonTop = 178;
constexpr int kButtonHeight = 30;

const char* kButtonStyle =
    "QPushButton { border-image: url(:/skin/button_off.png); color: #244a73; font-size: 14px; padding: 0; }"
    "QPushButton:hover { border-image: url(:/skin/button_over.png); color: white; }"
    "QPushButton:pressed { border-image: url(:/skin/button_click.png); color: white; }"
    "QPushButton:focus { font-weight: bold; }";

void SetMainEnabled(bool on) {
  if (QWidget* main = MainFormWidget()) main->setEnabled(on);
}

// The pop-up that holds the main window now (feedback, a login), not a
// question of the message window itself; nullptr when there is none.
QWidget* HoldingPopUp() {
  QWidget* w = QApplication::activeModalWidget();
  if (!w || !w->isVisible() || qobject_cast<frmMessage*>(w)) return nullptr;
  return w;
}
}  // namespace

frmMessage::frmMessage()
    : SkinnedForm({.modal = false, .centred = true, .fade = false, .fixedAlpha = 250, .drag = true}) {
  SetBackground(SkinPicture(QStringLiteral("msg_bg")));

  lblCaption = new QLabel(this);
  lblCaption->setGeometry(20, 9, 340, 24);
  lblCaption->setStyleSheet(QStringLiteral("color: white; font-size: 15px; font-weight: bold;"));
  SetTitleLabel(lblCaption);

  imgIcon = new QLabel(this);
  imgIcon->setGeometry(26, 64, 48, 48);
  for (int i = 0; i < 3; ++i) imgIcons.append(SkinPicture("icon" + QString::number(i)));

  lblMessage = new QLabel(this);
  lblMessage->setGeometry(90, 54, 326, 112);
  lblMessage->setWordWrap(true);
  lblMessage->setTextFormat(Qt::PlainText);
  lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  lblMessage->setStyleSheet(QStringLiteral("color: #22313f; font-size: 15px;"));

  // The texts sit on the background: presses on them drag the window.
  for (QLabel* l : {lblCaption, imgIcon, lblMessage}) l->setAttribute(Qt::WA_TransparentForMouseEvents);

  auto makeButton = [this](void (frmMessage::*handler)()) {
    auto* b = new QPushButton(this);
    b->resize(TwipsToPx(kButtonWidthTw), kButtonHeight);
    b->move(0, kButtonTop);
    b->setStyleSheet(QString::fromLatin1(kButtonStyle));
    b->setCursor(HandCursor());
    b->hide();
    connect(b, &QPushButton::clicked, this, handler);
    return b;
  };
  cmdOK = makeButton(&frmMessage::cmdOK_Click);
  cmdCancel = makeButton(&frmMessage::cmdCancel_Click);
  cmdYes = makeButton(&frmMessage::cmdYes_Click);
  cmdNo = makeButton(&frmMessage::cmdNo_Click);

  picProgress = new QWidget(this);
  picProgress->setGeometry(90, 184, 320, 14);
  picProgressInner = new QLabel(picProgress);
  picProgressInner->setPixmap(SkinPicture(QStringLiteral("progress_track")));
  picProgressInner->setGeometry(0, 0, 320, 14);
  imgProgressFlash = new QLabel(picProgress);
  imgProgressFlash->setPixmap(SkinPicture(QStringLiteral("progress_flash")));
  imgProgressFlash->resize(imgProgressFlash->pixmap().isNull() ? QSize(64, 14) : imgProgressFlash->pixmap().size());
  imgProgressFlash->move(-imgProgressFlash->width(), 0);
  picProgress->setAttribute(Qt::WA_TransparentForMouseEvents);
  picProgress->hide();

  tmrProgressFlash = new QTimer(this);
  tmrProgressFlash->setInterval(30);
  connect(tmrProgressFlash, &QTimer::timeout, this, &frmMessage::tmrProgressFlash_Timer);

  // Shown only on a notice whose wait can be cancelled.
  AddClosePicture(PxToTwips(width() - 34), PxToTwips(8));
  imgClose->setToolTip(QStringLiteral("取消等待 (Esc)"));
  imgClose->hide();
}

QWidget* frmMessage::ShowCancelPicture() {
  imgClose->show();
  imgClose->raise();
  return imgClose;
}

void frmMessage::ShowMessage(const QString& pMessageId, short pIcon, const QString& pFormType,
                             const QString& pCaptionId) {
  // A question that takes the place of a notice stands where every
  // question stands, not where that notice was put.
  const bool replacesNotice = !question_ && isVisible();
  question_ = true;
  answered_ = false;
  formType_ = pFormType;
  tmrProgressFlash->stop();
  imgClose->hide();

  for (QPushButton* b : {cmdOK, cmdCancel, cmdYes, cmdNo}) b->hide();
  picProgress->hide();
  cmdYes->setText(QStringLiteral("是"));
  cmdNo->setText(QStringLiteral("否"));
  cmdOK->setText(QStringLiteral("確定"));
  cmdCancel->setText(QStringLiteral("取消"));

  lblCaption->setText(MessageCaption(pCaptionId));
  SyncWindowTitle();

  messageText_ = WithLeadingBreak(MessageText(pMessageId), kMessageBreakBelow);
  // A notice shown earlier in this window centred the text; questions read
  // from the left.
  lblMessage->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // A long path would push the rest of the text out of the box: it is
  // shortened in its middle instead.
  lblMessage->ensurePolished();
  lblMessage->setText(FitPaths(QString(messageText_).replace(QLatin1String("\r\n"), QLatin1String("\n")),
                               lblMessage->fontMetrics(), lblMessage->width(), kMessageLines));

  imgIcon->setPixmap(imgIcons.value(pIcon));

  const int W = Width();
  auto place = [](QPushButton* b, int leftTw) { b->move(TwipsToPx(leftTw), kButtonTop); };
  auto tw = [](QPushButton* b) { return PxToTwips(b->width()); };
  QPushButton* focus = nullptr;
  if (pFormType == QLatin1String("OK")) {
    place(cmdOK, (W - tw(cmdOK)) / 2);
    cmdOK->show();
    focus = cmdOK;
  } else if (pFormType == QLatin1String("OK_CANCEL")) {
    place(cmdOK, W / 2 - tw(cmdOK) - kButtonGapTw);
    place(cmdCancel, W / 2 + kButtonGapTw);
    cmdOK->show();
    cmdCancel->show();
    focus = cmdCancel;
  } else if (pFormType == QLatin1String("YES_NO")) {
    place(cmdYes, W / 2 - tw(cmdYes) - kButtonGapTw);
    place(cmdNo, W / 2 + kButtonGapTw);
    cmdYes->show();
    cmdNo->show();
    focus = cmdYes;
  } else if (pFormType == QLatin1String("OK_CANCEL_NO")) {
    const int cancelLeft = (W - tw(cmdCancel)) / 2;
    place(cmdCancel, cancelLeft);
    place(cmdOK, cancelLeft - tw(cmdOK) - kButtonGapTw);
    place(cmdNo, cancelLeft + tw(cmdNo) + kButtonGapTw);
    for (QPushButton* b : {cmdOK, cmdCancel, cmdNo}) b->show();
    focus = cmdCancel;
  }

  if (gbMainLoaded) SetMainEnabled(false);
  if (replacesNotice) CenterForm(this);
  // A notice on screen turns into a question: modality is given to a
  // window as it shows.
  if (isVisible() && windowModality() == Qt::NonModal) hide();
  show();
  raise();
  if (focus) {
    activateWindow();
    focus->setFocus();
  }
}

void frmMessage::ShowProgress(const QString& pMessageId, short pIcon, const QString& pCaptionId) {
  question_ = false;
  answered_ = false;
  formType_.clear();
  imgClose->hide();
  for (QPushButton* b : {cmdOK, cmdCancel, cmdYes, cmdNo}) b->hide();
  picProgress->show();

  lblCaption->setText(ProgressCaption(pCaptionId));
  SyncWindowTitle();

  messageText_ = WithLeadingBreak(ProgressText(pMessageId), kProgressBreakBelow);
  lblMessage->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  lblMessage->setText(QString(messageText_).replace(QLatin1String("\r\n"), QLatin1String("\n")));

  imgIcon->setPixmap(imgIcons.value(pIcon));
  DoEvents();

  // Modality and owner are given to a window as it shows.
  QWidget* owner = HoldingPopUp();
  if (isVisible() && (windowModality() != Qt::NonModal || owner != noticeOwner_)) hide();
  noticeOwner_ = owner;
  show();
  raise();

  if (pMessageId == QLatin1String("1001")) {
    // The wait for the web engine sits low and right of the centre, off
    // the answer being checked.
    if (QScreen* s = QGuiApplication::primaryScreen()) {
      const QRect g = s->geometry();
      move(g.x() + static_cast<int>((g.width() - width()) / 1.8), g.y() + static_cast<int>((g.height() - height()) / 1.2));
    }
  }
  tmrProgressFlash->start();
}

void frmMessage::tmrProgressFlash_Timer() {
  const int left = PxToTwips(imgProgressFlash->x()) + 200;
  if (left >= PxToTwips(picProgress->width()))
    imgProgressFlash->move(-imgProgressFlash->width(), 0);
  else
    imgProgressFlash->move(TwipsToPx(left), 0);
}

QPushButton* frmMessage::closeButton() const {
  if (!question_) return nullptr;
  if (!cmdCancel->isHidden()) return cmdCancel;
  if (!cmdNo->isHidden()) return cmdNo;
  if (!cmdOK->isHidden()) return cmdOK;
  return nullptr;
}

QString frmMessage::closeAnswer() const {
  QPushButton* b = closeButton();
  if (b == cmdNo) return QStringLiteral("NO");
  if (b == cmdOK) return QStringLiteral("OK");
  return QStringLiteral("CANCEL");
}

void frmMessage::Answer(const QString& answer) {
  if (!isOpenQuestion()) return;
  answered_ = true;
  gsMsgBoxReturn = answer;
  emit answered(serial, answer);
  closeForm();
}

void frmMessage::cmdOK_Click() { Answer(QStringLiteral("OK")); }
void frmMessage::cmdCancel_Click() { Answer(QStringLiteral("CANCEL")); }
void frmMessage::cmdYes_Click() { Answer(QStringLiteral("YES")); }
void frmMessage::cmdNo_Click() { Answer(QStringLiteral("NO")); }

void frmMessage::closeForm() {
  SetMainEnabled(true);
  Unload();
}

void frmMessage::Form_Unload() {
  tmrProgressFlash->stop();
  if (isOpenQuestion()) {
    // Unloaded without a button (program exit, window manager): the
    // question ends as its Cancel / No / OK button would end it, so no
    // caller waits for an answer that cannot come.
    answered_ = true;
    gsMsgBoxReturn = closeAnswer();
    emit answered(serial, gsMsgBoxReturn);
    SetMainEnabled(true);
  }
}

void frmMessage::closeEvent(QCloseEvent* e) {
  if (isUnloading()) return SkinnedForm::closeEvent(e);
  e->ignore();
  // A question closed from outside answers like its close button; a
  // notice belongs to its caller, who removes it when the work is done.
  if (isOpenQuestion()) Answer(closeAnswer());
}

void frmMessage::EscapeKey() {
  if (isOpenQuestion()) Answer(closeAnswer());
}

void frmMessage::keyPressEvent(QKeyEvent* e) {
  if (isOpenQuestion() && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
    if (auto* b = qobject_cast<QPushButton*>(focusWidget()); b && !b->isHidden()) {
      b->click();
      return;
    }
  }
  SkinnedForm::keyPressEvent(e);
}
