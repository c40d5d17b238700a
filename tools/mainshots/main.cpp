// lexorin-mainshots OUTDIR [COURSE]: opens the demo course (ENG101 unless
// named) in the main window in a temporary work folder and writes
//   main-lesson.png    a unit with its lesson page
//   main-exercise.png  an exercise in the exercise layout
//   main-nocourse.png  the window with no course installed
#include "foundation/dbconn.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/unittree.h"
#include "platform/files.h"
#include "platform/pump.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <cstdio>

namespace {

bool CopyTree(const QString& from, const QString& to) {
  QDir().mkpath(to);
  QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString src = it.next();
    const QString dst = to + "/" + QDir(from).relativeFilePath(src);
    if (it.fileInfo().isDir()) {
      QDir().mkpath(dst);
      continue;
    }
    QFile::remove(dst);
    if (!QFile::copy(src, dst)) return false;
    QFile(dst).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  }
  return true;
}

bool Save(QWidget* w, const QString& path) {
  // The page panes draw through their own surface; grabbing the window
  // takes them in.
  const QPixmap shot = w->grab();
  const bool ok = shot.save(path, "PNG");
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}

void Settle(frmMain* f) {
  f->webMain->WaitLoaded(15000);
  PumpFor(800);  // the page paints after its load ends
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type != QtDebugMsg && !msg.startsWith(QLatin1String("This plugin does not support")) &&
        !msg.startsWith(QLatin1String("Release of profile")))
      std::fprintf(stderr, "%s\n", qPrintable(msg));
  });
  if (argc < 2) {
    std::fprintf(stderr, "usage: lexorin-mainshots OUTDIR [COURSE]\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  const QString course = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("ENG101");
  if (!QDir().mkpath(out)) return 1;
  qputenv("LEXORIN_AUTOANSWER", "OK");

  QTemporaryDir tmp;
  gsSoftCode = "lxr";
  gsAppFolder = "Lexorin";
  gsEdition = "LXC";  // no plan dialog in the way
  gsTmpPath = tmp.path();
  gsBasicDir = "basic";
  gsEnginePath = gsTmpPath + "/synteq/";
  gsSetupSetFile = gsTmpPath + "/Lexorin/setup.set";
  gsRegistrySetFile = gsEnginePath + "registry.set";
  const QString work = gsTmpPath + "/Lexorin";
  MakeFolder(work + "/basic");
  MakeFolder(gsEnginePath);

  // No course: the start page state, every command locked but exit.
  {
    gbMainLoaded = false;
    frmMain* f = frmMainInstance::Get();
    f->showNormal();
    f->resize(1280, 800);
    PumpFor(300);
    Save(f, out + "/main-nocourse.png");
    frmMainInstance::Unload();
    DoEvents();
  }

  const QString built = QStringLiteral(LEXORIN_COURSE_BUILD_DIR "/") + course;
  if (!CopyTree(built, work)) {
    std::fprintf(stderr, "cannot install %s from %s\n", qPrintable(course), qPrintable(built));
    return 1;
  }
  SetFileValue(gsSetupSetFile, "W", "lastCourse", course);
  gbMainLoaded = false;
  frmMain* f = frmMainInstance::Get();
  f->showNormal();
  f->resize(1280, 800);
  DoEvents();

  // A unit with its lesson page: the second unit of the course.
  QTreeWidgetItem* unit = f->NodeAt(1) && f->NodeAt(1)->childCount() > 1 ? f->NodeAt(1)->child(1) : f->NodeAt(2);
  if (unit) {
    f->SelectNode(unit);
    f->treMain_NodeClick(unit);
    Settle(f);
    Save(f, out + "/main-lesson.png");
    // One of its exercises.
    QTreeWidgetItem* exercise = unit->childCount() > 1 ? unit->child(1) : unit->child(0);
    if (exercise) {
      f->SelectNode(exercise);
      f->treMain_NodeClick(exercise);
      Settle(f);
      Save(f, out + "/main-exercise.png");
    }
  }
  frmMainInstance::Unload();
  DoEvents();
  return 0;
}
