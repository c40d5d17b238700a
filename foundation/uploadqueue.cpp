#include "foundation/uploadqueue.h"

#include "foundation/accountrefusal.h"
#include "foundation/globals.h"
#include "foundation/requests.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/pump.h"
#include "platform/trace.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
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

std::function<void(RoundStep, qint64)>& StepHook() {
  static std::function<void(RoundStep, qint64)> hook;
  return hook;
}

void Step(RoundStep step, qint64 seq) {
  if (const auto& hook = StepHook()) hook(step, seq);
}

// The worker's own connection to the queue. A delivered row is removed at
// once, one small commit per upload, so that a kill sends at most the one
// upload under way twice. Those commits skip the sync to disk, which would
// cost several times the upload itself: a process that is killed loses
// nothing it has written (the system has it). Only a power failure during
// a round could undo removals (and send those uploads twice), so the round
// syncs the file once at its end (SyncToDisk). The recording's commits
// keep the full sync.
std::unique_ptr<Database> OpenForRemoval(const QString& queuePath) {
  std::unique_ptr<Database> db = Database::Open(queuePath);
  if (db && !db->exec(QStringLiteral("PRAGMA synchronous = OFF"))) db.reset();
  return db;
}

void SyncToDisk(const QString& path) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// One round as the window thread prepares it: the queue read once, each
// upload's request made, then handed to the worker.
struct Round {
  quint64 id = 0;
  QString queuePath;
  HttpRequest online;
  struct Item {
    qint64 seq = 0;  // the upload's place, or the queued request's id
    QString pno, courseId, qcode;
    HttpRequest request;
    bool queuedRequest = false;  // a QueuedRequest, not an upload
  };
  QList<Item> uploads;
  QString learner;  // the learner's account number when the round began
};

// What the worker and the window thread share about a round.
struct RoundState {
  std::mutex m;
  std::condition_variable cv;
  bool done = false;
  std::atomic<bool> stop{false};
  // Written by the worker, read once done.
  QStringList trace;
  QList<qint64> tried;    // every row sent in this round
  QList<qint64> refused;  // of those, the ones the server will not take as they stand
  QList<qint64> triedRequests, refusedRequests;  // the same for queued requests
  bool learnerRefused = false;  // the server refused the learner's own account
};

// A queued request as the rounds read it.
struct PendingRequest {
  qint64 id = 0;
  QString pno, courseId, page;
  QByteArray body;
  qint64 after = 0;  // the last upload queued before it
};

// Whether the queue database at path has the table of queued requests
// (a queue made by an earlier version has not); nullopt when that cannot
// be read.
std::optional<bool> HasRequestTable(const QString& path) {
  Recordset rs = Recordset::Open(
      path, QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = 'queuedrequests'"));
  if (!rs.ok() || rs.EOF_()) return std::nullopt;
  return rs.Field(0).toInt() > 0;
}

// The queued requests, oldest first; empty when there are none or they
// cannot be read.
QList<PendingRequest> PendingRequests() {
  QList<PendingRequest> out;
  const QString path = QueuePath();
  const QFileInfo file(path);
  if (path.isEmpty() || !file.isFile() || file.size() == 0 || HasRequestTable(path) != true) return out;
  Recordset rs = Recordset::Open(
      path, QStringLiteral("select id, pno, courseId, page, body, afterseq from queuedrequests order by id"));
  static const QRegularExpression pageName(QStringLiteral("^[A-Za-z0-9_]+\\.asp$"));
  for (; rs.ok() && !rs.EOF_(); rs.MoveNext()) {
    PendingRequest r;
    r.id = rs.Field(0).toLongLong();
    r.pno = rs.Field(1);
    r.courseId = rs.Field(2);
    r.page = rs.Field(3);
    r.body = rs.Field(4).toLatin1();
    r.after = rs.Field(5).toLongLong();
    // Only a page of the main server, whatever the file says.
    if (pageName.match(r.page).hasMatch()) out << r;
  }
  return out;
}

HttpRequest QueuedRequestHttp(const QString& base, const PendingRequest& r) {
  HttpRequest req;
  req.url = base + r.page;
  req.body = r.body;
  req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  req.connectTimeoutMs = ConnectMs();
  req.totalTimeoutMs = TotalMs();
  return req;
}

// Puts each queued request among a round's uploads: after every upload of
// its account and course queued before it, before every one queued after
// it, and after the requests queued before it.
void PlaceRequests(QList<Round::Item>* items, const QList<PendingRequest>& requests, const QString& base) {
  for (const PendingRequest& r : requests) {
    qsizetype at = items->size();
    for (qsizetype i = 0; i < items->size(); ++i) {
      const Round::Item& it = items->at(i);
      if (!it.queuedRequest && it.seq > r.after && it.pno.compare(r.pno, Qt::CaseInsensitive) == 0 &&
          it.courseId.compare(r.courseId, Qt::CaseInsensitive) == 0) {
        at = i;
        break;
      }
    }
    Round::Item item;
    item.seq = r.id;
    item.pno = r.pno;
    item.courseId = r.courseId;
    item.qcode = r.page;
    item.request = QueuedRequestHttp(base, r);
    item.queuedRequest = true;
    items->insert(at, item);
  }
}

QString WhyNotDelivered(const HttpResponse& res) {
  if (!res.ok) return res.error;
  if (res.status < 200 || res.status > 299) return QStringLiteral("HTTP %1").arg(res.status);
  return Bytes2Bstr(res.body).trimmed().left(40);
}

// The worker: the connection check, then every upload over one kept-alive
// connection. A refused row is passed by; the round stops when nothing
// gets through (or stop is asked).
void RunRound(const Round& round, RoundState& state) {
  QStringList trace;
  QList<qint64> tried, refused, triedRequests, refusedRequests;
  bool learnerRefused = false;
  CurlSession session;
  const std::shared_ptr<IHttp> client = HttpOr(session);
  IHttp& http = *client;
  std::unique_ptr<Database> db;
  if (!Online(http.send(round.online))) {
    trace << QStringLiteral("upload kept: server not online");
  } else if (!(db = OpenForRemoval(round.queuePath))) {
    trace << QStringLiteral("upload kept: queue cannot be opened");
  } else {
    QStringList refusedAccounts;
    int delivered = 0;
    qint64 lastDelivered = 0;
    for (const Round::Item& item : round.uploads) {
      if (state.stop) break;
      if (refusedAccounts.contains(item.pno, Qt::CaseInsensitive)) continue;
      if (item.queuedRequest) {
        // Sent in its place among the uploads, judged as they are.
        const HttpResponse res = http.send(item.request);
        triedRequests << item.seq;
        const UploadReply reply = JudgeUploadReply(res);
        const QString what = QStringLiteral("%1 (%2 %3): %4")
                                 .arg(item.seq)
                                 .arg(item.courseId, item.qcode,
                                      reply == UploadReply::Delivered ? QStringLiteral("done") : WhyNotDelivered(res));
        if (reply == UploadReply::Delivered) {
          if (!db->exec(QStringLiteral("delete from queuedrequests where id = ?"), {item.seq})) {
            trace << QStringLiteral("server request done but not removed ") + what;
            break;
          }
          trace << QStringLiteral("server request sent ") + what;
          continue;
        }
        if (reply == UploadReply::ServerAway) {
          trace << QStringLiteral("server request kept ") + what;
          break;
        }
        if (reply == UploadReply::AccountRefused) {
          trace << QStringLiteral("server request kept, account refused ") + what;
          refusedAccounts << item.pno;
          continue;
        }
        trace << QStringLiteral("server request refused ") + what;
        refusedRequests << item.seq;
        continue;
      }
      Step(RoundStep::Sending, item.seq);
      const HttpResponse res = http.send(item.request);
      Step(RoundStep::Replied, item.seq);
      tried << item.seq;
      const UploadReply reply = JudgeUploadReply(res);
      if (reply == UploadReply::Delivered) {
        if (!db->exec(QStringLiteral("delete from uploadqueue where seq = ?"), {item.seq})) {
          // Sent, but still listed: stop rather than send more at once.
          trace << QStringLiteral("upload delivered %1 but not removed: %2").arg(item.seq).arg(db->lastError());
          break;
        }
        Step(RoundStep::Removed, item.seq);
        ++delivered;
        lastDelivered = item.seq;
        continue;
      }
      const QString what = QStringLiteral("%1 (%2 %3): %4").arg(item.seq).arg(item.courseId, item.qcode,
                                                                             WhyNotDelivered(res));
      if (reply == UploadReply::ServerAway) {
        trace << QStringLiteral("upload kept ") + what;
        break;
      }
      if (reply == UploadReply::AccountRefused) {
        trace << QStringLiteral("upload kept, account refused ") + what;
        refusedAccounts << item.pno;
        learnerRefused = learnerRefused || item.pno.compare(round.learner, Qt::CaseInsensitive) == 0;
        continue;
      }
      trace << QStringLiteral("upload refused ") + what;
      refused << item.seq;
    }
    if (delivered > 0) {
      SyncToDisk(round.queuePath);
      trace << QStringLiteral("upload delivered %1, up to %2").arg(delivered).arg(lastDelivered);
    }
  }
  {
    std::lock_guard<std::mutex> lock(state.m);
    state.trace = trace;
    state.tried = tried;
    state.refused = refused;
    state.triedRequests = triedRequests;
    state.refusedRequests = refusedRequests;
    state.learnerRefused = learnerRefused;
    state.done = true;
  }
  state.cv.notify_all();
}

// Why this copy sends no round; empty when it may.
QString& HeldBecause() {
  static QString why;
  return why;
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
    exiting_ = true;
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

  // Rows the server refused as they stand when last tried; a row tried
  // since with another outcome is no longer among them.
  const QSet<qint64>& refused() const { return refused_; }
  const QSet<qint64>& refusedRequests() const { return refusedRequests_; }
  // A fresh queue numbers its rows anew.
  void forgetRefused() {
    refused_.clear();
    refusedRequests_.clear();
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
      for (qint64 seq : std::as_const(st->tried)) refused_.remove(seq);
      for (qint64 seq : std::as_const(st->refused)) refused_.insert(seq);
      for (qint64 id : std::as_const(st->triedRequests)) refusedRequests_.remove(id);
      for (qint64 id : std::as_const(st->refusedRequests)) refusedRequests_.insert(id);
    }
    if (st->learnerRefused && !exiting_) NoteAccountRefused(roundPno_, roundPassword_);
    state_.reset();
    running_ = false;
    if (due_) {
      due_ = false;
      start();
    }
  }

 private:
  void start() {
    if (!HeldBecause().isEmpty()) return;
    auto round = std::make_shared<Round>();
    round->queuePath = QueuePath();
    const QList<Upload> rows = Pending();
    const QList<PendingRequest> requests = PendingRequests();
    if (rows.isEmpty() && requests.isEmpty()) return;
    const QString base = gsMainServerURL;
    round->online = OnlineRequest(base);
    for (Upload u : rows) {
      // The learner's password as it is now: an upload queued before a
      // change of password would otherwise be refused for ever.
      if (u.pno.compare(gsPno, Qt::CaseInsensitive) == 0 && !gsPassword.isEmpty()) u.pass = gsPassword;
      round->uploads.append({u.seq, u.pno, u.courseId, u.qcode, UploadRequest(base, u)});
    }
    PlaceRequests(&round->uploads, requests, base);
    round->learner = roundPno_ = gsPno;
    roundPassword_ = gsPassword;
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
  QSet<qint64> refused_, refusedRequests_;
  bool running_ = false;
  bool due_ = false;
  quint64 roundId_ = 0;
  QString roundPno_, roundPassword_;  // the learner's account the round sent with
  bool exiting_ = false;
};

Sender& TheSender() {
  static QPointer<Sender> sender;
  if (!sender) sender = new Sender;
  return *sender;
}

const char* const kCreateTable =
    "create table if not exists uploadqueue (seq integer primary key autoincrement, pno text, pass text,"
    " courseId text, qcode text, flag text, errcode text, s text, queued text)";
const char* const kCreateRequestTable =
    "create table if not exists queuedrequests (id integer primary key autoincrement, pno text, courseId text,"
    " page text, body text, afterseq integer, queued text)";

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

UploadReply JudgeUploadReply(const HttpResponse& res) {
  if (!res.ok || res.status < 200 || res.status > 299) return UploadReply::ServerAway;
  const QString text = Bytes2Bstr(res.body).trimmed();
  if (!text.startsWith(QLatin1String("ERR"))) return UploadReply::Delivered;
  // The replies that say the server, or the account, is the trouble rather
  // than the row; every other refusal is the row's own.
  static const QList<QPair<QLatin1String, UploadReply>> kNotTheRow = {
      {QLatin1String("ERR_BUSY"), UploadReply::ServerAway},
      {QLatin1String("ERR_STORE"), UploadReply::ServerAway},
      {QLatin1String("ERR_PASS"), UploadReply::AccountRefused},
  };
  for (const auto& [code, reply] : kNotTheRow)
    if (text.startsWith(code)) return reply;
  return UploadReply::RowRefused;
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
  // Made new, or found as a file of the learner's own, and readable by its
  // owner only: the rows hold passwords.
  QString why;
  const int fd = OpenOwnFile(path, O_RDWR | O_CREAT, 0600, &why);
  if (fd < 0 || ::fchmod(fd, 0600) != 0) {
    if (fd >= 0) ::close(fd);
    if (error) *error = QStringLiteral("cannot make ") + (why.isEmpty() ? path : why);
    return false;
  }
  ::close(fd);
  std::shared_ptr<Database> db = Database::Shared(path, error);
  if (!db || !db->exec(QStringLiteral("BEGIN"), {}, error)) return false;
  // Both tables in one commit: a new queue waits for the disk once, not
  // twice.
  if (db->exec(QString::fromLatin1(kCreateTable), {}, error) &&
      db->exec(QString::fromLatin1(kCreateRequestTable), {}, error) && db->exec(QStringLiteral("COMMIT"), {}, error))
    return true;
  db->exec(QStringLiteral("ROLLBACK"));
  return false;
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

bool EnqueueRequest(Database& db, const QueuedRequest& r, QString* error) {
  return db.exec(QStringLiteral("insert into queue.queuedrequests (pno, courseId, page, body, afterseq, queued)"
                                " values (?, ?, ?, ?, (select coalesce(max(seq), 0) from queue.uploadqueue), ?)"),
                 {r.pno, r.courseId, r.page, QString::fromLatin1(BuildRequestBody(r.fields)), SqlDate(Now())}, error);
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

namespace {
// The seqs of the queued rows of account pno (all when empty) and course
// courseId (all when empty); nullopt when the queue may hold rows that
// cannot be read.
std::optional<QList<qint64>> QueuedSeqs(const QString& pno, const QString& courseId) {
  if (UnreadQueueKept()) return std::nullopt;
  const QString path = QueuePath();
  QFileInfo file(path);
  // No queue file yet, or one made but never written: nothing queued.
  if (path.isEmpty() || !file.exists()) return QList<qint64>();
  if (file.isFile() && !file.isSymLink() && file.size() == 0) return QList<qint64>();
  QString where = QStringLiteral(" where 1 = 1");
  SqlParams params;
  if (!pno.isEmpty()) {
    where += QStringLiteral(" and pno = ? collate nocase");
    params << pno;
  }
  if (!courseId.isEmpty()) {
    where += QStringLiteral(" and courseId = ? collate nocase");
    params << courseId;
  }
  Recordset rs = Recordset::Open(path, PendingSql(QStringLiteral("seq"), where), params);
  if (!rs.ok()) return std::nullopt;
  QList<qint64> out;
  for (; !rs.EOF_(); rs.MoveNext()) out << rs.Field(0).toLongLong();
  return out;
}

// The ids of the queued requests of account pno and course courseId (all
// when empty); nullopt when they cannot be read.
std::optional<QList<qint64>> QueuedRequestIds(const QString& pno, const QString& courseId) {
  const QString path = QueuePath();
  const QFileInfo file(path);
  if (path.isEmpty() || !file.exists()) return QList<qint64>();
  if (file.isFile() && !file.isSymLink() && file.size() == 0) return QList<qint64>();
  const std::optional<bool> table = HasRequestTable(path);
  if (!table) return std::nullopt;
  if (!*table) return QList<qint64>();
  Recordset rs = Recordset::Open(path,
                                 QStringLiteral("select id from queuedrequests where (? = '' or pno = ? collate nocase)"
                                                " and (? = '' or courseId = ? collate nocase)"),
                                 {pno, pno, courseId, courseId});
  if (!rs.ok()) return std::nullopt;
  QList<qint64> out;
  for (; !rs.EOF_(); rs.MoveNext()) out << rs.Field(0).toLongLong();
  return out;
}

// How many of the queue's uploads and requests of pno and courseId are
// left, less (when skipRefused) those the server refused as they stand;
// -1 when they cannot all be read.
int CountQueued(const QString& pno, const QString& courseId, bool skipRefused) {
  const auto seqs = QueuedSeqs(pno, courseId);
  const auto ids = seqs ? QueuedRequestIds(pno, courseId) : std::nullopt;
  if (!seqs || !ids) return -1;
  if (!skipRefused) return static_cast<int>(seqs->size() + ids->size());
  const QSet<qint64>& refused = TheSender().refused();
  const QSet<qint64>& refusedRequests = TheSender().refusedRequests();
  return static_cast<int>(std::count_if(seqs->begin(), seqs->end(), [&](qint64 s) { return !refused.contains(s); }) +
                          std::count_if(ids->begin(), ids->end(), [&](qint64 i) { return !refusedRequests.contains(i); }));
}
}  // namespace

int PendingCount() { return PendingCountFor(QString()); }

int PendingCountFor(const QString& pno, const QString& courseId) { return CountQueued(pno, courseId, false); }

int DeliverableCountFor(const QString& pno, const QString& courseId) { return CountQueued(pno, courseId, true); }

void SendQueued() { TheSender().send(); }

bool Sending() { return TheSender().busy(); }

void HoldSending(const QString& why) {
  HeldBecause() = why.isEmpty() ? QStringLiteral("held") : why;
}

bool DrainAndWait(const QString& courseId, const QString& pno) {
  const QString account = pno.isEmpty() ? gsPno : pno;
  if (PendingCountFor(account, courseId) == 0) return true;
  // A queue that cannot be read is not sent, and counts as holding uploads.
  const int queued = PendingCount();
  if (queued < 0) return false;
  SendQueued();
  // Each request ends by its own time-out; this limit only guards against
  // a round that goes on and on (a queue refilled while it runs).
  const int limitMs = (queued + 2) * (ConnectMs() + TotalMs());
  WaitUntil([] { return !Sending(); }, limitMs);
  // Another account's uploads, and rows the server refused as they stand,
  // stay queued and are tried again, but the sync need not wait for them.
  return DeliverableCountFor(account, courseId) == 0;
}

void FinishBeforeExit(int maxMs) { TheSender().finishBeforeExit(maxMs); }

void SetRoundStepHook(std::function<void(RoundStep, qint64)> hook) { StepHook() = std::move(hook); }

void ForgetRefused() { TheSender().forgetRefused(); }

}  // namespace uploadqueue
