// lexorin-studyshots OUTDIR: the study windows beside the main window with
// the demo course ENG101 open, in a temporary work folder, written as
//   schedule-none.png     the plan dialog before any plan was chosen
//   schedule-preset.png   a fixed plan chosen (and the pointer over a box)
//   schedule-custom.png   a custom plan of 45 days
//   search-busy.png       the search under way
//   search-none.png       the search that found nothing
//   sentence-rows.png     the sentence history of a question with rows
//   sentence-none.png     the sentence history of a question without any
#include "tools/shotkit.h"
#include "dialogs/frmSchedule.h"
#include "dialogs/frmSearch.h"
#include "dialogs/frmSentence.h"
#include "dialogs/studyforms.h"
#include "foundation/dbconn.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "mainwindow/frmMain.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/pump.h"
#include "platform/web/browserpane.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidgetItem>
#include <cstdio>

namespace {

void Open(frmMain* f, const QString& key) {
  if (QTreeWidgetItem* node = f->NodeByKey(key)) {
    f->SelectNode(node);
    f->treMain_NodeClick(node);
    DoEvents();
  }
}

void ShotSchedule(const QString& path, const QString& type, int days, int hoverBox) {
  SetCurrentSchedulePlan({type, days, QDate(2026, 12, 1), QDate(2026, 12, 1).addDays(days)});
  frmSchedule* d = frmScheduleInstance::Get();
  d->show();
  if (hoverBox >= 0) d->picSchedule_MouseMove(hoverBox);
  PumpFor(300);
  shotkit::Save(d, path);
  frmScheduleInstance::Unload();
  DoEvents();
}

}  // namespace

int main(int argc, char** argv) {
  shotkit::PrepareEnvironment();
  QApplication app(argc, argv);
  shotkit::QuietMessages();
  const QString out = shotkit::OutDir(argc, argv, "lexorin-studyshots OUTDIR");
  if (out.isEmpty()) return 2;
  qputenv("LEXORIN_AUTOANSWER", "OK");
  frmSchedule::SetCloseWhenUnattended(false);

  QTemporaryDir tmp;
  gsSoftCode = "lxr";
  gsAppFolder = "Lexorin";
  gsEdition = "LXC";  // the plan dialog is opened here by hand
  gsTmpPath = tmp.path();
  gsBasicDir = "basic";
  gsEnginePath = gsTmpPath + "/synteq/";
  gsSetupSetFile = gsTmpPath + "/Lexorin/setup.set";
  gsRegistrySetFile = gsEnginePath + "registry.set";
  const QString work = gsTmpPath + "/Lexorin";
  MakeFolder(gsEnginePath);
  if (!CopyFolderTree(QStringLiteral(LEXORIN_SOURCE_DIR "/data/basic"), work + "/basic") ||
      !CopyFolderTree(QStringLiteral(LEXORIN_COURSE_BUILD_DIR "/ENG101"), work)) {
    std::fprintf(stderr, "cannot set up the work folder\n");
    return 1;
  }
  SetFileValue(gsSetupSetFile, "W", "lastCourse", "ENG101");
  RegisterStudyForms();
  gbMainLoaded = false;
  frmMain* f = frmMainInstance::Get();
  f->showNormal();
  f->resize(1280, 800);
  DoEvents();
  // Some progress for the plan's status line, and sentences of E1Q1.
  ExecuteSql(gsConnCourse, "update unittree set VISITED = '3' where UNITID in ('E1Q1', 'E1Q2', 'E1Q3')");
  for (const char* s : {"I am a student.", "I\u2019m a student.", "I am a new student."})
    ExecuteSql(gsConnUser, "insert into UserSntn (id, qcode, Sentence, date) values ('1', 'E1Q1', ?, '')",
               {QString::fromUtf8(s)});

  // The plan dialog: no plan, a fixed plan, a custom plan.
  ShotSchedule(out + "/schedule-none.png", "NONE", 0, -1);
  ShotSchedule(out + "/schedule-preset.png", QString::fromUtf8("勤奮好學型"), 40, 2);
  ShotSchedule(out + "/schedule-custom.png", QString::fromUtf8("自訂期限型"), 45, -1);

  // The search: caught at its first exercise node, then with no hit.
  Open(f, "QUIZ_E1Q1");
  f->picMenus_Click(2);
  if (frmSearch* s = frmSearchInstance::Peek()) {
    s->txtSearch->setText(QString::fromUtf8("貓"));
    bool shot = false;
    QTimer::singleShot(0, s, [&] {
      PumpFor(200);
      shot = shotkit::Save(s, out + "/search-busy.png");
    });
    s->cmdSearch_Click();
    if (!shot) std::printf("FAILED %s\n", qPrintable(out + "/search-busy.png"));
    s->cmdSearch_Click();  // from its own hit: nothing further down
    PumpFor(200);
    shotkit::Save(s, out + "/search-none.png");
    frmSearchInstance::Unload();
    DoEvents();
  }

  // The sentence history: a question with sentences, one without.
  Open(f, "QUIZ_E1Q1");
  f->picMenus_Click(7);
  if (frmSentence* s = frmSentenceInstance::Peek()) {
    PumpFor(800);
    shotkit::Save(s, out + "/sentence-rows.png");
    Open(f, "QUIZ_E1Q2");
    PumpFor(800);
    shotkit::Save(s, out + "/sentence-none.png");
  }
  f->CloseOtherUpForm();
  frmMainInstance::Unload();
  DoEvents();
  return 0;
}
