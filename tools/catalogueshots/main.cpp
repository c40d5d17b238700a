// lexorin-catalogueshots OUTDIR: opens the course catalogue against an
// in-process stand-in service (course ENG101 counted as installed) and
// writes
//   catalogue.png           the catalogue page in its window
//   catalogue-download.png  the window during a slow download, the bar
//                           part-way (the download is then cancelled)
//   catalogue-cancelled.png the window after the cancel, its foot saying so
#include "tools/shotkit.h"
#include "platform/clsVic.h"
#include "dialogs/frmClassDownload.h"
#include "foundation/globals.h"
#include "platform/files.h"
#include "platform/pump.h"
#include "platform/web/browserpane.h"
#include "service/service.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>


int main(int argc, char** argv) {
  shotkit::PrepareEnvironment();
  QApplication app(argc, argv);
  shotkit::QuietMessages();
  const QString out = shotkit::OutDir(argc, argv, "lexorin-catalogueshots OUTDIR");
  if (out.isEmpty()) return 2;
  qputenv("LEXORIN_AUTOANSWER", "OK");

  QTemporaryDir tmp, data;
  service::Service svc(data.path());
  if (svc.start() < 0) return 1;
  svc.setSetting("download.dir", QDir(QCoreApplication::applicationDirPath() + "/../bin/courses").absolutePath());

  gsSoftCode = "lxr";
  gsAppFolder = "Lexorin";
  gsEdition = "LXR";
  gsTmpPath = tmp.path();
  gsPno = "demo01";
  gsClassServerURL = svc.baseUrl();
  // ENG101 counts as installed: its plan file and course database.
  MakeFolder(gsTmpPath + "/Lexorin/ENG101");
  WriteTextLines(gsTmpPath + "/Lexorin/ENG101.ies",
                 {"ENG101", QString::fromUtf8("英文句型入門"), "NONE", "0", "2000/1/1", "2000/1/1"});
  WriteAllBytesAtomic(gsTmpPath + "/Lexorin/ENG101/Lexorin.mdb", "course");

  frmClassDownload* c = frmClassDownloadInstance::Get();
  c->show();
  c->webMain->WaitLoaded(20000);
  PumpFor(1200);  // fade-in and the page's first paint
  bool ok = shotkit::Save(c, out + "/catalogue.png");

  // A trickle: about 4 % of the package every 100 ms. The control page is
  // asked over HTTP like any other.
  const QString admin = svc.baseUrl() + "_admin/download?mode=trickle&ms=100&bytes=30000";
  {
    clsVic probe;
    probe.StartTheStinkinDownLoad(admin, tmp.path() + "/admin.txt");
  }
  QTimer::singleShot(1500, c, [c, &ok, out] {
    ok = shotkit::Save(c, out + "/catalogue-download.png") && ok;
    std::printf("bar at %s\n", qPrintable(c->lblPercent->text()));
    c->imgClose_Click();  // cancels the download
  });
  bool cancel = false;
  c->webMain_BeforeNavigate2("cmd:ENG102", cancel);
  PumpFor(300);
  ok = shotkit::Save(c, out + "/catalogue-cancelled.png") && ok;
  frmClassDownloadInstance::Unload();
  DoEvents();
  svc.stop();
  return ok ? 0 : 1;
}
