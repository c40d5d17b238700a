#include "foundation/uploadqueue.h"

#include "foundation/globals.h"
#include "foundation/requests.h"
#include "platform/clock.h"
#include "platform/pump.h"
#include "platform/trace.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace uploadqueue {

namespace {

const QString kTable = QStringLiteral("uploadqueue");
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

bool Remove(const QString& connUser, qint64 seq) {
  return ExecuteSql(connUser, QStringLiteral("delete from uploadqueue where seq = ?"), {seq}) >= 0;
}

// One request on a worker thread. The window thread takes the result
// either from the event the worker posts, or, at exit, by waiting on it.
struct Flight {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  bool taken = false;
  HttpResponse res;
};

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
    std::lock_guard<std::mutex> lock(gate_->m);
    gate_->target = nullptr;
  }

  bool busy() const { return running_ || !due_.isEmpty(); }

  void send(const QString& conn) {
    if (running_) {
      if (!due_.contains(conn)) due_.append(conn);
      return;
    }
    start(conn);
  }

  void finishBeforeExit(int maxMs) {
    QDeadlineTimer deadline(maxMs);
    while (running_ && flight_) {
      std::shared_ptr<Flight> f = flight_;
      HttpResponse res;
      {
        std::unique_lock<std::mutex> lock(f->m);
        if (!f->cv.wait_until(lock, deadline.deadline<std::chrono::steady_clock>(), [&] { return f->done; })) {
          Trace(QStringLiteral("upload round left for the next start"));
          return;
        }
        if (f->taken) return;  // cannot happen while this thread waits here
        f->taken = true;
        res = f->res;
      }
      handle(res);
    }
  }

  void take(const std::shared_ptr<Flight>& f) {
    HttpResponse res;
    {
      std::lock_guard<std::mutex> lock(f->m);
      if (f->taken) return;
      f->taken = true;
      res = f->res;
    }
    handle(res);
  }

 private:
  enum class Step { Check, Post };

  void start(const QString& conn) {
    if (conn.isEmpty() || PendingCount(conn) == 0) return finish();
    running_ = true;
    conn_ = conn;
    base_ = gsMainServerURL;
    step_ = Step::Check;
    launch(OnlineRequest(base_));
  }

  void next() {
    const QList<Upload> rows = Pending(conn_, 1);
    if (rows.isEmpty()) return finish();
    current_ = rows.first();
    // The learner's password as it is now: an upload queued before a
    // change of password would otherwise be refused for ever.
    if (current_.pno.compare(gsPno, Qt::CaseInsensitive) == 0 && !gsPassword.isEmpty()) current_.pass = gsPassword;
    step_ = Step::Post;
    launch(UploadRequest(base_, current_));
  }

  void handle(const HttpResponse& res) {
    flight_.reset();
    if (step_ == Step::Check) {
      if (!Online(res)) {
        Trace(QStringLiteral("upload kept: server not online"));
        return finish();
      }
      return next();
    }
    if (!Delivered(res)) {
      const QString why = !res.ok ? res.error
                          : (res.status < 200 || res.status > 299) ? QStringLiteral("HTTP %1").arg(res.status)
                                                                   : Bytes2Bstr(res.body).left(40);
      Trace(QStringLiteral("upload kept %1: %2").arg(current_.seq).arg(why));
      return finish();
    }
    if (!Remove(conn_, current_.seq)) {
      // Sent, but still listed: stop rather than send it again at once.
      Trace(QStringLiteral("upload delivered %1 but not removed").arg(current_.seq));
      return finish();
    }
    Trace(QStringLiteral("upload delivered %1").arg(current_.seq));
    next();
  }

  void finish() {
    running_ = false;
    if (!due_.isEmpty()) start(due_.takeFirst());
  }

  void launch(const HttpRequest& req) {
    auto f = std::make_shared<Flight>();
    flight_ = f;
    std::shared_ptr<Gate> gate = gate_;
    // Every request has its time-outs, so the worker always ends.
    std::thread([f, gate, req] {
      HttpResponse res = Http().send(req);
      {
        std::lock_guard<std::mutex> lock(f->m);
        f->res = std::move(res);
        f->done = true;
      }
      f->cv.notify_all();
      std::lock_guard<std::mutex> lock(gate->m);
      if (Sender* s = gate->target) QMetaObject::invokeMethod(s, [s, f] { s->take(f); }, Qt::QueuedConnection);
    }).detach();
  }

  std::shared_ptr<Gate> gate_;
  std::shared_ptr<Flight> flight_;
  bool running_ = false;
  QStringList due_;
  QString conn_, base_;
  Step step_ = Step::Check;
  Upload current_;
};

Sender& TheSender() {
  static QPointer<Sender> sender;
  if (!sender) sender = new Sender;
  return *sender;
}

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

bool EnsureTable(Database& db, QString* error) {
  return db.exec(QStringLiteral("create table if not exists main.uploadqueue (seq integer primary key autoincrement,"
                                " pno text, pass text, courseId text, qcode text, flag text, errcode text, s text,"
                                " queued text)"),
                 {}, error);
}

bool Enqueue(Database& db, const Upload& u, qint64* seq, QString* error) {
  if (!EnsureTable(db, error)) return false;
  if (!db.exec(QStringLiteral("insert into main.uploadqueue (pno, pass, courseId, qcode, flag, errcode, s, queued)"
                              " values (?, ?, ?, ?, ?, ?, ?, ?)"),
               {u.pno, u.pass, u.courseId, u.qcode, u.flag, u.errCode, u.sentence, SqlDate(Now())}, error))
    return false;
  if (seq) *seq = db.lastInsertRowId();
  return true;
}

QList<Upload> Pending(const QString& connUser, int limit) {
  QList<Upload> out;
  if (connUser.isEmpty()) return out;
  // The learner's own uploads go first, so one that the server refuses
  // for another account (a number typed wrong once) never holds them up.
  Recordset rs = Recordset::Open(connUser,
                                 QStringLiteral("select seq, pno, pass, courseId, qcode, flag, errcode, s from uploadqueue"
                                                " order by case when pno = ? collate nocase then 0 else 1 end, seq"
                                                " limit ?"),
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

int PendingCount(const QString& connUser) {
  if (connUser.isEmpty()) return 0;
  Recordset rs = Recordset::Open(connUser, QStringLiteral("select count(*) from uploadqueue"));
  return rs.ok() && !rs.EOF_() ? rs.Field(0).toInt() : 0;
}

int PendingCountFor(const QString& connUser, const QString& pno) {
  if (connUser.isEmpty()) return 0;
  Recordset rs =
      Recordset::Open(connUser, QStringLiteral("select count(*) from uploadqueue where pno = ? collate nocase"), {pno});
  return rs.ok() && !rs.EOF_() ? rs.Field(0).toInt() : 0;
}

void SendQueued(const QString& connUser) { TheSender().send(connUser); }

bool Sending() { return TheSender().busy(); }

bool DrainAndWait(const QString& connUser) {
  const int queued = PendingCount(connUser);
  if (queued == 0) return true;
  SendQueued(connUser);
  // Each request ends by its own time-out; this limit only guards against
  // a round that goes on and on (a queue refilled while it runs).
  const int limitMs = (queued + 2) * (ConnectMs() + TotalMs());
  WaitUntil([] { return !Sending(); }, limitMs);
  // Another account's uploads stay queued and are tried again, but they
  // are not this learner's records: the sync need not wait for them.
  return PendingCountFor(connUser, gsPno) == 0;
}

void FinishBeforeExit(int maxMs) { TheSender().finishBeforeExit(maxMs); }

}  // namespace uploadqueue
