#include "dialogs/courseload.h"

#include "foundation/coursedb.h"
#include "foundation/coursepaths.h"
#include "foundation/courserequests.h"
#include "foundation/dbconn.h"
#include "foundation/globals.h"
#include "foundation/msgbox.h"
#include "foundation/plan.h"
#include "foundation/settings.h"
#include "foundation/uploadqueue.h"
#include "foundation/userdb.h"
#include "mainwindow/maintenance.h"
#include "mainwindow/sync.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/pump.h"
#include "platform/trace.h"

#include <QDate>

namespace {
// A course that could not be shown is not loaded again at the next start
// (the course list opens instead).
void ForgetLastCourse(const QString& id) {
  const QString last = SetFileValue(gsSetupSetFile, QStringLiteral("R"), QStringLiteral("lastCourse"), QString());
  if (last.compare(id, Qt::CaseInsensitive) == 0)
    SetFileValue(gsSetupSetFile, QStringLiteral("W"), QStringLiteral("lastCourse"), QString());
}
}  // namespace

CourseLoadResult LoadCourse(const QString& courseId, const QString& selectedCode, CourseLoadHost& host) {
  const bool afterSync = TakeReloadAfterSyncMark();
  auto call = [](const auto& fn, auto... args) {
    if (fn) fn(args...);
  };
  // Course codes are upper case for the server and the settings; the
  // files on disk are found whatever their case.
  const QString id = (courseId.isEmpty() ? selectedCode : courseId).toUpper();
  // The id names a folder of the work folder: nothing else may be reached
  // through it (setup.set is a plain file anyone can edit).
  if (id.isEmpty() || id.contains('/') || id.contains('\\') || id == QLatin1String(".") ||
      id == QLatin1String("..")) {
    Trace("no course to load: " + id);
    return CourseLoadResult::NoTree;
  }
  // Everything the load writes (the version, the last node, the records)
  // goes into the course folder: one that is a link, or anyone else's,
  // would take it out of the work folder. The course cannot be shown.
  QString why;
  if (FolderExists(CourseFolderPath(id)) && !IsOwn(CourseFolderPath(id), OwnKind::Folder, &why)) {
    Trace("course folder refused " + why);
    MessageBoxWait(QStringLiteral("2997"), 1, QStringLiteral("OK"), QStringLiteral("1"));
    return CourseLoadResult::NoTree;
  }
  call(host.setMainEnabled, false);
  call(host.disableAllButtonMenus, true);
  gsSelectCourseId = id;
  // A missing or damaged plan file is made afresh (the plan comes back
  // from the server's memo below), so the course stays usable.
  const bool planRebuilt = RepairPlanFile(id) == PlanRepair::Rebuilt;
  gsCourseName = ReadIesFile(gsSelectCourseId);
  if (planRebuilt) MessageBoxWait(kPlanFileRebuilt, 1, QStringLiteral("OK"), QStringLiteral("0"));
  // The version check asks the server: the wait notice is up for it.
  call(host.showProgress);
  DoEvents();
  if (host.checkCourseVersion && !host.checkCourseVersion(gsSelectCourseId)) {
    Trace("course outdated " + gsSelectCourseId);
    call(host.hideProgress);
    call(host.showCatalogue);
    return CourseLoadResult::Outdated;
  }
  call(host.setMainEnabled, true);
  gsCourseId = gsSelectCourseId;

  CourseLoadResult result = CourseLoadResult::NoTree;
  bool rejected = false;
  if (gsEdition == QLatin1String("LXC") && host.getCourseInfo) {
    if (host.getCourseInfo(gsCourseId).left(3) == QLatin1String("ERR")) {
      MessageBoxWait(QStringLiteral("2979"), 1, QStringLiteral("OK"), QStringLiteral("0"));
      rejected = true;
      result = CourseLoadResult::OrgRejected;
    }
  }
  // A course database that is damaged, or whose queries run past their
  // limit, cannot be shown; only a new copy of the course mends it (the
  // learner's records are in the other file). The next start then shows
  // the course list instead of this course.
  bool unusable = false;
  auto courseUnusable = [&](const QString& why) {
    Trace("course database unusable: " + why);
    MessageBoxWait(QStringLiteral("1006"), 1, QStringLiteral("OK"), QStringLiteral("0"));
    unusable = rejected = true;
    result = CourseLoadResult::NoTree;
  };
  int stoppedBefore = 0;
  bool courseDbMissing = false;
  if (!rejected) {
    SetConnStrings();
    stoppedBefore = Database::StoppedQueries(gsConnCourse);
    const CourseDbCheck check = CheckCourseDatabase(DbPathFromConnString(gsConnCourse), CourseDbUse::Installed);
    // A missing one is told by the tree (2997): nothing there to mend.
    courseDbMissing = check.missing;
    if (!check.ok && !check.missing) courseUnusable(check.problem);
  }
  if (!rejected) {
    SetFileValue(gsSetupSetFile, QStringLiteral("W"), QStringLiteral("lastCourse"), gsCourseId);
    gbProgressDirty = true;
    // A damaged upload queue is set aside for a fresh one before anything
    // writes, sends or counts uploads.
    uploadqueue::QueueRepair repair;
    if (uploadqueue::ReplaceDamagedQueue(&repair)) uploadqueue::TellQueueReplaced(repair);
    // Uploads an earlier version queued in the course's own records move
    // to the queue database before anything sends or waits for them.
    QString queueError;
    if (!uploadqueue::MigrateCourseQueue(gsConnUser, &queueError)) Trace("upload queue not moved: " + queueError);
    // A damaged or missing user database would make the history look
    // empty and fail every attempt: a damaged one is put aside, a fresh
    // one made, and the sync below brings the records back from the
    // server. A course without its course database has none to keep.
    if (!courseDbMissing && ReplaceDamagedUserDatabase(gsConnUser, gsCourseId))
      MessageBoxWait(kUserDatabaseReplaced, 1, QStringLiteral("OK"), QStringLiteral("0"));
    // A clean that a kill cut short is finished first, before the plan
    // merge and the progress comparison could take the old copy back.
    for (const CleanOutcome& clean :
         FinishPendingCleans(gsConnUser, gsConnCourse, gsCourseId, ServerForCleans(), QDate::currentDate())) {
      if (clean.ok && !clean.serverDone)
        MessageBoxWait(kServerNotReset, 1, QStringLiteral("OK"), QStringLiteral("0"));
    }
    // One automatic sync per load: the reload a sync asks for compares no
    // more, and an unanswered comparison counts as agreeing.
    const bool synced = afterSync || (!UserRecordsNeedSync(gsCourseId) &&
                                      (!host.isProgressSynced || host.isProgressSynced()));
    const bool stopped = Database::StoppedQueries(gsConnCourse) != stoppedBefore;
    if (gsEdition == QLatin1String("LXR")) call(host.syncSchedule);
    bool reloaded = false;
    if (stopped) {
      courseUnusable(QStringLiteral("a query ran past its limit"));
    } else if (!synced && host.startSilentSync) {
      Trace("progress differs, silent sync");
      gbSilentSync = true;
      reloaded = host.startSilentSync();
      gbSilentSync = false;
    }
    if (reloaded) {
      SetUserRecordsNeedSync(gsCourseId, false);
      result = CourseLoadResult::Synced;
    } else if (!unusable) {  // in step, or the sync could not run (offline, no account, failed): the tree as it is
      result = (host.getListTree && host.getListTree()) ? CourseLoadResult::Tree : CourseLoadResult::NoTree;
      if (Database::StoppedQueries(gsConnCourse) != stoppedBefore)
        courseUnusable(QStringLiteral("a query ran past its limit"));
    }
    DoEvents();
    const int nodes = host.treeNodeCount ? host.treeNodeCount() : 0;
    call(host.disableAllButtonMenus, unusable || nodes < 1);
  }
  call(host.hideProgress);
  call(host.setMainEnabled, true);
  if (result == CourseLoadResult::NoTree) ForgetLastCourse(id);
  // After a sync the reload has reopened the exercise already.
  if (!rejected && result != CourseLoadResult::Synced && gsNowNodeKey.left(4) == QLatin1String("QUIZ"))
    call(host.reopenExercise);
  // Attempts that did not reach the server before go out now, in the
  // background (a sync above has sent them already when it ran).
  if (!rejected) uploadqueue::SendQueued();
  Trace("course loaded " + gsCourseId);
  return result;
}
