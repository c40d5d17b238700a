// lexorin-mainshots OUTDIR [COURSE]: opens the demo course (ENG101 unless
// named) in the main window in a temporary work folder and writes
//   main-lesson.png    a unit with its lesson page
//   main-exercise.png  an exercise in the exercise layout
//   main-nocourse.png  the window with no course installed
//   main-pictures.png  every picture of the window in each of its states
//   main-toolbar-large.png, -small.png, -none.png  the strip in each icon style
//   main-toolbar-states.png  one button hovered, one pressed, disabled ones
//   main-tab0.png .. main-tab3.png  each info tab selected
//   main-debug.png     the debug window on an exercise
//   main-general.png   the general HTML window
//   answer-a.png, answer-b.png, answer-c.png  the answer viewer on each tab
//   answer-nosound.png the viewer for an exercise without a recording
#include "tools/shotkit.h"
#include "dialogs/frmAnswer.h"
#include "foundation/dbconn.h"
#include "foundation/globals.h"
#include "foundation/qttranslations.h"
#include "foundation/settings.h"
#include "foundation/ui/frmDebug.h"
#include "foundation/ui/frmGeneralForm.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/picbox.h"
#include "mainwindow/pictures.h"
#include "mainwindow/unittree.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/pump.h"

#include <QApplication>
#include <QPrintDialog>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QAction>
#include <QTreeWidget>
#include <cstdio>

namespace {

// A contact sheet: toolbar icons (normal, pressed, hover, disabled), info
// tabs (normal, selected, disabled, hover), tree images 1..8, menu icons.
bool SavePictureSheet(const QString& path) {
  QImage sheet(760, 430, QImage::Format_ARGB32);
  sheet.fill(QColor(0xf1, 0xf6, 0xfb));
  QPainter p(&sheet);
  p.drawPixmap(0, 0, mainpics::StripBackground(760, 200));
  for (int state = 0; state < 4; ++state)
    for (int i = 0; i < 11; ++i) {
      if (state == 0) p.drawPixmap(10 + i * 66, 4, mainpics::ButtonFace(true, 65, 44));
      p.drawPixmap(28 + i * 66, 10 + state * 44, mainpics::ToolbarIcon(i, state, 28));
    }
  for (int state = 0; state < 4; ++state)
    for (int t = 0; t < 4; ++t) p.drawPixmap(10 + t * 90 + state * 0, 206 + state * 30, mainpics::InfoTab(t, state, 85, 26));
  for (int i = 1; i <= 8; ++i) {
    p.drawPixmap(400 + (i - 1) * 40, 210, mainpics::TreeImagePicture(i, 16));
    p.drawPixmap(400 + (i - 1) * 40, 240, mainpics::TreeImagePicture(i, 32));
  }
  int x = 400;
  for (const char* key : {"OPEN", "PRINT", "PREVIEW", "BUTTONS", "FONT", "HELP"}) {
    p.drawPixmap(x, 290, mainpics::MenuIcon(key).pixmap(20, 20));
    x += 40;
  }
  p.drawPixmap(10, 340, mainpics::AreaBar(QString::fromUtf8("題目"), 360, 16));
  p.drawPixmap(400, 330, mainpics::SplitterGrip(3, 90));
  p.end();
  const bool ok = sheet.save(path, "PNG");
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}

void Settle(frmMain* f) {
  f->webMain->WaitLoaded(15000);
  PumpFor(800);  // the page paints after its load ends
}

// The strip and the pane under it, cut from the window.
bool SaveStrip(frmMain* f, const QString& path) {
  const QRect r(0, 0, f->width(), f->picMenu->geometry().bottom() + 60);
  const bool ok = f->grab(r).save(path, "PNG");
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}

// With an exercise open (the history buttons and check are disabled).
void ToolbarAndTabShots(frmMain* f, const QString& out) {
  const char* const styles[3] = {"large", "small", "none"};
  for (int i = 0; i < 3; ++i) {
    f->mnu(QStringLiteral("mnuButtonImages(%1)").arg(i))->trigger();
    PumpFor(200);
    SaveStrip(f, out + "/main-toolbar-" + styles[i] + ".png");
  }
  f->mnu(QStringLiteral("mnuButtonImages(0)"))->trigger();
  f->SetMenuButtons(9, 3);
  f->picMenus_MouseMove(0);  // hovered
  f->picMenus_MouseDown(2);  // pressed: held down, icon and caption shifted
  PumpFor(200);
  SaveStrip(f, out + "/main-toolbar-states.png");
  f->picMenus_MouseUp(2);
  f->picMenu_MouseMove();
  for (int t : {1, 3, 2, 0}) {
    f->picInfoMenu_Click(t);
    Settle(f);
    shotkit::Save(f, out + QStringLiteral("/main-tab%1.png").arg(t));
  }
  f->mnu(QStringLiteral("mnuDebugMode"))->trigger();
  PumpFor(400);
  if (frmDebug* d = frmDebugInstance::Peek()) shotkit::Save(d, out + "/main-debug.png");
  f->mnu(QStringLiteral("mnuDebugMode"))->trigger();
  f->ShowGeneralFormProc(QString::fromUtf8("學習提醒"), QStringLiteral("ALL_DISABLE"), QStringLiteral("1"),
                         QString::fromUtf8("您已完成本單元的所有練習！<br>請按〔學習進度〕查看您的成績。"));
  PumpFor(600);
  if (frmGeneralForm* g = frmGeneralFormInstance::Peek()) shotkit::Save(g, out + "/main-general.png");
  frmGeneralFormInstance::Unload();
  frmDebugInstance::Unload();
  DoEvents();
}

}  // namespace

int main(int argc, char** argv) {
  shotkit::PrepareEnvironment();
  QApplication app(argc, argv);
  shotkit::QuietMessages();
  if (argc < 2) {
    std::fprintf(stderr, "usage: lexorin-mainshots OUTDIR [COURSE]\n");
    return 2;
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  const QString course = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("ENG101");
  if (!QDir().mkpath(out)) return 1;
  SavePictureSheet(out + "/main-pictures.png");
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
  // The shared page set, as the start-up unpacks it.
  CopyFolderTree(QStringLiteral(LEXORIN_BASIC_PAGES), work + "/basic");
  MakeFolder(gsEnginePath);

  // No course: the start page state, every command locked but exit.
  {
    gbMainLoaded = false;
    frmMain* f = frmMainInstance::Get();
    f->showNormal();
    f->resize(1280, 800);
    PumpFor(300);
    shotkit::Save(f, out + "/main-nocourse.png");
    frmMainInstance::Unload();
    DoEvents();
  }

  const QString built = QStringLiteral(LEXORIN_COURSE_BUILD_DIR "/") + course;
  if (!CopyFolderTree(built, work)) {
    std::fprintf(stderr, "cannot install %s from %s\n", qPrintable(course), qPrintable(built));
    return 1;
  }
  // Some progress, so the tree shows its state pictures.
  const QString db = work + "/" + course + "/Lexorin.mdb";
  Recordset units = Recordset::Open(db, "select UNITID from unittree where isexercise = '1' order by length(UNITID), UNITID");
  const char* const states[] = {"3", "2", "3"};
  for (int i = 0; i < 3 && !units.EOF_(); ++i, units.MoveNext())
    ExecuteSql(db, "update unittree set VISITED = ? where UNITID = ?", {states[i], units.Field("UNITID")});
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
    shotkit::Save(f, out + "/main-lesson.png");
    // One of its exercises.
    QTreeWidgetItem* exercise = unit->childCount() > 1 ? unit->child(1) : unit->child(0);
    if (exercise) {
      f->SelectNode(exercise);
      f->treMain_NodeClick(exercise);
      Settle(f);
      shotkit::Save(f, out + "/main-exercise.png");
    }
  }
  ToolbarAndTabShots(f, out);

  // The answer viewer on each tab, for an exercise with interchangeable
  // words, then for one without such words (其他解答 grey, as the running
  // program shows it there), then for one without a recording.
  auto viewer = [&](const QString& key, const QStringList& tabs, const QString& prefix) {
    QTreeWidgetItem* node = f->NodeByKey(key);
    if (!node) return;
    f->SelectNode(node);
    f->treMain_NodeClick(node);
    Settle(f);
    ShowAnswerViewer();
    frmAnswer* a = frmAnswerInstance::Get();
    PumpFor(600);  // the fade-in
    for (const QString& tab : tabs) {
      a->webMain_BeforeNavigate2("cmd:tab:" + tab);
      PumpFor(500);
      shotkit::Save(a, out + "/" + prefix + (tabs.size() > 1 ? "-" + tab.toLower() : QString()) + ".png");
    }
    frmAnswerInstance::Unload();
    f->setEnabled(true);
    f->DisableAllButtonMenus(false);
    DoEvents();
  };
  gsCourseId = course;
  viewer("QUIZ_E1Q11", {"A", "B", "C"}, "answer");
  viewer("QUIZ_E1Q1", {"A"}, "answer-novariants");
  viewer("QUIZ_E1Q12", {"A"}, "answer-nosound");

  // Qt's own print dialog as the learner gets it: in the interface's
  // language once the translations are in.
  {
    InstallQtTranslations();
    QPrintDialog dlg(f->Printer(), f);
    dlg.setObjectName(QStringLiteral("dlgPrint"));
    dlg.show();
    PumpFor(500);
    shotkit::Save(&dlg, out + "/print-dialog.png");
    dlg.reject();
  }
  frmMainInstance::Unload();
  DoEvents();
  return 0;
}
