#pragma once
// Attempts on their way to the server. Every recorded attempt's upload is
// written into the table "uploadqueue" of the course's user database in
// the same transaction as the attempt itself, so no crash can leave one
// without the other. The queue is sent in the background, oldest first,
// one upload at a time; an upload leaves the queue only when the server's
// reply says it has it. Nothing here waits on the window thread except
// DrainAndWait (for the sync, which must not run while uploads are
// queued) and the bounded last round at program exit.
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

// Creates the table when it is missing (databases made before it).
bool EnsureTable(Database& db, QString* error = nullptr);
// Adds u to the queue of db ("main" schema) inside the caller's
// transaction; *seq (when given) receives its place.
bool Enqueue(Database& db, const Upload& u, qint64* seq = nullptr, QString* error = nullptr);

// The queue of the user database connUser, oldest first (all when limit
// is negative); empty when the database or the table is missing.
QList<Upload> Pending(const QString& connUser, int limit = -1);
int PendingCount(const QString& connUser);
// Those of account pno (account numbers compare without regard to case).
int PendingCountFor(const QString& connUser, const QString& pno);

// Starts a background round for connUser when uploads are queued: the
// server's connection check, then the queue oldest first until it is
// empty or one upload is not delivered. Returns at once. While a round
// runs, a call makes a further round follow it.
void SendQueued(const QString& connUser);
// True while a round runs or is due.
bool Sending();
// Sends the queue of connUser and waits, events pumped, until the round
// has ended (every request has its own time-out, and the wait has a limit
// of its own besides). True when nothing of the current account (gsPno)
// is left queued; the learner's own uploads are always sent first.
bool DrainAndWait(const QString& connUser);

// At program exit: waits at most maxMs for the round under way and sends
// what is left of its queue within that time, without the event loop.
// What is still queued then goes out at the next start.
void FinishBeforeExit(int maxMs);

}  // namespace uploadqueue
