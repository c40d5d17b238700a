#pragma once
// The work behind the maintenance commands, without windows: clearing a
// kind of the learner's records, restarting the plan today, and rebuilding
// the grammar engine's files from the program's package.
#include "foundation/uploadqueue.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>

enum class CleanKind { Errors, Sentences, Progress };

// The notice that the local records were cleared but the server's copy
// was not.
inline const QString kServerNotReset = QStringLiteral("2999");

// The server's name for the kind ("error", "sentence", "progress").
QString CleanTypeName(CleanKind kind);
// Deletes the kind's local records in one transaction: error counters and
// error sentences (user database), the learner's sentences (user
// database), or every unit's state back to "1" (course database). The
// clean's note (below) goes in the same transaction, and the server
// requests that are to follow later (serverLater) join the upload queue in
// it. False, and nothing changed, when a statement failed.
bool CleanLocalRecords(CleanKind kind, const QString& connUser, const QString& connCourse, QString* error = nullptr,
                       const QList<uploadqueue::QueuedRequest>& serverLater = {});

// A clean has a server half and a local half. So that a kill between them
// cannot leave the two copies apart for good, a clean is first noted in
// the user database (table "pendingclean": kind and account), then the
// account's queued attempts of the course are sent, then the server's copy
// is reset, then the plan restarted (progress), and last the local records
// are cleared together with the note. A note found at the next course load
// is finished the same way (RunClean) before anything else. A server half
// that cannot be done now (the attempts cannot all be sent, the reset or
// the memo fails) goes into the upload queue with the local half
// (uploadqueue::QueuedRequest): the queue sends it behind those attempts
// at the next course load or sooner, and no sync of the course runs
// before it has gone, so none brings the cleared records back.
bool NoteClean(CleanKind kind, const QString& connUser, const QString& pno, QString* error = nullptr);
struct PendingClean {
  CleanKind kind;
  QString pno;
};
// The noted cleans not yet finished, oldest first; empty when none or the
// database cannot be read.
QList<PendingClean> PendingCleans(const QString& connUser);

// The server's part of a clean; tests bind fakes.
struct CleanServer {
  // Sends the queued attempts of account and course; true when none that
  // the server could still take is left (DrainAndWait). Empty: none queued.
  std::function<bool(const QString& pno, const QString& courseId)> sendQueued;
  // p_all_proc_reset.asp: type, account, course; the reply.
  std::function<QString(const QString&, const QString&, const QString&)> reset;
  // p_all_setmemo.asp: act, memo, account, course; the reply.
  std::function<QString(const QString&, const QString&, const QString&, const QString&)> memo;
};
// DrainAndWait, ResetProgressOnServer and SetMemoOnServer.
CleanServer ServerForCleans();

struct CleanOutcome {
  bool ok = false;          // the local records are cleared
  bool serverDone = false;  // the server's copy (and plan memo) too, or no account; else queued
  QString error;
};
// The whole clean after the question: note, the queued attempts sent,
// server reset, for progress restartPlan (writes the plan file and returns
// the memo "days@start@end", which is stored on the server too, so the
// next course load keeps the restarted plan), then the local half with the
// note. Queued attempts sent after the reset would bring cleared records
// back: while some cannot be sent, the server's copy is not reset now but
// queued behind them (serverDone false says so). An empty pno skips the
// server.
CleanOutcome RunClean(CleanKind kind, const QString& connUser, const QString& connCourse, const QString& pno,
                      const QString& courseId, const CleanServer& server,
                      const std::function<QString()>& restartPlan = {});
// Finishes every noted clean of the course, the plan (progress) restarted
// on today from the plan file's days. The outcomes, oldest first.
QList<CleanOutcome> FinishPendingCleans(const QString& connUser, const QString& connCourse, const QString& courseId,
                                        const CleanServer& server, const QDate& today);
// Restarts the plan file of courseId on today with its own days (start
// today, end days later) and returns its memo; empty without a plan file.
QString RestartPlanFile(const QString& courseId, const QDate& today);
// The memo of a plan: "days@start@end", dates as "2013/5/3".
QString PlanMemoText(int days, const QDate& start, const QDate& end);
// False only when the reset reply begins "ERR" (the server refused, or
// it was not reached); any other reply counts as the server's copy cleared.
bool ServerResetDone(const QString& reply);
// The run-time plan restarted on today: start today 00:00:00, end
// giScheduleDays later at 23:59:59; type and days stay.
void RestartPlanOn(const QDate& today);

// Deletes engineFolder and extracts package into it again; then writes the
// engine's settings file afresh. True only when the engine's files exist
// afterwards.
bool RebuildEngineFiles(const QString& package, const QString& engineFolder, int timeoutMs);
