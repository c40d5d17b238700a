// frmMain: the progress report pages, the error-record overview and the
// feedback button. The pages are built by progresspage and errorrecords;
// this file gives them the progress box, the files and the page pane.
#include "foundation/courserequests.h"
#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "foundation/msgbox.h"
#include "foundation/settings.h"
#include "mainwindow/errorrecords.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/progresspage.h"
#include "platform/clock.h"
#include "platform/pump.h"
#include "platform/trace.h"

#include <QPointer>
#include <QUrl>
#include <exception>

namespace {

QString BasicFolder() { return gsTmpPath + QStringLiteral("/") + gsAppFolder + QStringLiteral("/") + gsBasicDir; }
QString StudyPage() { return BasicFolder() + QStringLiteral("/study.htm"); }

// However a build ends (a failure included), the progress box closes and
// the main window takes input again.
class BuildGuard {
 public:
  explicit BuildGuard(frmMain* f) : f_(f) {
    ProgressMsgBox(QStringLiteral("3000"), 0, QString(), QStringLiteral("0"));
    DoEvents();
  }
  ~BuildGuard() {
    UnloadMessageBox();
    if (f_) f_->setEnabled(true);
  }
  BuildGuard(const BuildGuard&) = delete;
  BuildGuard& operator=(const BuildGuard&) = delete;

 private:
  QPointer<frmMain> f_;
};

// Writes the page; the dirty flag is cleared only once it was written.
void WriteStudyPage(const QString& html) {
  if (WriteBig5File(StudyPage(), html)) {
    DoEvents();
    gbProgressDirty = false;
  } else {
    Trace("progress page not written");
  }
}

}  // namespace

void frmMain::CalcProgressPage() {
  // A page that was never written (or was removed) is built even when
  // the records did not change.
  if (gbProgressDirty || !FileExists(StudyPage())) {
    BuildGuard guard(this);
    try {
      const QString tmpl = ReadBig5File2(BasicFolder() + QStringLiteral("/study.tmp.htm"));
      DoEvents();
      if (tmpl.isEmpty()) {
        Trace("progress template missing");
      } else {
        progresspage::PlanInputs in;
        in.scheduleType = gsScheduleType;
        in.scheduleDays = giScheduleDays;
        in.start = gdScheduleStart;
        in.end = gdScheduleEnd;
        in.now = Now();
        progresspage::CountStates(gsConnCourse, nullptr, &in.c1, &in.c2, &in.c3);
        in.rows = progresspage::BuildRows(gsConnCourse);
        WriteStudyPage(progresspage::FillPlanPage(tmpl, in));
      }
    } catch (const std::exception& e) {
      Trace(QStringLiteral("progress page failed: ") + QString::fromUtf8(e.what()));
    }
  }
  NavigatePage(webMain, QUrl::fromLocalFile(StudyPage()).toString());
}

void frmMain::CalcProgressPageLXC() {
  if (gbProgressDirty || !FileExists(StudyPage())) {
    BuildGuard guard(this);
    try {
      progresspage::WorkInputs in;
      in.work = progresspage::ParseSetWorkReply(GetSetWork(gsCourseId, gsPno));
      if (in.work.deadline.isValid()) gdScheduleEnd = in.work.deadline;
      progressWorkUnits = in.work.unitList;
      const QString tmpl = ReadBig5File2(BasicFolder() + QStringLiteral("/studyLXC.tmp.htm"));
      DoEvents();
      if (tmpl.isEmpty()) {
        Trace("progress template missing");
      } else {
        in.now = Now();
        progresspage::CountStates(gsConnCourse, &in.work, &in.c1, &in.c2, &in.c3);
        in.rows = progresspage::BuildRows(gsConnCourse, &in.work);
        WriteStudyPage(progresspage::FillWorkPage(tmpl, in));
      }
    } catch (const std::exception& e) {
      Trace(QStringLiteral("progress page failed: ") + QString::fromUtf8(e.what()));
    }
  }
  NavigatePage(webMain, QUrl::fromLocalFile(StudyPage()).toString());
}

void frmMain::GetHtmlListAllErrType() {
  BuildGuard guard(this);
  NavigatePage(webMain, QStringLiteral("about:blank"));
  try {
    const errorrecords::OverviewPage page = errorrecords::BuildOverviewPage(gsConnErr, gsConnUser, BasicFolder());
    webMain->WriteHtml(page.html, BasicFolder());
    webMain->WaitLoaded();
    Trace(QStringLiteral("frmMain error overview %1").arg(page.codeLines));
  } catch (const std::exception& e) {
    Trace(QStringLiteral("error overview failed: ") + QString::fromUtf8(e.what()));
  }
}

