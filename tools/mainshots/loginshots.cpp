// lexorin-loginshots OUTDIR: writes
//   login-found.png    the organisation login after the lookup found a server
//   login-failed.png   the same window after a lookup that found none
//   import-login.png   the import login with its fields filled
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

namespace {
bool Save(QWidget* w, const QString& path) {
  const bool ok = w->grab().save(path, "PNG");
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}
}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: lexorin-loginshots OUTDIR\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  if (!QDir().mkpath(out)) return 1;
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
  Save(f, out + "/login-found.png");
  // The lookup's message box answers itself here.
  qputenv("LEXORIN_AUTOANSWER", "OK");
  f->txtLogin->setText("nobody");
  f->txtLogin->onEdited();
  f->txtLogin_LostFocus();
  PumpFor(400);
  Save(f, out + "/login-failed.png");
  frmLXCLoginInstance::Unload();
  qunsetenv("LEXORIN_AUTOANSWER");

  frmImportLogin* i = frmImportLoginInstance::Get();
  i->show();
  i->txtPno->setText("DEMO02");
  i->txtLogin->setText("d02@demo.tw");
  i->txtPassword->setText("demo02");
  PumpFor(400);
  Save(i, out + "/import-login.png");
  frmImportLoginInstance::Unload();
  DoEvents();
  svc.stop();
  return 0;
}
