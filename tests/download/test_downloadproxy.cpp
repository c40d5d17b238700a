// Downloads follow the same proxy rule as page requests: the proxy
// variables apply, no_proxy and the loopback address bypass them. A small
// forwarding proxy on loopback stands between the program and the
// stand-in service; the package's host name resolves nowhere, so only a
// download that went through the proxy can arrive.
#include "platform/download.h"
#include "platform/http.h"
#include "tests/support/testenv.h"

#include <QFile>
#include <QMutex>
#include <QStringList>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <gtest/gtest.h>

namespace {

// Forwards each request it is sent to 127.0.0.1:targetPort, whatever host
// the request names, one connection at a time, and keeps the request
// lines it saw.
class LoopbackProxy {
 public:
  explicit LoopbackProxy(int targetPort) : target_(targetPort) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Zero-initialized, so sin_port is 0 and bind lets the system pick a free loopback port;
    // getsockname below reads that port back into port_, which the tests put in the proxy
    // variables.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(fd_, 8);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    // The thread starts only after fd_, port_ and target_ are set, since Run and Serve read them.
    thread_ = std::thread([this] { Run(); });
  }
  // Setting stop_ ends Run's loop within one 50 ms poll, and the thread is joined before the
  // listening socket is closed, so Run never polls a closed descriptor.
  ~LoopbackProxy() {
    stop_ = true;
    thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  // Returns a copy taken under the lock, because the proxy thread appends to seen_ while the test
  // reads it.
  QStringList requests() {
    QMutexLocker lock(&mutex_);
    return seen_;
  }

 private:
  // Connections are served one at a time on this thread, so a second client waits in the listen
  // backlog until the first one's relay has finished.
  void Run() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      const int client = accept(fd_, nullptr, nullptr);
      if (client < 0) continue;
      Serve(client);
      close(client);
    }
  }
  // Reads one byte at a time so it stops exactly at the blank line ending the head; if the peer
  // closes or fails first it returns false and Serve drops the connection unanswered.
  static bool ReadHead(int fd, QByteArray* head) {
    char c;
    while (!head->endsWith("\r\n\r\n")) {
      if (recv(fd, &c, 1, 0) != 1) return false;
      head->append(c);
    }
    return true;
  }
  void Serve(int client) {
    QByteArray head;
    if (!ReadHead(client, &head)) return;
    QList<QByteArray> lines = head.trimmed().split('\n');
    // The request line is recorded before it is rewritten, so tests see the absolute URL the
    // client sent when it used the proxy.
    const QByteArray requestLine = lines.takeFirst().trimmed();
    {
      QMutexLocker lock(&mutex_);
      seen_ << QString::fromLatin1(requestLine);
    }
    // "GET http://host:port/path HTTP/1.1" -> "GET /path HTTP/1.1"
    QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3) return;
    QByteArray target = parts[1];
    const int scheme = target.indexOf("://");
    if (scheme >= 0) {
      const int path = target.indexOf('/', scheme + 3);
      target = path < 0 ? QByteArray("/") : target.mid(path);
    }
    QByteArray out = parts[0] + ' ' + target + ' ' + parts[2] + "\r\n";
    for (const QByteArray& l : lines) {
      const QByteArray h = l.trimmed();
      // The client's connection headers are dropped and replaced by one "Connection: close", so
      // upstream ends its response by closing, which is what ends the relay loop below.
      if (h.toLower().startsWith("proxy-connection:") || h.toLower().startsWith("connection:")) continue;
      out += h + "\r\n";
    }
    out += "Connection: close\r\n\r\n";
    const int up = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Always the loopback port given at construction; the Host header is passed on unchanged,
    // whatever host it names.
    a.sin_port = htons(static_cast<uint16_t>(target_));
    if (connect(up, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        send(up, out.constData(), static_cast<size_t>(out.size()), MSG_NOSIGNAL) == out.size()) {
      char buf[16384];
      ssize_t n;
      while ((n = recv(up, buf, sizeof buf, 0)) > 0)
        if (send(client, buf, static_cast<size_t>(n), MSG_NOSIGNAL) != n) break;
    }
    close(up);
  }

  int fd_ = -1, port_ = 0, target_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  QMutex mutex_;
  QStringList seen_;
};

// Sets an environment variable for one scope.
struct EnvVar {
  // The destructor unsets the variable instead of restoring an earlier value, so one set before
  // the scope is gone after it.
  QByteArray name;
  EnvVar(const char* n, const QByteArray& value) : name(n) { qputenv(n, value); }
  ~EnvVar() { qunsetenv(name.constData()); }
};

TEST(DownloadProxy, DownloadsGoWherePageRequestsGo) {
  testenv::LocalService svc;
  QTemporaryDir packages, out;
  const QByteArray package(150 * 1024, 'p');
  testenv::WriteFile(packages.path() + "/X1.giz", package);
  svc->setSetting("download.dir", packages.path());
  LoopbackProxy proxy(svc->port());

  const QString viaName = QStringLiteral("http://lexorin-download.invalid:%1/lxr_download/X1.giz").arg(svc->port());
  const QString viaLoopback = svc.baseUrl() + "lxr_download/X1.giz";
  const struct {
    const char* name;
    const char* proxyVar;
    QByteArray noProxy;
    QString url;
    bool arrives;
    int proxied;
  } cases[] = {
      {"http_proxy carries the download", "http_proxy", "", viaName, true, 1},
      {"all_proxy carries it too", "all_proxy", "", viaName, true, 1},
      {"no_proxy names the host: not proxied, so not found", "http_proxy", "example.org,lexorin-download.invalid",
       viaName, false, 0},
      {"the loopback address bypasses the proxy", "http_proxy", "", viaLoopback, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken per case because seen_ accumulates across cases; only requests added after this count
    // belong to the current case.
    const int before = proxy.requests().size();
    EnvVar proxyVar(c.proxyVar, QByteArray("http://127.0.0.1:") + QByteArray::number(proxy.port()));
    // Both variables last one iteration; the cases without a no_proxy list set it to an empty
    // value.
    EnvVar noProxy("no_proxy", c.noProxy);
    const QString file = out.path() + "/X1.giz";
    // Removed first so a file left by an earlier case cannot satisfy the content check.
    QFile::remove(file);
    DownloadOptions options;
    // These bounds limit how long a case whose download cannot arrive may wait.
    options.connectTimeoutMs = 5000;
    options.stallSeconds = 10;
    const DownloadOutcome o = DownloadUrlToFile(c.url, file, {}, options);
    EXPECT_EQ(o.ok(), c.arrives) << o.text.toStdString();
    if (c.arrives) {
      EXPECT_EQ(testenv::ReadFile(file), package);
    }
    const QStringList seen = proxy.requests().mid(before);
    ASSERT_EQ(seen.size(), c.proxied) << seen.join(" | ").toStdString();
    if (c.proxied) {
      // An absolute URL in the request line shows the client addressed the proxy, not the server
      // directly.
      EXPECT_EQ(seen.first(), "GET " + c.url + " HTTP/1.1");
    }
  }

  // A page request under the same variables takes the same road.
  EnvVar proxyVar("http_proxy", QByteArray("http://127.0.0.1:") + QByteArray::number(proxy.port()));
  HttpRequest req;
  req.method = "GET";
  req.url = viaName;
  // The loop's variables are gone by now, so only http_proxy is set for this page request.
  const HttpResponse r = CurlHttp().send(req);
  EXPECT_TRUE(r.ok) << r.error.toStdString();
  EXPECT_EQ(r.body, package);
  EXPECT_EQ(proxy.requests().last(), "GET " + viaName + " HTTP/1.1");
}

}  // namespace
