/*
 * Shows a modal window that takes another account's number, login and password and checks them on
 * the server before an import. The send button (picButtons_Click(0)) hides the window and runs
 * orglogin::CheckImportInput. It then normalises the number and shows the window again, disabled,
 * under a wait notice while orglogin::ImportLogin runs. The reply either sets gsFromPno and
 * closes, or shows a message and reopens on the field it names. Form_Unload hands ok_ to the
 * dialog handshake, which ImportSyncCommand waits on before it starts the sync.
 */
#include "dialogs/frmImportLogin.h"

#include "dialogs/loginbox.h"
#include "foundation/appforms.h"
#include "foundation/frmStartup.h"
#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "foundation/msgbox.h"
#include "foundation/requests.h"
#include "foundation/skinpaint.h"
#include "foundation/waitscope.h"
#include "mainwindow/frmMain.h"
#include "platform/pump.h"
#include "platform/requestwait.h"
#include "platform/trace.h"
#include "platform/twips.h"

#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace {
constexpr int kW = 500;
constexpr int kH = 300;

void DisableMain() {
  if (QWidget* m = MainFormWidget()) m->setEnabled(false);
}
}  // namespace

frmImportLogin::frmImportLogin() : SkinnedForm({.modal = true, .centred = true}) {
  setWindowTitle(QStringLiteral("匯入其他帳號授權驗證"));
  SetBackground(QPixmap::fromImage(SkinBackground(QSize(kW, kH), 42, 60)));
  lblCaption = AddTitleLabel(QRect(16, 8, kW - 40, 26));
  // Row i sits at y = 62 + 44i (62, 106, 150), and each grey description sits 24 px lower, under
  // its edit box.
  for (int i = 0; i < 3; ++i) {
    const int y = 62 + i * 44;
    lblPara1[i] = new QLabel(this);
    lblPara1[i]->setGeometry(24, y, 100, 26);
    lblDesc[i] = AddTextLabel(QRect(128, y + 24, kW - 150, 18), false);
    lblDesc[i]->setStyleSheet(QStringLiteral("color: #666666; font-size: 11px;"));
  }
  // Account numbers: letters upper-cased, digits, "-" and blank.
  txtPno = new FilteredLineEdit(this, [](int key) { return FilterKeyCase(key, QStringLiteral("UPPER"), true); });
  txtLogin = new FilteredLineEdit(this);
  txtPassword = new FilteredLineEdit(this);
  txtPassword->setEchoMode(QLineEdit::Password);
  FilteredLineEdit* boxes[3] = {txtPno, txtLogin, txtPassword};
  for (int i = 0; i < 3; ++i) {
    boxes[i]->setGeometry(128, 62 + i * 44, kW - 160, 24);
    boxes[i]->setMaxLength(40);
  }
  // This replaces the 40-character limit the loop set, for the login box only.
  txtLogin->setMaxLength(orglogin::kImportLoginMost);
  const char* const captions[3] = {"確定", "取消", ""};
  for (int i = 0; i < 3; ++i) {
    // The button x is kW/2 - 130 + 140i, so 120, 260 and 400 px, converted to twips.
    PictureButton* b = AddPictureButton(QString::fromUtf8(captions[i]), PxToTwips(kW / 2 - 130 + i * 140), PxToTwips(kH - 50));
    connect(b, &PictureButton::clicked, this, [this, i] { picButtons_Click(i); });
    // The third button has no command; it is not shown.
    if (i == 2) b->hide();
  }
  txtPno->onEnter = [this] { txtLogin->setFocus(); };
  txtPno->onLostFocus = [this] { txtPno_LostFocus(); };
  txtLogin->onEnter = [this] { txtPassword->setFocus(); };
  txtPassword->onEnter = [this] { picButtons_Click(0); };
}

void frmImportLogin::SetDefaultValue() {
  DisableMain();
  lblCaption->setText(QStringLiteral("匯入其他帳號授權驗證"));
  const char* const paras[3] = {"授權帳號：", "登入e-mail：", "登入密碼："};
  const char* const descs[3] = {"（要匯入資料的來源帳號）", "（舊用戶請輸入原名稱）", "（最多12碼，限字母或數字）"};
  for (int i = 0; i < 3; ++i) {
    lblPara1[i]->setText(QString::fromUtf8(paras[i]));
    lblDesc[i]->setText(QString::fromUtf8(descs[i]));
  }
  txtPno->clear();
  txtLogin->clear();
  txtPassword->clear();
  // In an unattended run, 取消 fires after 50 ms, so the handshake ends as cancelled.
  if (!AutoAnswer().isEmpty()) QTimer::singleShot(50, this, [this] { picButtons_Click(1); });
}

// Leaving the number box upper-cases it and drops "-", so "ab-12" becomes "AB12".
void frmImportLogin::txtPno_LostFocus() { txtPno->setText(txtPno->text().toUpper().remove(u'-')); }

// Used after a message: it re-centres, enables and shows the window, focuses the field the check
// or reply named, and disables the main window again.
void frmImportLogin::Reopen(orglogin::ImportField focus) {
  CenterForm(this);
  setEnabled(true);
  show();
  switch (focus) {
    case orglogin::ImportField::Pno: txtPno->setFocus(); break;
    case orglogin::ImportField::Login: txtLogin->setFocus(); break;
    case orglogin::ImportField::Password: txtPassword->setFocus(); break;
    case orglogin::ImportField::None: break;
  }
  DisableMain();
  DoEvents();
}

// busy_ stops a second 確定 (or a Return) from starting while a check or request is running. Any
// index other than 0 or 1 does nothing.
void frmImportLogin::picButtons_Click(int Index) {
  if (isUnloading() || busy_) return;
  if (Index == 1) {
    ok_ = false;
    closeForm();
    return;
  }
  if (Index != 0) return;
  busy_ = true;
  // The window is hidden before the check, so a message stands alone on screen.
  hide();
  const orglogin::ImportCheck check = orglogin::CheckImportInput(txtPno->text(), txtLogin->text(), txtPassword->text());
  if (!check.messageId.isEmpty()) {
    MessageBoxWait(check.messageId, 1, QStringLiteral("OK"), QStringLiteral("0"));
    Reopen(check.focus);
    busy_ = false;
    return;
  }
  // The server checks the number in one form: upper case, no "-" or blank.
  QString pno = orglogin::NormalisePno(txtPno->text());
  QString r;
  bool cancelled = false;
  {
    // The window is back in view for the request, disabled, with the wait
    // notice above it; it hides again for the messages below. Escape, 取消
    // or the notice's close picture gives it up: it ends as a failed
    // login, without the message (the check changes nothing on the server).
    CenterForm(this);
    show();
    ProgressMsgBox(orglogin::kImportWaitNotice, 0, QString(), QStringLiteral("0"));
    WaitScope wait({this});
    WaitCancel cancel({picButtons.value(1), ProgressCancelPicture()});
    r = orglogin::ImportLogin(gsCourseId, pno, txtLogin->text().trimmed(), txtPassword->text().trimmed());
    cancelled = cancel.cancelled();
  }
  UnloadMessageBox();
  // If the window was unloaded during the wait, its state is no longer used.
  if (isUnloading()) return;
  setEnabled(false);
  // A cancelled request is read as a connection failure, so it ends as a refused login.
  const orglogin::ImportReply reply = orglogin::ReadImportReply(cancelled ? kConnectFailed : r);
  // Only the first 24 characters of the reply go to the trace.
  Trace("import login " + r.left(24));
  if (reply.accepted) {
    gsFromPno = pno;
    ok_ = true;
    busy_ = false;
    closeForm();
    return;
  }
  hide();
  if (!reply.messageId.isEmpty() && !cancelled)
    MessageBoxWait(reply.messageId, 1, QStringLiteral("OK"), QStringLiteral("0"));
  Reopen(reply.focus);
  busy_ = false;
}

// gbDialogDone ends the handshake on every way out; gbDialogOK is true only after an accepted
// reply.
void frmImportLogin::Form_Unload() {
  gbDialogOK = ok_;
  gbDialogDone = true;
  SkinnedForm::Form_Unload();
}

// Does nothing if the main window is not loaded or the answer to "53" is not OK.
void ImportSyncCommand() {
  if (!frmMainInstance::IsLoaded()) return;
  if (MessageBoxWait(QStringLiteral("53"), 2, QStringLiteral("OK_CANCEL"), QStringLiteral("5")) != QLatin1String("OK"))
    return;
  bool online = false;
  bool cancelled = false;
  {
    // The online test takes up to its time-out; Escape gives it up.
    WaitScope wait({frmMainInstance::Peek()});
    WaitCancel cancel;
    online = IsServerOnline();
    cancelled = cancel.cancelled();
  }
  if (!online) {
    // An offline server gives message "1", unless the learner gave the test up.
    if (!cancelled) MessageBoxWait(QStringLiteral("1"), 1, QStringLiteral("OK"), QStringLiteral("0"));
    return;
  }
  // The QPointer notices if the main window is destroyed while the handshake waits; the check
  // after it then stops before the window is used.
  QPointer<frmMain> main(frmMainInstance::Get());
  main->setEnabled(false);
  const bool ok = RunDialogHandshake([] {
    frmImportLogin* f = frmImportLoginInstance::Get();
    f->show();
    f->txtPno->setFocus();
  });
  if (!main) return;
  main->setEnabled(true);
  Trace(QStringLiteral("import login %1").arg(ok ? "ok" : "cancelled"));
  // The sync runs only after an accepted import login has set gsFromPno.
  if (ok) main->SyncProcess(true);
}
