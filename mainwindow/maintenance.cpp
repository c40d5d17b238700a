/*
 * Clears one kind of a learner's records on the server and locally, restarts the study plan, and
 * rebuilds the grammar engine's folder. A clean is first written as a row of the user database's
 * pendingclean table by NoteClean. RunClean then tries the server half through the CleanServer
 * callbacks and collects whatever could not be done as upload requests. CleanLocalRecords deletes
 * the local records, enqueues those requests and removes the note, all in one transaction. Any
 * note still present is replayed by FinishPendingCleans, so a clean cut off between its halves is
 * completed on that call.
 */
#include "mainwindow/maintenance.h"

#include "foundation/courserequests.h"
#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "foundation/plan.h"
#include "foundation/settings.h"
#include "foundation/uploadqueue.h"
#include "foundation/workfolders.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/trace.h"

#include <QTime>
#include <optional>

// The returned name is stored as the note's key and sent to the server, so changing one leaves
// existing notes of that kind unreadable. PendingCleans skips such rows because KindOfName finds
// no match. The final empty return is reached only for a value outside the three enumerators.
QString CleanTypeName(CleanKind kind) {
  switch (kind) {
    case CleanKind::Errors: return QStringLiteral("error");
    case CleanKind::Sentences: return QStringLiteral("sentence");
    case CleanKind::Progress: return QStringLiteral("progress");
  }
  return {};
}

namespace {
// kind is the primary key, so there is at most one note per kind, and noting a kind again
// overwrites its pno. IF NOT EXISTS lets both NoteClean and CleanLocalRecords run this statement
// before every use.
const QString kNoteTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS pendingclean (kind TEXT PRIMARY KEY, pno TEXT NOT NULL DEFAULT '')");

// Reverses CleanTypeName by trying each of the three kinds with an exact, case-sensitive
// comparison. An unknown name gives nullopt, so that row is skipped.
std::optional<CleanKind> KindOfName(const QString& name) {
  for (CleanKind k : {CleanKind::Errors, CleanKind::Sentences, CleanKind::Progress})
    if (CleanTypeName(k) == name) return k;
  return std::nullopt;
}
}  // namespace

// Opens its own connection, makes sure the table exists, then upserts the kind with its account.
// Returns false, with error filled, if the open or either statement fails.
bool NoteClean(CleanKind kind, const QString& connUser, const QString& pno, QString* error) {
  std::unique_ptr<Database> db = Database::Open(connUser, error);
  if (!db) return false;
  return db->exec(kNoteTable, {}, error) &&
         db->exec(QStringLiteral("INSERT OR REPLACE INTO pendingclean(kind, pno) VALUES(?, ?)"),
                  {CleanTypeName(kind), pno}, error);
}

QList<PendingClean> PendingCleans(const QString& connUser) {
  QList<PendingClean> out;
  // Without a user database file there can be no notes, so the empty list is returned without
  // opening anything.
  if (!FileExists(DbPathFromConnString(connUser))) return out;
  // rowid order is the order of insertion. INSERT OR REPLACE deletes the old row and inserts a new
  // one, so a kind noted again sorts by its latest note. If the table is missing, ok() is false
  // and the list stays empty.
  Recordset rs = Recordset::Open(connUser, QStringLiteral("SELECT kind, pno FROM pendingclean ORDER BY rowid"));
  for (; rs.ok() && !rs.EOF_(); rs.MoveNext())
    if (const auto kind = KindOfName(rs.Field(0))) out.append({*kind, rs.Field(1)});
  return out;
}

bool CleanLocalRecords(CleanKind kind, const QString& connUser, const QString& connCourse, QString* error,
                       const QList<uploadqueue::QueuedRequest>& serverLater) {
  std::unique_ptr<Database> db = Database::Open(connUser, error);
  if (!db) return false;
  // Every statement writes the same error string, and the && chains stop at the first failure, so
  // error holds that failure's message.
  auto run = [&](const QString& sql, const SqlParams& params = {}) { return db->exec(sql, params, error); };
  // Attaching must happen before the transaction begins, because SQLite refuses ATTACH inside a
  // transaction. The queue is attached only when there is something to enqueue.
  if (!serverLater.isEmpty() && !uploadqueue::Attach(*db, error)) return false;
  if (kind == CleanKind::Progress) {
    // ATTACH would create a missing file: the course database must exist.
    const QString coursePath = DbPathFromConnString(connCourse);
    if (!FileExists(coursePath)) {
      if (error) *error = "course database missing: " + coursePath;
      return false;
    }
    // Attaching the course database as crs lets the progress update share the user database's
    // transaction.
    if (!run(QStringLiteral("ATTACH DATABASE ? AS crs"), {coursePath})) return false;
  }
  // Ensures the table exists, so the closing delete from pendingclean cannot fail when no
  // NoteClean ran first.
  if (!run(kNoteTable)) return false;
  Transaction tx(*db);
  if (!tx.active()) {
    if (error) *error = db->lastError();
    return false;
  }
  // Every early return below happens before commit, so nothing here is committed; the open
  // transaction is left to Transaction's destructor.
  bool ok = false;
  switch (kind) {
    case CleanKind::Errors:
      // "where 1=1" matches every row: both error tables are emptied whole.
      ok = run(QStringLiteral("delete from main.mistakes where 1=1")) &&
           run(QStringLiteral("delete from main.errSentence where 1=1"));
      break;
    case CleanKind::Sentences:
      ok = run(QStringLiteral("delete from main.userSntn where 1=1"));
      break;
    case CleanKind::Progress:
      // Progress is not deleted. Every row of the course's unittree, units and exercises alike,
      // gets VISITED '1'.
      ok = run(QStringLiteral("update crs.unittree set VISITED = '1'"));
      break;
  }
  // Requests are enqueued in the order given; RunClean puts the reset before the memo. After one
  // failure, the short-circuit skips the rest.
  for (const uploadqueue::QueuedRequest& r : serverLater) ok = ok && uploadqueue::EnqueueRequest(*db, r, error);
  // The note is removed only inside the transaction. If any earlier step failed, the note survives
  // and FinishPendingCleans retries the whole clean.
  ok = ok && run(QStringLiteral("delete from main.pendingclean where kind = ?"), {CleanTypeName(kind)});
  if (!ok) return false;
  if (!tx.commit()) {
    if (error) *error = db->lastError();
    return false;
  }
  return true;
}

// Binds the real network calls. sendQueued swaps its arguments because DrainAndWait takes the
// course before the account.
CleanServer ServerForCleans() {
  CleanServer server;
  server.sendQueued = [](const QString& pno, const QString& course) { return uploadqueue::DrainAndWait(course, pno); };
  server.reset = [](const QString& type, const QString& pno, const QString& course) {
    return ResetProgressOnServer(type, pno, course);
  };
  server.memo = [](const QString& act, const QString& memo, const QString& pno, const QString& course) {
    return SetMemoOnServer(act, memo, pno, course);
  };
  return server;
}

CleanOutcome RunClean(CleanKind kind, const QString& connUser, const QString& connCourse, const QString& pno,
                      const QString& courseId, const CleanServer& server, const std::function<QString()>& restartPlan) {
  CleanOutcome out;
  // If the note cannot be written, nothing else is tried: ok and serverDone both stay false and
  // error says why.
  if (!NoteClean(kind, connUser, pno, &out.error)) return out;
  const QString type = CleanTypeName(kind);
  // What of the server's half cannot be done now waits in the upload
  // queue behind the attempts queued so far, and goes before any attempt
  // made after the clean: those stay on the server, the older ones are
  // cleared with the rest. Without an account the server holds nothing of
  // this learner.
  QList<uploadqueue::QueuedRequest> later;
  if (!pno.isEmpty()) {
    // A missing sendQueued counts as nothing queued. The reset is called only after the queue
    // drained. Example: sendQueued returns false, so reset is never called, the trace adds ":
    // uploads still queued", and a reset request goes to the queue behind those uploads.
    const bool sent = !server.sendQueued || server.sendQueued(pno, courseId);
    const bool reset = sent && server.reset && ServerResetDone(server.reset(type, pno, courseId));
    if (!reset) {
      Trace("clean " + type + (sent ? QString() : QStringLiteral(": uploads still queued")) +
            ": the server's reset waits in the upload queue");
      later << uploadqueue::QueuedRequest{pno, courseId, kResetPage, ResetFields(type, pno, courseId)};
    }
  }
  // restartPlan runs even without an account, so the plan file is rewritten locally either way.
  // Only progress cleans call it.
  if (kind == CleanKind::Progress && restartPlan) {
    const QString memo = restartPlan();
    // The restarted plan goes up too (after the reset), or the next course
    // load would take the server's older plan back.
    if (!pno.isEmpty() && !memo.isEmpty()) {
      // The memo is sent now only if the reset was not queued; otherwise it is queued after the
      // reset to keep their order. A reply that starts with "ERR" after trimming counts as not
      // stored.
      const bool stored = later.isEmpty() && server.memo &&
                          !server.memo(QStringLiteral("PUT"), memo, pno, courseId)
                               .trimmed()
                               .startsWith(QLatin1String("ERR"));
      if (!stored) {
        Trace(QStringLiteral("plan memo waits in the upload queue"));
        later << uploadqueue::QueuedRequest{pno, courseId, kMemoPage, MemoFields(QStringLiteral("PUT"), memo, pno, courseId)};
      }
    }
  }
  // True when nothing had to be queued, which includes having no account.
  out.serverDone = later.isEmpty();
  // The local half, the note gone and what waits queued: one step.
  out.ok = CleanLocalRecords(kind, connUser, connCourse, &out.error, later);
  return out;
}

// Example: 30 days gives "30@" followed by the start and end dates, each written by DateToStr with
// "/" separators.
QString PlanMemoText(int days, const QDate& start, const QDate& end) {
  const QString slash = QStringLiteral("/");
  return QString::number(days) + "@" + DateToStr(start, slash) + "@" + DateToStr(end, slash);
}

// Returns empty when the plan file is missing or cannot be written back; RunClean then has no memo
// to send.
QString RestartPlanFile(const QString& courseId, const QDate& today) {
  const QString path = PlanFilePath(courseId);
  std::optional<PlanFile> plan = ReadPlanFile(path);
  if (!plan) return QString();
  // Days that do not parse give 0, so the end date falls on today.
  const int days = plan->days.trimmed().toInt();
  const QDate end = today.addDays(days);
  plan->start = DateToStr(today, QStringLiteral("/"));
  plan->end = DateToStr(end, QStringLiteral("/"));
  if (!WritePlanFile(path, *plan)) return QString();
  return PlanMemoText(days, today, end);
}

// The same restart lambda is passed for every note, but RunClean calls it only for progress
// cleans. Each note runs with its own stored account, not the caller's.
QList<CleanOutcome> FinishPendingCleans(const QString& connUser, const QString& connCourse, const QString& courseId,
                                        const CleanServer& server, const QDate& today) {
  QList<CleanOutcome> out;
  // The notes are read once, before the loop. RunClean re-notes its kind as it runs, and those
  // rows are not picked up a second time.
  for (const PendingClean& p : PendingCleans(connUser)) {
    Trace("finishing clean " + CleanTypeName(p.kind));
    out.append(RunClean(p.kind, connUser, connCourse, p.pno, courseId, server,
                        [&] { return RestartPlanFile(courseId, today); }));
  }
  return out;
}

// The reply's text is not the server's promise of anything: only no
// connection (which reads "ERR_CONNECT_FAILED") or a refusal ("ERR...")
// is a reset that did not happen.
bool ServerResetDone(const QString& reply) { return !reply.trimmed().startsWith(QLatin1String("ERR")); }

// Example: with giScheduleDays 30, the plan ends 30 days after today at 23:59:59.
void RestartPlanOn(const QDate& today) {
  gdScheduleStart = QDateTime(today, QTime(0, 0, 0));
  gdScheduleEnd = QDateTime(today.addDays(giScheduleDays), QTime(23, 59, 59));
}

bool RebuildEngineFiles(const QString& package, const QString& engineFolder, int timeoutMs) {
  QString folder = engineFolder;
  // Drops one trailing slash, so the paths built below do not contain a double slash.
  if (folder.endsWith('/')) folder.chop(1);
  // The error list is deleted and extracted anew: no kept connection may
  // go on reading the old one.
  Database::ReleaseShared();
  // The folder is deleted and recreated empty with mode 0700 before extraction.
  if (FolderExists(folder)) DeleteFolderEx(folder);
  MakeFolder(folder, 0700);
  // The run's result is not checked: success is judged only by the two files tested next.
  RunPackageAndWait(package, QStringLiteral("synteq"), folder, timeoutMs);
  if (!FileExists(folder + "/synteq2.exe") || !FileExists(folder + "/data/err4list.mdb")) return false;
  // Reached only when both files exist; the overall result is whatever ResetRegistrySet returns.
  return ResetRegistrySet(QStringLiteral("RESET"));
}
