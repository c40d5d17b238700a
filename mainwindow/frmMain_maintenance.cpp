// frmMain: installing a course package file, the clean commands and the
// engine rebuild.
#include "foundation/appforms.h"
#include "foundation/courserequests.h"
#include "foundation/globals.h"
#include "foundation/msgbox.h"
#include "foundation/plan.h"
#include "foundation/waitscope.h"
#include "foundation/workfolders.h"
#include "mainwindow/courseinstall.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/maintenance.h"
#include "platform/files.h"
#include "platform/pump.h"
#include "platform/trace.h"

#include <QAction>
#include <QDate>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QTimer>

namespace {
// The program's own notices (see the message catalogue).
const QString kInstallFailed = QStringLiteral("2998");

// Asks, then clears the kind on the server and here (see RunClean for
// the order, which a kill at any point cannot leave half done) and
// reports. The local clean happens whatever the server says; the learner
// is told when the server's copy stays.
bool CleanCommand(const QString& askId, CleanKind kind, const QString& doneId) {
  if (gsCourseId.isEmpty()) return false;
  if (MessageBoxWait(askId, 2, QStringLiteral("OK_CANCEL"), QStringLiteral("2")) == QLatin1String("CANCEL"))
    return false;
  auto restartPlan = [] {
    RestartPlanOn(QDate::currentDate());
    WriteScheduleSetFile();
    return PlanMemoText(giScheduleDays, gdScheduleStart.date(), gdScheduleEnd.date());
  };
  CleanOutcome out;
  const quint64 fullBefore = DiskFullCount();
  {
    // The clean and the server requests take a while: the main window
    // shows the wait and takes no command meanwhile.
    WaitScope wait({MainFormWidget()});
    out = RunClean(kind, gsConnUser, gsConnCourse, gsPno, gsCourseId, ServerForCleans(), restartPlan);
  }
  if (!out.ok) {
    Trace("clean " + CleanTypeName(kind) + " failed: " + out.error);
    // Nothing was cleared; on a full disk the learner is to free space.
    if (DiskFullCount() != fullBefore)
      TellDiskFull();
    else
      MessageBoxWait(QStringLiteral("2997"), 1, QStringLiteral("OK"), QStringLiteral("0"));
    return false;
  }
  Trace("clean " + CleanTypeName(kind) + (out.serverDone ? QString() : QStringLiteral(" (server kept its copy)")));
  MessageBoxWait(doneId, 2, QStringLiteral("OK"), QStringLiteral("0"));
  if (!out.serverDone) MessageBoxWait(kServerNotReset, 1, QStringLiteral("OK"), QStringLiteral("0"));
  return true;
}
}  // namespace

void frmMain::InitMaintenance() {
  if (dlgFileOpen) return;
  dlgFileOpen = [this](const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileName(this, title, QString(), filter);
  };
  dlgConfirmCourse = [this](const QString& suggested) {
    bool ok = false;
    const QString code = QInputDialog::getText(this, QStringLiteral("請確認課程代碼"),
                                               QStringLiteral("課程安裝檔只能安裝這個課程："), QLineEdit::Normal,
                                               suggested, &ok);
    return ok ? code.trimmed() : QString();
  };
  const QList<QPair<const char*, void (frmMain::*)()>> items = {
      {"mnuFileInstall", &frmMain::mnuFileInstall_Click},     {"mnuCleanError", &frmMain::mnuCleanError_Click},
      {"mnuCleanRec", &frmMain::mnuCleanRec_Click},           {"mnuCleanSchedule", &frmMain::mnuCleanSchedule_Click},
      {"mnuRebuildEngine", &frmMain::mnuRebuildEngine_Click},
  };
  for (const auto& [name, handler] : items)
    if (QAction* a = mnu(QLatin1String(name))) connect(a, &QAction::triggered, this, [this, h = handler] { (this->*h)(); });
}

bool frmMain::InstallCourseProc(const QString& pCourseFile, const QString& expectedCourse) {
  ProgressMsgBox(QStringLiteral("4000"), 0, QString(), QStringLiteral("0"));
  // The window waits disabled but keeps repainting: the wait pumps events.
  const bool wasEnabled = isEnabled();
  setEnabled(false);
  DoEvents();
  InstallOptions options;
  options.timeoutMs = extractorTimeoutMs;
  options.expectedCourse = expectedCourse;
  const InstallOutcome outcome = InstallCoursePackage(pCourseFile, gsTmpPath, gsTmpPath + "/" + gsAppFolder, options);
  UnloadMessageBox();
  setEnabled(wasEnabled);
  if (outcome.ok) {
    Trace("installed " + outcome.courses.join(','));
    MessageBoxWait(QStringLiteral("2986"), 0, QStringLiteral("OK"), QStringLiteral("0"));
  } else {
    Trace("install failed: " + outcome.error);
    MessageBoxWait(kInstallFailed, 1, QStringLiteral("OK"), QStringLiteral("0"));
  }
  return outcome.ok;
}

void frmMain::mnuFileInstall_Click() {
  setEnabled(false);
  const QString file = dlgFileOpen(QStringLiteral("請選擇課程安裝檔"), QStringLiteral("課程安裝檔(*.giz)"));
  // No file chosen: nothing is installed and the course list is not shown.
  if (file.isEmpty() || !FileExists(file)) {
    setEnabled(true);
    return;
  }
  // A package may write only the course the learner confirms here (its
  // file name suggests it).
  const QString code = dlgConfirmCourse ? dlgConfirmCourse(CourseCodeOfPackageFile(file)) : QString();
  if (code.isEmpty()) {
    setEnabled(true);
    return;
  }
  InstallCourseProc(file, code);
  CloseOtherUpForm();
  if (RegisteredForms().showClassSelect) RegisteredForms().showClassSelect();
  setEnabled(true);
}

void frmMain::mnuCleanError_Click() {
  CleanCommand(QStringLiteral("2991"), CleanKind::Errors, QStringLiteral("2994"));
}

void frmMain::mnuCleanRec_Click() {
  CleanCommand(QStringLiteral("2993"), CleanKind::Sentences, QStringLiteral("2996"));
}

void frmMain::mnuCleanSchedule_Click() {
  if (!CleanCommand(QStringLiteral("2992"), CleanKind::Progress, QStringLiteral("2995"))) return;
  GetListTree();
  gbProgressDirty = true;
}

void frmMain::mnuRebuildEngine_Click() {
  if (MessageBoxWait(QStringLiteral("5001"), 2, QStringLiteral("OK_CANCEL"), QStringLiteral("2")) !=
      QLatin1String("OK"))
    return;
  const QString package = ProgramFolder() + QStringLiteral("/giz/synteq.giz");
  if (!FileExists(package)) {
    MessageBoxWait(QStringLiteral("5003"), 1, QStringLiteral("OK"), QStringLiteral("0"));
    return;
  }
  ProgressMsgBox(QStringLiteral("5001"), 0, QString(), QStringLiteral("0"));
  const bool wasEnabled = isEnabled();
  setEnabled(false);
  DoEvents();
  const bool ok = RebuildEngineFiles(package, gsTmpPath + QStringLiteral("/synteq"), extractorTimeoutMs);
  UnloadMessageBox();
  setEnabled(wasEnabled);
  Trace(ok ? QStringLiteral("engine rebuilt") : QStringLiteral("engine rebuild failed"));
  if (!ok) {
    MessageBoxWait(QStringLiteral("5003"), 1, QStringLiteral("OK"), QStringLiteral("0"));
    return;
  }
  tmrSyncMessageWaitTag = QStringLiteral("REBUILD_ENGINE");
  tmrSyncMessageWait->start();
}
