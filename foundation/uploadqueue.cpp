#include "foundation/uploadqueue.h"

#include "foundation/globals.h"
#include "foundation/requests.h"
#include "platform/clock.h"
#include "platform/pump.h"
#include "platform/trace.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace uploadqueue {

namespace {

constexpr int kUploadTotalCapMs = 15000;  // one upload request at most
constexpr int kExitWaitMs = 3000;         // the last round at exit (windows already gone)

int ConnectMs() { return RequestConnectTimeoutMs(); }
int TotalMs() { return qMin(RequestTotalTimeoutMs(), kUploadTotalCapMs); }

// The server's connection check, as IsServerOnline sends it.
HttpRequest OnlineRequest(const QString& base) {
  HttpRequest req;
  req.url = base + QStringLiteral("p_getconn.asp");
  req.body = BuildRequestBody({});
  req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Content-Type", "text/xml; charset=big5"}};
  req.connectTimeoutMs = ConnectMs();
  req.totalTimeoutMs = TotalMs();
  return req;
}

bool Online(const HttpResponse& res) {
  if (!res.ok || res.status < 200 || res.status > 299) return false;
  const QString text = Bytes2Bstr(res.body);
  return text.startsWith(QLatin1String("ONLINE")) && IsValidDateText(text.mid(7));
}

// Delivered rows are removed per transaction in batches of this many, or
// of what was delivered within this time: few transactions, and at most a
// short run of uploads sent again after the program was ended mid-round.
constexpr int kBatchRows = 64;
constexpr int kBatchMs = 100;

// Removes the delivered rows in one transaction.
bool RemoveBatch(const QString& queuePath, QList<qint64>* seqs) {
  if (seqs->isEmpty()) return true;
  std::shared_ptr<Database> db = Database::Shared(queuePath);
  if (!db) return false;
  Transaction tx(*db);
  if (!tx.active()) return false;
  for (qint64 seq : std::as_const(*seqs))
    if (!db->exec(QStringLiteral("delete from uploadqueue where seq = ?"), {seq})) return false;
  if (!tx.commit()) return false;
  seqs->clear();
  return true;
}

// One round as the window thread prepares it: the queue read once, each
// upload's request made, then handed to the worker.
struct Round {
  quint64 id = 0;
  QString queuePath;
  HttpRequest online;
  QList<QPair<qint64, HttpRequest>> uploads;
};

// What the worker and the window thread share about a round.
struct RoundState {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::atomic<bool> stop{false};
  QStringList trace;  // written by the worker, read once done
};

// The worker: the connection check, then every upload over one kept-alive
// connection until one is not delivered (or stop is asked).
void RunRound(const Round& round, RoundState& state) {
  QStringList trace;
  CurlSession session;
  IHttp& http = HttpOr(session);
  if (!Online(http.send(round.online))) {
    trace << QStringLiteral("upload kept: server not online");
  } else {
    QList<qint64> delivered;
    QElapsedTimer batchAge;
    for (const auto& [seq, req] : round.uploads) {
      if (state.stop) break;
      const HttpResponse res = http.send(req);
      if (!Delivered(res)) {
        const QString why = !res.ok ? res.error
                            : (res.status < 200 || res.status > 299) ? QStringLiteral("HTTP %1").arg(res.status)
                                                                     : Bytes2Bstr(res.body).left(40);
        trace << QStringLiteral("upload kept %1: %2").arg(seq).arg(why);
        break;
      }
      if (delivered.isEmpty()) batchAge.start();
      delivered << seq;
      if (delivered.size() >= kBatchRows || batchAge.elapsed() >= kBatchMs) {
        const qint64 last = delivered.last();
        if (!RemoveBatch(round.queuePath, &delivered)) {
          // Sent, but still listed: stop rather than send more at once.
          trace << QStringLiteral("upload delivered %1 but not removed").arg(last);
          break;
        }
        trace << QStringLiteral("upload delivered up to %1").arg(last);
      }
    }
    if (!delivered.isEmpty()) {
      const qint64 last = delivered.last();
      trace << (RemoveBatch(round.queuePath, &delivered)
                    ? QStringLiteral("upload delivered up to %1").arg(last)
                    : QStringLiteral("upload delivered %1 but not removed").arg(last));
    }
  }
  {
    std::lock_guard<std::mutex> lock(state.m);
    state.trace = trace;
    state.done = true;
  }
  state.cv.notify_all();
}

class Sender;

// Lets a worker reach the sender only while it lives.
struct Gate {
  std::mutex m;
  Sender* target = nullptr;
};

class Sender : public QObject {
 public:
  Sender() : gate_(std::make_shared<Gate>()) {
    gate_->target = this;
    if (QCoreApplication* app = QCoreApplication::instance()) {
      setParent(app);
      connect(app, &QCoreApplication::aboutToQuit, this, [this] { finishBeforeExit(kExitWaitMs); });
    }
  }
  ~Sender() override {
    if (state_) state_->stop = true;
    std::lock_guard<std::mutex> lock(gate_->m);
    gate_->target = nullptr;
  }

  bool busy() const { return running_ || due_; }

  void send() {
    if (running_) {
      due_ = true;
      return;
    }
    start();
  }

  void finishBeforeExit(int maxMs) {
    QDeadlineTimer deadline(maxMs);
    while (running_ && state_) {
      std::shared_ptr<RoundState> st = state_;
      std::unique_lock<std::mutex> lock(st->m);
      if (!st->cv.wait_until(lock, deadline.deadline<std::chrono::steady_clock>(), [&] { return st->done; })) {
        // What the worker has delivered by its next upload is removed; the
        // rest goes out at the next start.
        st->stop = true;
        Trace(QStringLiteral("upload round left for the next start"));
        return;
      }
      lock.unlock();
      ended(roundId_);
    }
  }

  // The worker of round id has ended (posted from the worker, or seen by
  // finishBeforeExit; the second report of a round is ignored).
  void ended(quint64 id) {
    if (!running_ || id != roundId_ || !state_) return;
    std::shared_ptr<RoundState> st = state_;
    {
      std::lock_guard<std::mutex> lock(st->m);
      if (!st->done) return;
      for (const QString& t : std::as_const(st->trace)) Trace(t);
    }
    state_.reset();
    running_ = false;
    if (due_) {
      due_ = false;
      start();
    }
  }

 private:
  void start() {
    auto round = std::make_shared<Round>();
    round->queuePath = QueuePath();
    const QList<Upload> rows = Pending();
    if (rows.isEmpty()) return;
    const QString base = gsMainServerURL;
    round->online = OnlineRequest(base);
    for (Upload u : rows) {
      // The learner's password as it is now: an upload queued before a
      // change of password would otherwise be refused for ever.
      if (u.pno.compare(gsPno, Qt::CaseInsensitive) == 0 && !gsPassword.isEmpty()) u.pass = gsPassword;
      round->uploads.append({u.seq, UploadRequest(base, u)});
    }
    round->id = ++roundId_;
    running_ = true;
    auto st = std::make_shared<RoundState>();
    state_ = st;
    std::shared_ptr<Gate> gate = gate_;
    // Every request has its time-outs, so the worker always ends.
    std::thread([round, st, gate] {
      RunRound(*round, *st);
      std::lock_guard<std::mutex> lock(gate->m);
      if (Sender* s = gate->target) {
        const quint64 id = round->id;
        QMetaObject::invokeMethod(s, [s, id] { s->ended(id); }, Qt::QueuedConnection);
      }
    }).detach();
  }

  std::shared_ptr<Gate> gate_;
  std::shared_ptr<RoundState> state_;
  bool running_ = false;
  bool due_ = false;
  quint64 roundId_ = 0;
};

Sender& TheSender() {
  static QPointer<Sender> sender;
  if (!sender) sender = new Sender;
  return *sender;
}

const char* const kCreateTable =
    "create table if not exists uploadqueue (seq integer primary key autoincrement, pno text, pass text,"
    " courseId text, qcode text, flag text, errcode text, s text, queued text)";

}  // namespace

QByteArray BuildUploadBody(const QString& pno, const QString& pass, const QString& courseId, const QString& qcode,
                           const QString& flag, const QString& sentence, const QString& errCode) {
  const QList<QPair<const char*, QString>> fields = {
      {"softcode", gsSoftCode}, {"key", kAccessKey}, {"pno", pno},         {"pass", pass}, {"courseId", courseId},
      {"qcode", qcode},         {"flag", flag},      {"errcode", errCode}, {"s", sentence}};
  QByteArray body;
  for (const auto& f : fields) {
    if (!body.isEmpty()) body += '&';
    body += f.first;
    body += '=';
    body += FormEncode(f.second);
  }
  return body;
}

HttpRequest UploadRequest(const QString& base, const Upload& u) {
  HttpRequest req;
  req.url = base + QStringLiteral("p_all_proc_sentence.asp");
  req.body = BuildUploadBody(u.pno, u.pass, u.courseId, u.qcode, u.flag, u.sentence, u.errCode);
  req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  req.connectTimeoutMs = ConnectMs();
  req.totalTimeoutMs = TotalMs();
  return req;
}

bool Delivered(const HttpResponse& res) {
  if (!res.ok || res.status < 200 || res.status > 299) return false;
  return !Bytes2Bstr(res.body).trimmed().startsWith(QLatin1String("ERR"));
}

QString QueuePath() {
  // No work root yet: no queue, rather than a file at the top of the disk.
  if (gsTmpPath.isEmpty()) return QString();
  return gsTmpPath + QStringLiteral("/uploadqueue.mdb");
}

bool EnsureQueue(QString* error) {
  const QString path = QueuePath();
  if (path.isEmpty()) {
    if (error) *error = QStringLiteral("no work root");
    return false;
  }
  const QByteArray native = QFile::encodeName(path);
  // Made, or found, readable by its owner only: the rows hold passwords.
  const int fd = ::open(native.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || ::fchmod(fd, 0600) != 0) {
    if (fd >= 0) ::close(fd);
    if (error) *error = QStringLiteral("cannot make ") + path;
    return false;
  }
  ::close(fd);
  std::shared_ptr<Database> db = Database::Shared(path, error);
  return db && db->exec(QString::fromLatin1(kCreateTable), {}, error);
}

bool Attach(Database& db, QString* error) {
  if (!EnsureQueue(error)) return false;
  return db.exec(QStringLiteral("ATTACH DATABASE ? AS queue"), {QueuePath()}, error);
}

bool Enqueue(Database& db, const Upload& u, qint64* seq, QString* error) {
  if (!db.exec(QStringLiteral("insert into queue.uploadqueue (pno, pass, courseId, qcode, flag, errcode, s, queued)"
                              " values (?, ?, ?, ?, ?, ?, ?, ?)"),
               {u.pno, u.pass, u.courseId, u.qcode, u.flag, u.errCode, u.sentence, SqlDate(Now())}, error))
    return false;
  if (seq) *seq = db.lastInsertRowId();
  return true;
}

bool MigrateCourseQueue(const QString& connUser, QString* error) {
  {
    Recordset rs = Recordset::Open(
        connUser, QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = 'uploadqueue'"));
    if (!rs.ok() || rs.Field(0).toInt() == 0) return true;
  }
  std::unique_ptr<Database> db = Database::Open(connUser, error);
  if (!db) return false;
  // The dropped rows' pages are overwritten, so no password stays behind
  // in the free space of a file that pages can read.
  if (!db->execScript(QStringLiteral("PRAGMA secure_delete = ON"), error) || !Attach(*db, error)) return false;
  bool ok = false;
  {
    Transaction tx(*db);
    ok = tx.active() &&
         db->exec(QStringLiteral("insert into queue.uploadqueue (pno, pass, courseId, qcode, flag, errcode, s, queued)"
                                 " select pno, pass, courseId, qcode, flag, errcode, s, queued"
                                 " from main.uploadqueue order by seq"),
                  {}, error) &&
         db->exec(QStringLiteral("drop table main.uploadqueue"), {}, error) && tx.commit();
  }
  db->exec(QStringLiteral("DETACH DATABASE queue"));
  if (ok) Trace(QStringLiteral("upload queue moved from ") + DbPathFromConnString(connUser));
  return ok;
}

namespace {
QString PendingSql(const QString& what, const QString& tail) {
  return QStringLiteral("select ") + what + QStringLiteral(" from uploadqueue") + tail;
}
}  // namespace

QList<Upload> Pending(int limit) {
  QList<Upload> out;
  // The learner's own uploads go first, so one that the server refuses
  // for another account (a number typed wrong once) never holds them up.
  Recordset rs = Recordset::Open(QueuePath(),
                                 PendingSql(QStringLiteral("seq, pno, pass, courseId, qcode, flag, errcode, s"),
                                            QStringLiteral(" order by case when pno = ? collate nocase then 0 else 1 "
                                                           "end, seq limit ?")),
                                 {gsPno, limit < 0 ? -1 : limit});
  for (; rs.ok() && !rs.EOF_(); rs.MoveNext()) {
    Upload u;
    u.seq = rs.Field(0).toLongLong();
    u.pno = rs.Field(1);
    u.pass = rs.Field(2);
    u.courseId = rs.Field(3);
    u.qcode = rs.Field(4);
    u.flag = rs.Field(5);
    u.errCode = rs.Field(6);
    u.sentence = rs.Field(7);
    out << u;
  }
  return out;
}

int PendingCount() {
  Recordset rs = Recordset::Open(QueuePath(), PendingSql(QStringLiteral("count(*)"), QString()));
  return rs.ok() && !rs.EOF_() ? rs.Field(0).toInt() : 0;
}

int PendingCountFor(const QString& pno, const QString& courseId) {
  Recordset rs = courseId.isEmpty()
                     ? Recordset::Open(QueuePath(), PendingSql(QStringLiteral("count(*)"),
                                                               QStringLiteral(" where pno = ? collate nocase")),
                                       {pno})
                     : Recordset::Open(QueuePath(),
                                       PendingSql(QStringLiteral("count(*)"),
                                                  QStringLiteral(" where pno = ? collate nocase and courseId = ? "
                                                                 "collate nocase")),
                                       {pno, courseId});
  return rs.ok() && !rs.EOF_() ? rs.Field(0).toInt() : 0;
}

void SendQueued() { TheSender().send(); }

bool Sending() { return TheSender().busy(); }

bool DrainAndWait(const QString& courseId) {
  if (PendingCountFor(gsPno, courseId) == 0) return true;
  const int queued = PendingCount();
  SendQueued();
  // Each request ends by its own time-out; this limit only guards against
  // a round that goes on and on (a queue refilled while it runs).
  const int limitMs = (queued + 2) * (ConnectMs() + TotalMs());
  WaitUntil([] { return !Sending(); }, limitMs);
  // Another account's uploads stay queued and are tried again, but they
  // are not this learner's records: the sync need not wait for them.
  return PendingCountFor(gsPno, courseId) == 0;
}

void FinishBeforeExit(int maxMs) { TheSender().finishBeforeExit(maxMs); }

}  // namespace uploadqueue
