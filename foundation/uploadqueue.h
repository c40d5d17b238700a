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
// server's connection check, then the queue read once, oldest first (the
// learner's own first), each upload posted over one kept-alive connection.
// An upload leaves the queue only when the server's reply says it has it;
// delivered rows are removed in batches, one transaction per batch, so an
// end of the program in the middle of a round can send a delivered upload
// once more at the next start but never loses one. Nothing here waits on
// the window thread except DrainAndWait (for the sync, which must not run
// while the learner's uploads are queued) and the bounded last round at
// program exit.
#include "platform/db.h"
#include "platform/http.h"

#include <QByteArray>
#include <QList>
#include <QString>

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

// True when the reply shows the server has the upload: an HTTP 2xx reply
// whose text does not begin with "ERR". The page's reply has no fixed
// form, so any other 2xx text counts as received; a transport failure, a
// time-out, another status or an "ERR..." reply keeps the upload queued.
bool Delivered(const HttpResponse& res);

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
// Moves the rows an earlier version queued in the user database connUser
// (its table "uploadqueue") into the queue database, oldest first, and
// drops that table, all in one transaction; the freed pages are
// overwritten. True when nothing was left to move or all moved.
bool MigrateCourseQueue(const QString& connUser, QString* error = nullptr);

// The queue, the learner's (gsPno) first, then oldest first (all when
// limit is negative); empty when the database or the table is missing.
QList<Upload> Pending(int limit = -1);
int PendingCount();
// Those of account pno (account numbers compare without regard to case),
// of course courseId when it is not empty.
int PendingCountFor(const QString& pno, const QString& courseId = QString());

// Starts a background round when uploads are queued: the server's
// connection check, then the queue until it is empty or one upload is not
// delivered. Returns at once. While a round runs, a call makes a further
// round follow it.
void SendQueued();
// True while a round runs or is due.
bool Sending();
// Sends the queue and waits, events pumped, until the round has ended
// (every request has its own time-out, and the wait has a limit of its
// own besides). True when nothing of the current account (gsPno) for
// course courseId is left queued; the learner's own uploads are always
// sent first.
bool DrainAndWait(const QString& courseId);

// At program exit: waits at most maxMs for the round under way and sends
// what is left of its queue within that time, without the event loop.
// What is still queued then goes out at the next start.
void FinishBeforeExit(int maxMs);

}  // namespace uploadqueue
