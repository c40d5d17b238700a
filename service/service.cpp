/*
 * Runs a loopback HTTP server whose pages are plain handler functions registered by lower-cased
 * name. start() installs one cpp-httplib handler for GET, POST and PUT. For each request it builds
 * a Request, logs it, applies any fault set for the page, then finds a handler and encodes its
 * Reply, by default as Big5. The page, mount, fault and log tables are shared between the server
 * thread and callers such as tests, so they are guarded by mutex_; the database has its own
 * recursive dbMutex_.
 */
#include "service/service.h"

#include "service/feedback.h"

#include "platform/big5.h"

#include <QDir>
#include <algorithm>
#include <chrono>
#include <httplib.h>
#include <thread>

namespace service {

// Returns the first match, and body fields come before query fields, so a body value wins over a
// query value of the same name; a missing name gives a null QString.
QString Request::value(const QString& name) const {
  for (const auto& f : fields)
    if (f.first == name) return f.second;
  return QString();
}

bool Request::has(const QString& name) const {
  for (const auto& f : fields)
    if (f.first == name) return true;
  return false;
}

// Matching ignores case and surrounding spaces; any unknown word, including an empty one, gives
// None.
FaultMode ParseFaultMode(const QString& word) {
  const QString w = word.trimmed().toLower();
  if (w == "noanswer" || w == "silent") return FaultMode::NoAnswer;
  if (w == "slow") return FaultMode::Slow;
  if (w == "drop" || w == "reset") return FaultMode::Drop;
  if (w == "error") return FaultMode::Error;
  if (w == "malformed") return FaultMode::Malformed;
  if (w == "busy") return FaultMode::Busy;
  return FaultMode::None;
}

QList<QPair<QString, QString>> Service::ParseForm(const QByteArray& body) {
  QList<QPair<QString, QString>> out;
  // Collects raw bytes first and converts from Big5 only at the end, so a character written as
  // several %XX escapes is joined back together. A '%' not followed by two hex digits, as in
  // "%zz", is kept literally.
  auto decode = [](const QByteArray& in) {
    QByteArray bytes;
    bytes.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
      const char c = in.at(i);
      if (c == '+') {
        bytes.append(' ');
      } else if (c == '%' && i + 2 < in.size()) {
        bool ok = false;
        const int v = in.mid(i + 1, 2).toInt(&ok, 16);
        if (ok) {
          bytes.append(static_cast<char>(v));
          i += 2;
        } else {
          bytes.append(c);
        }
      } else {
        bytes.append(c);
      }
    }
    return FromBig5(bytes);
  };
  if (body.isEmpty()) return out;
  // Empty parts, as in "a=1&&b=2", are skipped. A part with no '=' gives an empty value. Only the
  // first '=' splits, so "a=b=c" gives the value "b=c".
  for (const QByteArray& part : body.split('&')) {
    if (part.isEmpty()) continue;
    const qsizetype eq = part.indexOf('=');
    if (eq < 0)
      out.append({decode(part), QString()});
    else
      out.append({decode(part.left(eq)), decode(part.mid(eq + 1))});
  }
  return out;
}

// Each Register call adds its pages and creates its own tables, so the service can answer as soon
// as start() is called.
Service::Service(const QString& dataDir) : dataDir_(dataDir) {
  QDir().mkpath(dataDir_);
  db_ = Database::Create(dataDir_ + "/service.db");
  db_->execScript(QStringLiteral(
      "PRAGMA journal_mode=WAL;"
      "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY COLLATE NOCASE, value TEXT);"));
  RegisterBasicPages(*this);
  RegisterCoursePages(*this);
  RegisterSyncPages(*this);
  RegisterEnginePages(*this);
  RegisterDownloadPages(*this);
  RegisterUpdaterPages(*this);
  RegisterAccountPages(*this);
  RegisterFeedbackPages(*this);
}

Service::~Service() { stop(); }

QString Service::baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/").arg(port_); }

// Stored lower-cased, because the request handler lower-cases the path before lookup. Adding a
// page a second time replaces its handler.
void Service::addPage(const QString& page, Handler handler) {
  std::lock_guard<std::mutex> lock(mutex_);
  pages_[page.toLower()] = std::move(handler);
}

void Service::addMount(const QString& prefix) {
  std::lock_guard<std::mutex> lock(mutex_);
  mounts_.append(prefix.toLower());
  // Longest first, so "school/serverside/" wins over "school/".
  std::sort(mounts_.begin(), mounts_.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
}

void Service::setFault(const QString& page, Fault fault) {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_[page.toLower()] = fault;
}

void Service::clearFaults() {
  std::lock_guard<std::mutex> lock(mutex_);
  faults_.clear();
}

// A page's own fault beats the "*" fault; with neither, the default Fault (None) applies.
Fault Service::faultFor(const QString& page) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = faults_.find(page.toLower());
  if (it != faults_.end()) return it.value();
  return faults_.value(QStringLiteral("*"));
}

QList<Request> Service::log() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

void Service::clearLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.clear();
}

// The key is compared without case through the column's COLLATE NOCASE.
QString Service::setting(const QString& key) const {
  std::lock_guard<std::recursive_mutex> lock(dbMutex_);
  Recordset rs = Recordset::Query(*db_, QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
  return rs.Field(QStringLiteral("value"));
}

// Upsert on the NOCASE primary key, so a key differing only in case overwrites the same row.
void Service::setSetting(const QString& key, const QString& value) {
  std::lock_guard<std::recursive_mutex> lock(dbMutex_);
  db_->exec(QStringLiteral("INSERT INTO settings(key, value) VALUES(?, ?) "
                           "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
            {key, value});
}

int Service::start(int port) {
  server_ = std::make_unique<httplib::Server>();
  auto handle = [this](const httplib::Request& hreq, httplib::Response& hres) {
    Request req;
    QString path = QString::fromStdString(hreq.path);
    while (path.startsWith('/')) path.remove(0, 1);
    req.page = path;
    req.method = QString::fromStdString(hreq.method);
    req.rawBody = QByteArray::fromStdString(hreq.body);
    req.fields = ParseForm(req.rawBody);
    // Query fields follow the body fields (the progress page sends only a query).
    {
      const std::string target = hreq.target;
      const auto q = target.find('?');
      if (q != std::string::npos) req.fields += ParseForm(QByteArray::fromStdString(target.substr(q + 1)));
    }
    // Control pages for tests and the demo are neither logged nor faulted.
    const bool control = req.page.startsWith(QLatin1String("_admin/"));
    // The request is logged before any fault runs, so failed requests still show in the log.
    if (!control) {
      std::lock_guard<std::mutex> lock(mutex_);
      log_.append(req);
    }
    const Fault fault = control ? Fault{} : faultFor(req.page);
    switch (fault.mode) {
      case FaultMode::NoAnswer:
        // Holds this server thread for delayMs, or 60 s when delayMs is 0, before answering 504.
        std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs > 0 ? fault.delayMs : 60000));
        hres.status = 504;
        return;
      case FaultMode::Slow:
        std::this_thread::sleep_for(std::chrono::milliseconds(fault.delayMs));
        break;
      case FaultMode::Drop:
        // Announces 1000 bytes but the provider fails at once, so the connection ends with the
        // body missing.
        hres.set_content_provider(
            1000, "text/html", [](size_t, size_t, httplib::DataSink&) { return false; });
        return;
      case FaultMode::Error:
        hres.status = 500;
        hres.set_content("<html><body>500 Internal Server Error</body></html>", "text/html");
        return;
      case FaultMode::Malformed:
        break;  // the page runs; its reply is garbled below
      case FaultMode::Busy:
        // Answers ERR_BUSY with status 200 without running the page.
        hres.set_content(ToBig5(QStringLiteral("ERR_BUSY")).toStdString(), "text/html; charset=big5");
        return;
      case FaultMode::None:
        break;
    }
    Handler h;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // An exact page first, then a folder's catch-all ("folder/*"); a
      // mounted folder answers with the root's pages.
      const auto find = [this](const QString& page) {
        Handler found = pages_.value(page);
        const qsizetype slash = page.lastIndexOf('/');
        if (!found && slash > 0) found = pages_.value(page.left(slash) + "/*");
        return found;
      };
      const QString page = req.page.toLower();
      h = find(page);
      // mounts_ is sorted longest first, so "school/serverside/p.asp" falls back to "p.asp" with
      // "school/serverside/" stripped, before the shorter "school/" is tried.
      for (qsizetype i = 0; !h && i < mounts_.size(); ++i)
        if (page.startsWith(mounts_.at(i))) h = find(page.mid(mounts_.at(i).size()));
    }
    if (!h) {
      hres.status = 404;
      hres.set_content("<html><body>404 Not Found</body></html>", "text/html");
      return;
    }
    // Runs after mutex_ is released, so a handler can call addPage, setFault or log without
    // deadlocking on the non-recursive mutex.
    Reply r = h(req);
    if (fault.mode == FaultMode::Malformed) {
      // What the page did stands, as on a server whose reply was mangled.
      hres.set_content("<html><body>#!garbled reply</body></html>", "text/html");
      return;
    }
    if (r.respond) {
      r.respond(hres);
      return;
    }
    hres.status = r.status;
    // raw is sent unchanged when set; otherwise text is converted to Big5.
    const QByteArray bytes = r.raw.isEmpty() ? ToBig5(r.text) : r.raw;
    hres.set_content(bytes.toStdString(), r.contentType.toStdString());
  };
  server_->Get(R"(/.*)", handle);
  server_->Post(R"(/.*)", handle);
  server_->Put(R"(/.*)", handle);
  // A limit of one request per connection, so each request arrives on a new connection.
  server_->set_keep_alive_max_count(1);
  if (port == 0) {
    // bind_to_any_port returns the chosen port, or a negative value on failure, which the check
    // below turns into -1.
    port_ = server_->bind_to_any_port("127.0.0.1");
  } else {
    port_ = server_->bind_to_port("127.0.0.1", port) ? port : -1;
  }
  if (port_ <= 0) {
    port_ = -1;
    return -1;
  }
  thread_ = std::make_unique<std::thread>([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  return port_;
}

// Can be called again: after join both pointers are reset, and the destructor calls it too.
void Service::stop() {
  if (server_) server_->stop();
  if (thread_ && thread_->joinable()) thread_->join();
  thread_.reset();
  server_.reset();
}

}  // namespace service
