// lexorin-loginshots OUTDIR: writes
//   login-found.png    the organisation login after the lookup found a server
//   login-failed.png   the same window after a lookup that found none
//   import-login.png   the import login with its fields filled
#include "tools/shotkit.h"
#include "dialogs/frmImportLogin.h"
#include "dialogs/frmLXCLogin.h"
#include "dialogs/loginbox.h"
#include "foundation/globals.h"
#include "platform/pump.h"
#include "service/service.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>


int main(int argc, char** argv) {
  shotkit::PrepareEnvironment();
  QApplication app(argc, argv);
  shotkit::QuietMessages();
  const QString out = shotkit::OutDir(argc, argv, "lexorin-loginshots OUTDIR");
  if (out.isEmpty()) return 2;
  QTemporaryDir tmp;
  service::Service svc(tmp.path() + "/service");
  svc.start(0);
  gsSoftCode = "lxr";
  gsAppFolder = "Lexorin";
  gsTmpPath = tmp.path();
  QDir().mkpath(tmp.path() + "/Lexorin");
  gsOrgServerURL = svc.baseUrl() + "org/";
  gsMainServerURL = svc.baseUrl();

  frmLXCLogin* f = frmLXCLoginInstance::Get();
  f->show();
  f->txtLogin->setText("stu01");
  f->txtLogin->onEdited();
  f->txtLogin_LostFocus();
  f->txtPassword->setText("demo");
  PumpFor(400);
  shotkit::Save(f, out + "/login-found.png");
  // The lookup's message box answers itself here.
  qputenv("LEXORIN_AUTOANSWER", "OK");
  f->txtLogin->setText("nobody");
  f->txtLogin->onEdited();
  f->txtLogin_LostFocus();
  PumpFor(400);
  shotkit::Save(f, out + "/login-failed.png");
  frmLXCLoginInstance::Unload();
  qunsetenv("LEXORIN_AUTOANSWER");

  frmImportLogin* i = frmImportLoginInstance::Get();
  i->show();
  i->txtPno->setText("DEMO02");
  i->txtLogin->setText("d02@demo.tw");
  i->txtPassword->setText("demo02");
  PumpFor(400);
  shotkit::Save(i, out + "/import-login.png");
  frmImportLoginInstance::Unload();
  DoEvents();
  svc.stop();
  return 0;
}
