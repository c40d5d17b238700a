#pragma once
// Attempts on their way to the server. The queue is the table
// "uploadqueue" of a database of its own, QueuePath(), in the work root
// and readable by its owner only: its rows hold the learner's password,
// and pages can read files of the course folders, never of the root.
//
// Every recorded attempt's upload is written in the same transaction as
// the attempt itself: the recording connection ATTACHes the queue database
// and commits the user database, the course database and the queue
// together. The databases keep SQLite's rollback journal (never WAL), in
// which a commit across attached files is atomic, so no crash can leave an
// attempt without its upload or an upload without its attempt. Rows queued
// in a course's userData.mdb by earlier versions move over at course load,
// in one transaction across both files as well.
//
// The queue is sent in the background by one worker per round: the
// server's connection check, then the queue read once (the learner's own
// first, then oldest first), each upload posted over one kept-alive
// connection. An upload leaves the queue only when the server's reply says
// it has it, and its row is removed before the next one is sent, so an end
// of the program in the middle of a round sends at most one delivered
// upload once more at the next start. A row the server refuses is kept and
// tried again by the next round; it never holds up the rows behind it.
// Nothing here waits on the window thread except DrainAndWait (for the
// sync, which must not run while the learner's uploads are queued) and the
// bounded last round at program exit.
//
// A queue file that is damaged or cannot serve (see ReplaceDamagedQueue)
// is set aside, never deleted, and a fresh one holds what could be read of
// it; until then, and while a set-aside file that may hold uploads could
// not be read whole, the queue counts as holding uploads, so no sync
// replaces the records they belong to unless the learner chooses to go on
// without them (SkipUnreadQueue).
#include "platform/db.h"
#include "platform/http.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace uploadqueue {

// One attempt's upload: the fields of p_all_proc_sentence.asp.
struct Upload {
  qint64 seq = 0;  // queue order
  QString pno, pass, courseId, qcode, flag, sentence, errCode;
};

// The post of p_all_proc_sentence.asp: softcode, key, pno, pass, courseId,
// qcode, flag, errcode, s in this order, values as percent-encoded Big5.
QByteArray BuildUploadBody(const QString& pno, const QString& pass, const QString& courseId, const QString& qcode,
                           const QString& flag, const QString& sentence, const QString& errCode);
// The request that sends u to the server at base (gsMainServerURL), as a
// browser posts a form.
HttpRequest UploadRequest(const QString& base, const Upload& u);

// What the page's reply to one upload means for it and for the rest of a
// round. The page's reply has no fixed form, so any 2xx text that does not
// begin with "ERR" counts as received.
enum class UploadReply {
  Delivered,  // the server has it: its row goes
  // Nothing gets through now: no connection, a time-out, a status other
  // than 2xx, "ERR_BUSY" or "ERR_STORE". The round stops; the row can be
  // delivered later, so a sync waits for it.
  ServerAway,
  // "ERR_PASS": the account is refused. The learner can mend the password
  // (the next round sends the learner's rows with the password as it is
  // then), so the row can be delivered and a sync waits for it; the
  // account's other rows are not tried again in this round.
  AccountRefused,
  // Any other "ERR..." (for example "ERR_FIELDS"): the server will not take
  // the row as it stands, now or later. It is kept and tried again by the
  // next round, but a sync does not wait for it.
  RowRefused,
};
UploadReply JudgeUploadReply(const HttpResponse& res);

// The queue database: "<gsTmpPath>/uploadqueue.mdb"; empty while there
// is no work root.
QString QueuePath();
// Makes the queue database (mode 0600, the table) when it is missing and
// sets its mode to 0600 when it is not.
bool EnsureQueue(QString* error = nullptr);
// Attaches the queue database to db as schema "queue", made first when
// missing; Enqueue then writes into it within db's transactions.
bool Attach(Database& db, QString* error = nullptr);
// Adds u to the queue attached to db, inside the caller's transaction;
// *seq (when given) receives its place.
bool Enqueue(Database& db, const Upload& u, qint64* seq = nullptr, QString* error = nullptr);
// A request to the main server whose effect must come after the uploads
// queued before it and before those queued after it, as a clean's reset of
// the server's copy of a course: uploads sent after the reset stay on the
// server, uploads sent before it are cleared with the rest. It waits in
// the queue database (table "queuedrequests"), goes out with the rounds in
// that order, and leaves the queue when the server's reply shows it was
// done (judged as an upload's reply is). Until then it counts among the
// account's queued work for the course, so the sync waits for it.
struct QueuedRequest {
  QString pno, courseId;
  QString page;       // a page of the main server, "p_all_proc_reset.asp"
  QList<QPair<QString, QString>> fields;  // the page's fields, in order (the access key goes first)
};
// Adds r to the queue attached to db (Attach), inside the caller's
// transaction, behind every upload queued so far.
bool EnqueueRequest(Database& db, const QueuedRequest& r, QString* error = nullptr);

// Moves the rows an earlier version queued in the user database connUser
// (its table "uploadqueue") into the queue database, oldest first, and
// drops that table, all in one transaction; the freed pages are
// overwritten. True when nothing was left to move or all moved.
bool MigrateCourseQueue(const QString& connUser, QString* error = nullptr);

// The queue, the learner's (gsPno) first, then oldest first (all when
// limit is negative); empty when the database or the table is missing or
// cannot be read.
QList<Upload> Pending(int limit = -1);
// The number of queued uploads and requests; 0 when there is no queue
// file (or an empty one). -1 when the queue cannot be read or a set-aside
// queue could not be read (UnreadQueueKept): it may hold uploads, and
// callers must take it as holding some.
int PendingCount();
// Those of account pno (account numbers compare without regard to case),
// of course courseId when it is not empty; -1 as above.
int PendingCountFor(const QString& pno, const QString& courseId = QString());
// As PendingCountFor, less the rows and requests the server refused as
// they stand (UploadReply::RowRefused) when this program last tried them.
int DeliverableCountFor(const QString& pno, const QString& courseId);

// Starts a background round when uploads are queued: the server's
// connection check, then the queue until it is empty or one upload is not
// delivered. Returns at once. While a round runs, a call makes a further
// round follow it.
void SendQueued();
// True while a round runs or is due.
bool Sending();
// For a copy of the program that could not take the single-instance lock
// (why): another copy may be sending the same queue, so this one starts
// no round; its uploads stay queued for a copy that holds the lock, and
// DrainAndWait reports them as left.
void HoldSending(const QString& why);
// Sends the queue and waits, events pumped, until the round has ended
// (every request has its own time-out, and the wait has a limit of its
// own besides). True when nothing of account pno (gsPno when empty) for
// course courseId is left that the server could still take
// (DeliverableCountFor is 0); the learner's own uploads are always sent
// first.
bool DrainAndWait(const QString& courseId, const QString& pno = QString());

// At program exit: waits at most maxMs for the round under way and sends
// what is left of its queue within that time, without the event loop.
// What is still queued then goes out at the next start.
void FinishBeforeExit(int maxMs);

// Test seam: when set, the worker calls it at each step of an upload (just
// before it is sent, once its reply is read, once its row is removed).
enum class RoundStep { Sending, Replied, Removed };
void SetRoundStepHook(std::function<void(RoundStep step, qint64 seq)> hook);

// ---- a damaged queue file (queuedamage.cpp) ------------------------------

// Why the file at QueuePath() cannot serve as the queue: not a regular file,
// larger than any queue grows, failing SQLite's quick check, or without the
// table and columns the program uses. Empty when it can serve, when it is
// missing or empty (the table is made on first use), or when it is only
// locked.
QString QueueFileProblem();

struct QueueRepair {
  QString keptAs;      // the damaged file's new name
  int moved = 0;       // uploads read from it into the fresh queue
  bool whole = false;  // every upload in it could be read
};
// When the queue file has a problem: it is renamed (with its journal)
// "uploadqueue.mdb.damaged-YYYYMMDD-HHMMSS" beside it, never deleted; a
// fresh queue takes its place holding the uploads that could be read of it,
// in their order. When not all could be read and the file may still hold
// some (it holds a queue row's stamp), the set-aside file's name ends in
// ".unread" and it counts as holding uploads (UnreadQueueKept) until it is
// removed or the learner lets it go (SkipUnreadQueue). True when it was
// replaced; false when there was nothing to replace or it could not be
// replaced (*error).
bool ReplaceDamagedQueue(QueueRepair* repair = nullptr, QString* error = nullptr);
// The set-aside queues whose uploads could not all be read that lie in the
// work root (full paths, oldest first).
QStringList UnreadQueuesKept();
// True while there is one.
bool UnreadQueueKept();
// The learner goes on without the uploads of kept (one of
// UnreadQueuesKept): its ".unread" becomes ".skipped", so it holds back
// nothing any more and stays beside the queue for whoever wants to read
// it. *keptAs gets its name afterwards. False when it could not be
// renamed (it then holds back the syncs still).
bool SkipUnreadQueue(const QString& kept, QString* keptAs = nullptr);
// The file that the queue's messages ("57", "59", "1008") name.
QString ShownQueueFile();
void SetShownQueueFile(const QString& path);
// Tells the learner what ReplaceDamagedQueue did, and waits for the answer.
void TellQueueReplaced(const QueueRepair& repair);
// Forgets which rows the server refused: a fresh queue numbers its rows
// anew.
void ForgetRefused();

}  // namespace uploadqueue
