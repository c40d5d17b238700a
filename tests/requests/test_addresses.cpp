// Server addresses are checked before use, and HTTP reaches only http and
// https: for requests, redirects and proxies.
#include "foundation/appforms.h"
#include "foundation/globals.h"
#include "foundation/newscheck.h"
#include "foundation/requests.h"
#include "platform/big5.h"
#include "platform/http.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>
#include <QElapsedTimer>
#include <httplib.h>
#include <chrono>
#include <thread>

namespace {

// An IHttp that answers every request with status 200 and the current text encoded as Big5; tests
// change text between calls.
class FixedReply : public IHttp {
 public:
  QString text;
  HttpResponse send(const HttpRequest&) override {
    HttpResponse res;
    res.ok = true;
    res.status = 200;
    res.body = ToBig5(text);
    return res;
  }
};

// A loopback HTTP server on its own thread for the real client.
class Server {
 public:
  httplib::Server http;
  int port = 0;
  // Binds a free loopback port first so url() knows it, then waits until the server runs so the
  // first request cannot race its start.
  void start() {
    port = http.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { http.listen_after_bind(); });
    while (!http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // stop() must come before join(), since listen_after_bind blocks the thread until the server
  // stops.
  ~Server() {
    http.stop();
    if (thread_.joinable()) thread_.join();
  }
  QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path); }

 private:
  std::thread thread_;
};

// A GET through the real curl client with short timeouts, so a failing case ends within seconds.
HttpResponse Get(const QString& url) {
  HttpRequest r;
  r.method = "GET";
  r.url = url;
  r.connectTimeoutMs = 3000;
  r.totalTimeoutMs = 5000;
  return CurlHttp().send(r);
}

}  // namespace

// The scheme is matched in any case and surrounding spaces are accepted, but a host is required.
// Only http and https count.
TEST(Addresses, OnlyWebAddressesCount) {
  struct {
    const char* text;
    bool web;
  } cases[] = {
      {"http://host/x", true},         {"HTTPS://host/x?a=1", true}, {" http://127.0.0.1:8080/ ", true},
      {"file:///etc/passwd", false},   {"javascript:alert(1)", false}, {"ftp://host/x", false},
      {"//host/x", false},             {"http:///x", false},          {"host/x", false},
      {"", false},                     {"data:text/html,x", false},   {"cmd:errcode:1", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsWebAddress(c.text), c.web) << c.text;
}

TEST(Addresses, NewsAndEngineAddressesThatAreNotWebAreNoAddress) {
  testenv::WorkRoot root;
  auto client = std::make_shared<FixedReply>();
  FixedReply& http = *client;
  // Installs the fixed reply as the client for news and engine lookups; reset to null at the end.
  SetHttp(client);
  QStringList shown;
  auto saved = RegisteredForms().showNews;
  // Records each address that would be shown instead of opening a window.
  RegisteredForms().showNews = [&](const QString& url) { shown << url; };
  struct {
    const char* reply;
    const char* address;  // "" when no address
  } cases[] = {
      {"OK_file:///etc/passwd", ""},
      {"OK_javascript:alert(document.cookie)", ""},
      {"OK_ftp://host/x", ""},
      {"OK_http://host/x", "http://host/x"},
      {"OK_https://host/news.asp?id=2", "https://host/news.asp?id=2"},
  };
  for (const auto& c : cases) {
    http.text = c.reply;
    shown.clear();
    CheckPublisherNews();
    EXPECT_EQ(shown, *c.address ? QStringList{c.address} : QStringList{}) << c.reply;
    // The engine address follows the same rule, giving an empty string when the reply's address is
    // rejected.
    EXPECT_EQ(GetWebEngineUrl("http://loc.test/"), QString(c.address)) << c.reply;
  }
  RegisteredForms().showNews = saved;
  SetHttp(nullptr);
}

TEST(Addresses, RedirectsAreFollowedFiveTimesOverTheWebOnly) {
  Server s;
  // /hop/n redirects to /hop/n−1 until 0, so /hop/n needs n redirects to reach "end".
  s.http.Get(R"(/hop/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
    const int n = std::stoi(req.matches[1]);
    if (n == 0) return res.set_content("end", "text/plain");
    res.set_redirect("/hop/" + std::to_string(n - 1));
  });
  s.http.Get("/tofile", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/hostname"); });
  s.http.Get("/toftp", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("ftp://127.0.0.1/x"); });
  s.start();

  HttpResponse r = Get(s.url("/hop/5"));
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.body, "end");
  EXPECT_FALSE(Get(s.url("/hop/6")).ok) << "a sixth redirect";
  for (const char* path : {"/tofile", "/toftp"}) {
    r = Get(s.url(path));
    // A redirect to a file or ftp address never ends in a successful 200.
    EXPECT_FALSE(r.ok && r.status == 200) << path;
  }
  // A non-web address fails outright, without following anything.
  EXPECT_FALSE(Get("file:///etc/hostname").ok);
  EXPECT_FALSE(Get("ftp://127.0.0.1:1/x").ok);
}

TEST(Addresses, ProxyVariablesAreHonouredButNotForLoopback) {
  Server proxy;
  // The proxy echoes the request target, which through a proxy is the absolute address.
  proxy.http.Get(".*", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content("proxied " + req.target, "text/plain");
  });
  proxy.start();
  Server direct;
  direct.http.Get("/x", [](const httplib::Request&, httplib::Response& res) { res.set_content("direct", "text/plain"); });
  direct.start();

  const QByteArray savedProxy = qgetenv("http_proxy"), savedNo = qgetenv("no_proxy");
  qputenv("http_proxy", proxy.url("").toLatin1());
  qunsetenv("no_proxy");
  const HttpResponse viaProxy = Get("http://far.example/x");
  EXPECT_EQ(viaProxy.body, "proxied http://far.example/x");
  // Loopback addresses go direct even with http_proxy set and no_proxy unset.
  EXPECT_EQ(Get(direct.url("/x")).body, "direct");
  qputenv("no_proxy", "far.example");
  // With the host named in no_proxy, the request no longer goes through the proxy.
  EXPECT_FALSE(Get("http://far.example/x").body.startsWith("proxied"));
  // A null value means the variable was unset before the test, so it is removed again instead of
  // being set empty.
  auto restore = [](const char* name, const QByteArray& value) {
    if (value.isNull())
      qunsetenv(name);
    else
      qputenv(name, value);
  };
  restore("http_proxy", savedProxy);
  restore("no_proxy", savedNo);
}

// A reply is held in memory, so a server that never stops sending (or
// announces more than a page can hold) ends the request instead of filling
// the memory; a reply within the bound comes whole.
TEST(Addresses, ARepliesLengthIsBounded) {
  Server server;
  const std::string chunk(64 * 1024, 'x');
  server.http.Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
    // Sends 64 KiB chunks without end.
    res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
      return sink.write(chunk.data(), chunk.size());
    });
  });
  server.http.Get("/announced", [&](const httplib::Request&, httplib::Response& res) {
    // Announces a 1 GiB length and sends 64 KiB chunks.
    res.set_content_provider(qint64(1) << 30, "text/plain", [&](size_t, size_t, httplib::DataSink& sink) {
      return sink.write(chunk.data(), chunk.size());
    });
  });
  server.http.Get("/fits", [&](const httplib::Request&, httplib::Response& res) { res.set_content(chunk, "text/plain"); });
  server.start();

  struct {
    const char* path;
    qint64 limit;
    bool whole;
  } cases[] = {
      {"/endless", qint64(1) << 20, false},
      {"/endless", HttpRequest().maxBodyBytes, false},
      {"/announced", HttpRequest().maxBodyBytes, false},
      {"/fits", qint64(chunk.size()), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    HttpRequest r;
    r.method = "GET";
    r.url = server.url(c.path);
    r.totalTimeoutMs = 20000;
    r.maxBodyBytes = c.limit;
    QElapsedTimer t;
    t.start();
    const HttpResponse res = CurlHttp().send(r);
    // Going over the limit fails with an empty body and the Other failure kind.
    EXPECT_EQ(res.ok, c.whole) << res.error.toStdString();
    EXPECT_EQ(res.body.size(), c.whole ? qsizetype(chunk.size()) : 0);
    if (!c.whole) {
      EXPECT_EQ(res.failure, HttpResponse::Failure::Other);
      EXPECT_LT(t.elapsed(), 15000);  // ended by the bound, not by the time limit
    }
  }
}
