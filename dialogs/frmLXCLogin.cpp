#include "dialogs/frmLXCLogin.h"

#include "dialogs/frmImportLogin.h"
#include "dialogs/loginbox.h"
#include "dialogs/orglogin.h"
#include "foundation/appforms.h"
#include "mainwindow/mainhooks.h"
#include "foundation/frmStartup.h"
#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "foundation/msgbox.h"
#include "foundation/requests.h"
#include "foundation/skinpaint.h"
#include "foundation/waitscope.h"
#include "platform/pump.h"
#include "platform/requestwait.h"
#include "platform/trace.h"
#include "platform/twips.h"

#include <QLabel>
#include <QTimer>

namespace {
constexpr int kW = 460;
constexpr int kH = 300;
const QColor kFoundColour(0x00, 0x00, 0xC0);  // &HC00000: blue
const QColor kMissingColour(0xFF, 0x00, 0x00);  // 255: red

void DisableMain() {
  if (QWidget* m = MainFormWidget()) m->setEnabled(false);
}
}  // namespace

frmLXCLogin::frmLXCLogin() : SkinnedForm({.modal = true, .centred = true}) {
  setWindowTitle(QStringLiteral("授權登入"));
  SetBackground(QPixmap::fromImage(SkinBackground(QSize(kW, kH), 42, 60)));
  AddTitleLabel(QRect(16, 8, kW - 40, 26))->setText(QStringLiteral("授權登入"));
  const int rows[4] = {62, 102, 0, 142};
  for (int i : {0, 1, 3}) {
    lblPara1[i] = new QLabel(this);
    lblPara1[i]->setGeometry(28, rows[i], 104, 26);
  }
  txtLogin = new FilteredLineEdit(this, [](int key) { return FilterKeyAccount(key, QString(), false); });
  txtLogin->setGeometry(136, 62, kW - 170, 26);
  txtLogin->setMaxLength(40);
  txtPassword = new FilteredLineEdit(this);
  txtPassword->setGeometry(136, 102, kW - 170, 26);
  txtPassword->setEchoMode(QLineEdit::Password);
  txtPassword->setMaxLength(40);
  lblACServer = new QLabel(this);
  // The server's name as the lookup gave it.
  lblACServer->setTextFormat(Qt::PlainText);
  lblACServer->setGeometry(136, 142, kW - 170, 26);
  lblMessage = AddTextLabel(QRect(28, 178, kW - 56, 44), true);
  lblMessage->setStyleSheet(QStringLiteral("color: #555555;"));

  PictureButton* login = AddPictureButton(QStringLiteral("登入"), PxToTwips(kW / 2 - 130), PxToTwips(kH - 50));
  PictureButton* cancel = AddPictureButton(QStringLiteral("取消"), PxToTwips(kW / 2 + 10), PxToTwips(kH - 50));
  connect(login, &PictureButton::clicked, this, [this] { picButtons_Click(0); });
  connect(cancel, &PictureButton::clicked, this, [this] { picButtons_Click(1); });

  txtLogin->onEnter = [this] { txtPassword->setFocus(); };
  txtLogin->onEdited = [this] { loginEdited_ = true; };
  txtLogin->onLostFocus = [this] { txtLogin_LostFocus(); };
  txtPassword->onEnter = [this] { picButtons_Click(0); };
}

void frmLXCLogin::SetDefaultValue() {
  lblPara1[0]->setText(QStringLiteral("請輸入帳號"));
  lblPara1[1]->setText(QStringLiteral("請輸入密碼"));
  lblPara1[3]->setText(QStringLiteral("伺服器"));
  lblMessage->setText(QStringLiteral("若為第一次啟用，請設定密碼（4～10位字元，限用字母及數字）"));
  txtLogin->clear();
  txtPassword->clear();
  SetServerLabel(QStringLiteral("* 尚未取得 *"), QColor());
  loginEdited_ = false;
  TVCCert_IO(QStringLiteral("R"));
  // Unattended runs answer pop-ups by themselves: the login then ends as
  // cancelled, and so does start-up.
  if (!AutoAnswer().isEmpty()) QTimer::singleShot(50, this, [this] { picButtons_Click(1); });
}

void frmLXCLogin::SetServerLabel(const QString& text, const QColor& colour) {
  lblACServer->setText(text);
  lblACServer->setStyleSheet(colour.isValid() ? QStringLiteral("color: %1;").arg(colour.name()) : QString());
}

void frmLXCLogin::TVCCert_IO(const QString& pAct) {
  if (pAct == QLatin1String("R")) {
    const orglogin::OrgCert cert = orglogin::ReadOrgCert();
    if (!cert.server.isEmpty()) SetServerLabel(cert.server, QColor());
    txtLogin->setText(cert.login);
  } else if (pAct == QLatin1String("W")) {
    if (!orglogin::WriteOrgCert({lblACServer->text(), txtLogin->text()})) Trace("lxccert.set not written");
  }
}

void frmLXCLogin::txtLogin_LostFocus() {
  if (!loginEdited_ || isUnloading()) return;
  loginEdited_ = false;
  ProgressMsgBox(QStringLiteral("10001"), 0, QString(), QStringLiteral("0"));
  DoEvents();
  QString r;
  bool cancelled = false;
  {
    // Keys typed meanwhile (Return in the password) are no command;
    // Escape, 取消 or the notice's close picture give the lookup up.
    WaitScope wait({this});
    WaitCancel cancel({picButtons.value(1), ProgressCancelPicture()});
    r = orglogin::GetServerByRegId(txtLogin->text().trimmed());
    cancelled = cancel.cancelled();
  }
  UnloadMessageBox();
  // A cancelled lookup ends as one that found no server, without its message.
  const orglogin::ServerLookup found = orglogin::ReadServerReply(cancelled ? kConnectFailed : r);
  Trace("org lookup " + r);
  if (found.kind == orglogin::ServerLookup::Kind::Found) {
    SetServerLabel(found.server, kFoundColour);
    return;
  }
  if (!cancelled) MessageBoxWait(found.messageId, 1, QStringLiteral("OK"), QStringLiteral("0"));
  DisableMain();
  SetServerLabel(QStringLiteral("* 無法正確取得 *"), kMissingColour);
  txtLogin->setFocus();
}

void frmLXCLogin::BackAfterMessage() {
  DisableMain();
  CenterForm(this);
  setEnabled(true);
}

void frmLXCLogin::picButtons_Click(int Index) {
  if (isUnloading() || busy_) return;
  if (Index == 1) {
    ok_ = false;
    Unload();
    return;
  }
  if (Index != 0) return;
  // A click on a picture button takes no focus, so an edited login may
  // not have been looked up yet. A login whose server is still unknown (its lookup
  // failed, say while the lookup server was away) is looked up again too:
  // "29851" would tell the learner the login belongs to no server.
  const bool serverUnknown = lblACServer->text().trimmed().startsWith(u'*');
  if (loginEdited_ || (serverUnknown && !txtLogin->text().trimmed().isEmpty())) {
    loginEdited_ = true;
    txtLogin_LostFocus();
    // A lookup that failed again has said why; nothing to log in to.
    if (isUnloading() || lblACServer->text().trimmed().startsWith(u'*')) return;
  }
  busy_ = true;
  setLeft(-20000);
  const QString login = txtLogin->text().trimmed();
  const QString password = txtPassword->text().trimmed();
  const QString server = lblACServer->text().trimmed();
  const QString check = orglogin::CheckOrgLoginInput(login, password, server);
  if (!check.isEmpty()) {
    MessageBoxWait(check, 1, QStringLiteral("OK"), QStringLiteral("0"));
    BackAfterMessage();
    busy_ = false;
    return;
  }
  // The window comes back from off the screen for the request, so the
  // learner sees it wait (disabled, wait cursor); messages stand alone.
  CenterForm(this);
  QString r;
  bool cancelled = false;
  {
    WaitScope wait({this});
    // Escape or 取消 gives the login up: it ends as a failed one, without
    // the message.
    WaitCancel cancel({picButtons.value(1)});
    r = orglogin::LoginWithRetry(login, password, server);
    cancelled = cancel.cancelled();
  }
  if (isUnloading()) return;
  Trace("org login " + r.left(3));
  const orglogin::LoginResult result = orglogin::ReadLoginReply(cancelled ? kConnectFailed : r);
  if (result.kind == orglogin::LoginResult::Kind::Refused) {
    setLeft(-20000);
    if (!result.messageId.isEmpty() && !cancelled)
      MessageBoxWait(result.messageId, 1, QStringLiteral("OK"), QStringLiteral("0"));
    BackAfterMessage();
    busy_ = false;
    return;
  }
  gsOrgName = result.orgName;
  if (QWidget* m = MainFormWidget())
    m->setWindowTitle(m->windowTitle().section(QStringLiteral("（授權予"), 0, 0) + orglogin::OrgCaptionSuffix(gsOrgName));
  if (result.kind == orglogin::LoginResult::Kind::FirstLogin)
    MessageBoxWait(QStringLiteral("2977"), 1, QStringLiteral("OK"), QStringLiteral("0"));
  gsPno = login;
  gsPassword = password;
  TVCCert_IO(QStringLiteral("W"));
  ok_ = true;
  busy_ = false;
  closeForm();
}

void frmLXCLogin::Form_Unload() {
  // Every way out ends the handshake, so the waiting start-up goes on.
  gbDialogOK = ok_;
  gbDialogDone = true;
  SkinnedForm::Form_Unload();
}

void RegisterLoginForms() {
  MainHooks().mnuImportSync = [] { ImportSyncCommand(); };
  RegisteredForms().showLXCLogin = [] {
    frmLXCLogin* f = frmLXCLoginInstance::Get();
    f->show();
    f->txtLogin->setFocus();
    Trace("org login shown");
  };
}
