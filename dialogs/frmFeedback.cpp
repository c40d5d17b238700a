#include "dialogs/frmFeedback.h"

#include "dialogs/feedback.h"
#include "dialogs/frmErrSentence.h"
#include "exercise/enginecheck.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/mainhooks.h"
#include "foundation/appforms.h"
#include "foundation/globals.h"
#include "foundation/msgbox.h"
#include "foundation/settings.h"
#include "foundation/skinpaint.h"
#include "foundation/waitscope.h"
#include "platform/requestwait.h"
#include "platform/pump.h"
#include "platform/trace.h"
#include "platform/twips.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace {
constexpr int kW = 480;
constexpr int kH = 430;
constexpr int kBand = 40;

void SetMainEnabled(bool on) {
  if (QWidget* main = MainFormWidget()) main->setEnabled(on);
}
}  // namespace

frmFeedback::frmFeedback() : SkinnedForm({.modal = true, .centred = true}) {
  setObjectName(QStringLiteral("frmFeedback"));
  SetBackground(QPixmap::fromImage(SkinBackground(QSize(kW, kH), kBand, 56)));
  AddClosePicture(PxToTwips(kW - 34), PxToTwips(8));
  lblCaption = AddTitleLabel(QRect(16, 8, kW - 60, 26));
  lblS[0] = AddTextLabel(QRect(20, kBand + 10, kW - 40, 22), false);
  lblSentence = new QLabel(this);
  lblSentence->setGeometry(20, kBand + 34, kW - 40, 44);
  lblSentence->setWordWrap(true);
  lblSentence->setStyleSheet(QStringLiteral(
      "QLabel { background: #f4f7fb; border: 1px solid #c9d6e3; padding: 4px; color: #10203a; font-size: 14px; }"));
  lblS[1] = AddTextLabel(QRect(20, kBand + 86, kW - 40, 22), false);
  txtDesc = new QPlainTextEdit(this);
  txtDesc->setGeometry(20, kBand + 110, kW - 40, 130);
  // Tab goes on to the reply choice: a remark has no use for tab characters.
  txtDesc->setTabChangesFocus(true);
  txtDesc->installEventFilter(this);
  for (int i = 0; i < 2; ++i) {
    optNeedRes[i] = new QRadioButton(this);
    optNeedRes[i]->setGeometry(20, kBand + 250 + i * 28, 20, 24);
    lblNeedRes[i] = new QLabel(this);
    lblNeedRes[i]->setGeometry(42, kBand + 250 + i * 28, 220, 24);
    lblNeedRes[i]->installEventFilter(this);
    // Chosen by click, Space or the arrow keys alike.
    connect(optNeedRes[i], &QRadioButton::toggled, this, [this, i](bool on) {
      if (on) optNeedRes_Click(i);
    });
  }
  picEmail = new QWidget(this);
  picEmail->setGeometry(262, kBand + 276, kW - 282, 28);
  txtEmail = new QLineEdit(picEmail);
  txtEmail->setGeometry(0, 0, picEmail->width(), 26);
  txtEmail->setMaxLength(100);
  txtEmail->installEventFilter(this);
  cmdCancel = new QPushButton(this);
  cmdCancel->setGeometry(kW / 2 - 110, kH - 44, 100, 30);
  cmdSend = new QPushButton(this);
  cmdSend->setGeometry(kW / 2 + 10, kH - 44, 100, 30);
  connect(cmdCancel, &QPushButton::clicked, this, [this] { closeForm(); });
  connect(cmdSend, &QPushButton::clicked, this, [this] { OpenWithBrowserForFeedback(); });
}

void frmFeedback::SetMouseIconHand() {
  SkinnedForm::SetMouseIconHand();
  for (QLabel* l : lblNeedRes) l->setCursor(HandCursor());
}

void frmFeedback::SetDefaultValue() {
  lblCaption->setText(QStringLiteral("問題回饋"));
  lblS[0]->setText(QStringLiteral("有疑問的句子"));
  lblS[1]->setText(QStringLiteral("我對本句的解析有疑惑，說明如下："));
  lblNeedRes[0]->setText(QStringLiteral("不必回覆"));
  lblNeedRes[1]->setText(QStringLiteral("我希望得到回覆，請 e-mail 至："));
  cmdCancel->setText(QStringLiteral("取消"));
  cmdSend->setText(QStringLiteral("送出"));
  if (sentence.isEmpty() || errcode.isEmpty()) {
    sentence = SetFileValue(gsRegistrySetFile, QStringLiteral("R"), QStringLiteral("sentence"), QString());
    errcode = SetFileValue(gsRegistrySetFile, QStringLiteral("R"), QStringLiteral("errcode"), QString());
  }
  lblSentence->setText(sentence);
  lblSentence->setTextFormat(Qt::PlainText);
  placeholder = feedback::PlaceholderText();
  txtDesc->setStyleSheet(QStringLiteral("QPlainTextEdit { color: #808080; font-size: 13px; }"));
  txtDesc->setPlainText(QString(placeholder).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  // The same guidance stays in view, grey, in the box emptied for typing.
  txtDesc->setPlaceholderText(txtDesc->toPlainText());
  txtEmail->clear();
  optNeedRes[0]->setChecked(true);
  picEmail->hide();
}

bool frmFeedback::DescIsPlaceholder() const {
  const QString t = txtDesc->toPlainText().trimmed();
  return t.isEmpty() || feedback::DescriptionForSending(t) == placeholder;
}

void frmFeedback::optNeedRes_Click(int Index) {
  optNeedRes[Index]->setChecked(true);
  if (Index == 1) {
    picEmail->show();
    txtEmail->setFocus();
    // An arrow key puts the focus on the option after it has chosen it:
    // the e-mail box takes it back once that is done.
    QTimer::singleShot(0, txtEmail, [this] {
      if (optNeedRes[1]->isChecked() && picEmail->isVisible() && isActiveWindow()) txtEmail->setFocus();
    });
  } else {
    picEmail->hide();
  }
}

bool frmFeedback::eventFilter(QObject* watched, QEvent* event) {
  if (watched == txtDesc) {
    // The placeholder goes on any focus-in (a click or Tab), so it is
    // never taken for the learner's text.
    if (event->type() == QEvent::FocusIn && DescIsPlaceholder()) {
      txtDesc->clear();
      txtDesc->setStyleSheet(QStringLiteral("QPlainTextEdit { color: #000000; font-size: 13px; }"));
    } else if (event->type() == QEvent::FocusOut && DescIsPlaceholder() && !isUnloading()) {
      SetDefaultValue();
    }
  }
  // Return in the e-mail box moves on to 送出 (a second Return sends).
  if (watched == txtEmail && event->type() == QEvent::KeyPress) {
    const auto* k = static_cast<QKeyEvent*>(event);
    if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
        (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
      cmdSend->setFocus(Qt::TabFocusReason);
      return true;
    }
  }
  for (int i = 0; i < 2; ++i)
    if (watched == lblNeedRes[i] && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      optNeedRes_Click(i);
      return true;
    }
  return SkinnedForm::eventFilter(watched, event);
}

void frmFeedback::ShowMessage(const QString& id) {
  MessageBoxWait(id, id == QLatin1String("11") ? 0 : 1, QStringLiteral("OK"), QStringLiteral("0"));
  // The message box gives the main window back when it closes; this
  // window still holds it.
  if (!isUnloading()) SetMainEnabled(false);
}

// While the checks and the send run, the window stays in place but takes
// no input (it is disabled), and is enabled again on every path that
// leaves it open.
void frmFeedback::OpenWithBrowserForFeedback() {
  if (isUnloading() || !isEnabled()) return;
  setEnabled(false);
  const bool replyWanted = optNeedRes[1]->isChecked();
  const QString email = replyWanted ? txtEmail->text().trimmed() : QString();
  const QString desc = DescIsPlaceholder() ? QString() : txtDesc->toPlainText();
  QString id = feedback::CheckFeedback(replyWanted, email, desc);
  if (id.isEmpty()) {
    feedback::Remark r{errcode, sentence, feedback::DescriptionForSending(desc), email};
    feedback::Delivery delivery = feedback::Delivery::NotTaken;
    bool cancelled = false;
    {
      // The online test and the post take up to their time-outs: the
      // notice shows the wait above this window, and Escape or a close
      // picture gives it up with the remark kept, as a failed send keeps it.
      ProgressMsgBox(feedback::kWaitNotice, 0, QString(), QStringLiteral("0"));
      WaitScope wait({this});
      WaitCancel cancel({imgClose, ProgressCancelPicture()});
      delivery = feedback::SendFeedback(r);
      cancelled = cancel.cancelled();
    }
    UnloadMessageBox();
    if (isUnloading()) return;
    // Given up once the post was on its way: the server may hold the
    // remark, and a second send would give it twice.
    if (delivery == feedback::Delivery::Unknown) {
      id = feedback::kMayHaveArrived;
    } else if (cancelled) {
      setEnabled(true);
      return;
    } else if (delivery != feedback::Delivery::Taken) {
      id = QStringLiteral("1");
    }
  }
  if (!id.isEmpty()) {
    ShowMessage(id);
    setEnabled(true);
    return;
  }
  // Sent: the toolbar no longer offers this sentence.
  SetFileValue(gsRegistrySetFile, QStringLiteral("W"), QStringLiteral("sentence"), QString());
  SetFileValue(gsRegistrySetFile, QStringLiteral("W"), QStringLiteral("errcode"), QString());
  ShowMessage(QStringLiteral("11"));
  setLeft(-20000);
  Unload();
}

void frmFeedback::Form_Unload() {
  SetMainEnabled(true);
  SkinnedForm::Form_Unload();
}

frmFeedback* frmFeedback::Open(const QString& pErrcode, const QString& pSentence) {
  frmFeedback* f = frmFeedbackInstance::Get();
  f->sentence = pSentence;
  f->errcode = pErrcode;
  f->SetDefaultValue();
  SetMainEnabled(false);
  f->show();
  f->raise();
  f->activateWindow();
  // The caret starts in the remark: what the learner types at once is kept.
  f->txtDesc->setFocus();
  Trace("feedback shown " + f->errcode);
  return f;
}

void frmFeedback::CallFromOutside(const QString& pErrcode, const QString& pSentence) {
  frmFeedback* f = Open(pErrcode, pSentence);
  WaitUntil([f] { return !frmFeedbackInstance::IsLoaded() || frmFeedbackInstance::Peek() != f; });
}

void RegisterFeedbackForms() {
  MainHooks().showFeedback = [] { frmFeedback::CallFromOutside(QString(), QString()); };
  FeedbackOpener() = [](const QString& errcode, const QString& sentence) {
    frmFeedback::CallFromOutside(errcode, sentence);
  };
  enginecheck::ErrorExamplesHook() = [](const QString& code) { OpenErrSentence(code); };
}
