/*
 * A modal skinned window in which the learner enters an account number and password.
 * SetDefaultValue fills the boxes from gsPno and gsPassword. OK checks the entries with
 * CheckLearnerAccount and stores them with SaveLearnerAccount before closing, while Cancel closes
 * without storing. Form_Unload reports the outcome through gbDialogOK and gbDialogDone, which
 * LearnerAccountAtStartup waits on through RunDialogHandshake when no stored account loads.
 */
#include "dialogs/frmAccount.h"

#include "dialogs/account.h"
#include "foundation/frmStartup.h"
#include "foundation/globals.h"
#include "foundation/msgbox.h"
#include "foundation/skinpaint.h"
#include "platform/trace.h"
#include "platform/twips.h"

#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>

namespace {
constexpr int kW = 420;
constexpr int kH = 250;
}  // namespace

frmAccount::frmAccount() : SkinnedForm({.modal = true, .centred = true}) {
  SetBackground(QPixmap::fromImage(SkinBackground(QSize(kW, kH), 42, 56)));
  // The close picture is placed in twips, while the other controls use pixels, so its pixel
  // position is converted.
  AddClosePicture(PxToTwips(kW - 34), PxToTwips(8));
  lblCaption = AddTitleLabel(QRect(16, 8, kW - 60, 26));
  lblMessage = AddTextLabel(QRect(20, 50, kW - 40, 40), true);
  auto* l1 = new QLabel(QStringLiteral("帳號"), this);
  l1->setGeometry(30, 100, 70, 26);
  txtPno = new QLineEdit(this);
  txtPno->setGeometry(100, 100, kW - 140, 26);
  txtPno->setMaxLength(40);
  auto* l2 = new QLabel(QStringLiteral("密碼"), this);
  l2->setGeometry(30, 140, 70, 26);
  txtPassword = new QLineEdit(this);
  txtPassword->setGeometry(100, 140, kW - 140, 26);
  txtPassword->setEchoMode(QLineEdit::Password);
  txtPassword->setMaxLength(20);
  cmdOK = new QPushButton(QStringLiteral("確定"), this);
  cmdOK->setGeometry(kW / 2 - 110, kH - 44, 100, 30);
  cmdCancel = new QPushButton(QStringLiteral("取消"), this);
  cmdCancel->setGeometry(kW / 2 + 10, kH - 44, 100, 30);
  connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });
  // Enter in the password box runs the same checks and storing as the OK button.
  connect(txtPassword, &QLineEdit::returnPressed, this, [this] { cmdOK_Click(); });
}

void frmAccount::SetDefaultValue() {
  lblCaption->setText(QStringLiteral("學習帳號"));
  lblMessage->setText(QStringLiteral("請輸入您的學習帳號與密碼。同步功能會以此帳號取得您在伺服器端的使用資料；"
                                     "未輸入帳號時，本軟體仍可於本機使用。"));
  txtPno->setText(gsPno);
  txtPassword->setText(gsPassword);
  // Unattended runs (tests, demos) answer boxes by themselves: the
  // account window then closes as cancelled.
  if (!AutoAnswer().isEmpty()) QTimer::singleShot(50, this, [this] { cmdCancel_Click(); });
}

void frmAccount::cmdOK_Click() {
  // A click or Enter that arrives while the form is already closing does nothing, so ok_ cannot
  // change once closing has begun.
  if (isUnloading()) return;
  const QString msg = CheckLearnerAccount(txtPno->text(), txtPassword->text());
  if (!msg.isEmpty()) {
    // The first failing check's message id is shown, and the window stays open for correction.
    MessageBoxWait(msg, 1, QStringLiteral("OK"), QStringLiteral("1"));
    return;
  }
  // When storing fails, nothing is shown to the learner: the window stays open and only a trace is
  // written.
  if (!SaveLearnerAccount(txtPno->text(), txtPassword->text())) {
    Trace("account not stored");
    return;
  }
  ok_ = true;
  closeForm();
}

void frmAccount::cmdCancel_Click() {
  if (isUnloading()) return;
  ok_ = false;
  closeForm();
}

void frmAccount::Form_Unload() {
  // Every way out ends the handshake, so a waiting caller goes on.
  gbDialogOK = ok_;
  gbDialogDone = true;
  SkinnedForm::Form_Unload();
}

void LearnerAccountAtStartup() {
  // A stored account that loads skips the window entirely.
  if (LoadLearnerAccount()) return;
  Trace("no learner account");
  RunDialogHandshake([] { frmAccountInstance::Get()->show(); });
}
