// The stand-in service's transport: form parsing, Big5, the request log
// and the fault switches, seen through the program's own HTTP client.
#include "foundation/requests.h"
#include "platform/big5.h"
#include "platform/http.h"
#include "tests/support/testenv.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

namespace {
// Sends a POST through the program's own CurlHttp client with a single Content-Type header and a
// total time-out that defaults to 5000 ms. The tests read ok as "an HTTP answer arrived", so a 500
// reply still counts as ok.
HttpResponse Post(const QString& url, const QByteArray& body, const QByteArray& contentType, int totalMs = 5000) {
  HttpRequest req;
  req.url = url;
  req.body = body;
  req.headers = {{"Content-Type", contentType}};
  req.totalTimeoutMs = totalMs;
  return CurlHttp().send(req);
}
}  // namespace

TEST(StandInService, ParsesFormsWhateverTheContentTypeAndAnswersInBig5) {
  testenv::LocalService svc;
  // The echo page joins each parsed field as name=value, separated by "|". The reply therefore
  // shows both the field order and the decoded values the service saw.
  svc->addPage("echo.asp", [](const service::Request& r) {
    QStringList parts;
    for (const auto& f : r.fields) parts << f.first + "=" + f.second;
    return service::Reply::Text(parts.join("|"));
  });
  // Percent-encodes the Chinese text and the reserved characters &, = and %. The whole of "我 &
  // 你=100%" comes back as the single value of s only if the body is split on & and = before the
  // values are decoded.
  const QByteArray encoded = "key=quillmarigold&s=" + FormEncode(QStringLiteral("我 & 你=100%"));
  // Carries Big5 bytes without escaping. Both bodies go out under a form type and under an XML
  // type with a Big5 charset. The expected echo is the same in every case, so the content type
  // does not change how fields are parsed.
  const QByteArray raw = "key=quillmarigold&s=" + ToBig5(QStringLiteral("英文"));
  for (const QByteArray& type : {QByteArray("application/x-www-form-urlencoded"), QByteArray("text/xml; charset=big5")}) {
    HttpResponse r = Post(svc.baseUrl() + "echo.asp", encoded, type);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(FromBig5(r.body), QStringLiteral("key=quillmarigold|s=我 & 你=100%"));
    r = Post(svc.baseUrl() + "echo.asp", raw, type);
    EXPECT_EQ(FromBig5(r.body), QStringLiteral("key=quillmarigold|s=英文"));
  }
  // Two bodies sent under two content types give four logged requests. The first entry is the
  // first encoded post, so its second field holds the decoded value.
  const auto log = svc->log();
  ASSERT_EQ(log.size(), 4);
  EXPECT_EQ(log.first().page, "echo.asp");
  EXPECT_EQ(log.first().fields.at(0).first, "key");
  EXPECT_EQ(log.first().fields.at(1).second, QStringLiteral("我 & 你=100%"));
}

TEST(StandInService, FaultSwitches) {
  testenv::LocalService svc;
  const QString url = svc.baseUrl() + "p_getconn.asp";

  // Error mode answers with HTTP 500, so the transport still reports ok. Drop, set next, ends the
  // connection without an answer, so ok is false.
  svc->setFault("p_getconn.asp", {service::FaultMode::Error, 0});
  HttpResponse r = Post(url, "key=quillmarigold", "text/xml");
  EXPECT_TRUE(r.ok);
  EXPECT_EQ(r.status, 500);

  svc->setFault("p_getconn.asp", {service::FaultMode::Drop, 0});
  EXPECT_FALSE(Post(url, "key=quillmarigold", "text/xml").ok);

  // "*" puts NoAnswer with a 3000 ms hold on every page. The 500 ms total passed to Post must end
  // the call well under 2500 ms.
  svc->setFault("*", {service::FaultMode::NoAnswer, 3000});
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(Post(svc.baseUrl() + "p_getversion.asp", "key=quillmarigold&type=lxr", "text/xml", 500).ok);
  EXPECT_LT(t.elapsed(), 2500);  // the client's own time-out ended the wait

  // Clearing first stops the wildcard NoAnswer from holding this request. Slow with 300 delays the
  // answer by at least 300 ms but still returns the normal ONLINE reply.
  svc->clearFaults();
  svc->setFault("p_getconn.asp", {service::FaultMode::Slow, 300});
  t.restart();
  r = Post(url, "key=quillmarigold", "text/xml");
  EXPECT_GE(t.elapsed(), 300);
  EXPECT_TRUE(FromBig5(r.body).startsWith("ONLINE "));

  svc->clearFaults();
  EXPECT_TRUE(Post(url, "key=quillmarigold", "text/xml").ok);
}

TEST(StandInService, VersionAndControlPages) {
  testenv::LocalService svc;
  // The control page stores version.lxr and echoes the value. p_getversion.asp with type lxr then
  // returns it, and an unknown type gets a reply starting with ERR_.
  HttpResponse r = Post(svc.baseUrl() + "_admin/setting", "key=version.lxr&value=3.2.15", "text/plain");
  EXPECT_EQ(FromBig5(r.body), "3.2.15");
  r = Post(svc.baseUrl() + "p_getversion.asp", "key=quillmarigold&type=lxr", "text/xml");
  EXPECT_EQ(FromBig5(r.body), "3.2.15");
  r = Post(svc.baseUrl() + "p_getversion.asp", "key=quillmarigold&type=nosuchproduct", "text/xml");
  EXPECT_TRUE(FromBig5(r.body).startsWith("ERR_"));
  // Sets a fault by page and mode name, like setFault does. Its own reply is not checked, only the
  // 500 it causes.
  Post(svc.baseUrl() + "_admin/fault", "page=p_getconn.asp&mode=error", "text/plain");
  EXPECT_EQ(Post(svc.baseUrl() + "p_getconn.asp", "key=quillmarigold", "text/xml").status, 500);
  // Control pages are not part of the request log.
  for (const auto& q : svc->log()) EXPECT_FALSE(q.page.startsWith("_admin/"));
}

// Fetched with GET and no body.
TEST(StandInService, ManualPageForTheEmptyMainWindow) {
  testenv::LocalService svc;
  HttpRequest req;
  req.method = "GET";
  req.url = svc.baseUrl() + "web/_manuals/lxr";
  const HttpResponse r = CurlHttp().send(req);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.status, 200);
  const QString page = FromBig5(r.body);
  EXPECT_TRUE(page.contains(QStringLiteral("使用說明")));
  // Shown with a course open too, and after a start course that could not
  // be opened: it points to the course list and claims no course state.
  EXPECT_TRUE(page.contains(QStringLiteral("「載入課程」")));
  EXPECT_FALSE(page.contains(QStringLiteral("沒有載入")));
}
