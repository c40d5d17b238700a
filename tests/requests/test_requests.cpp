// The request convention, the server and engine checks, the locator loop
// and the news check.
#include "foundation/appforms.h"
#include "foundation/courserequests.h"
#include "foundation/globals.h"
#include "foundation/newscheck.h"
#include "foundation/requests.h"
#include "foundation/settings.h"
#include "platform/big5.h"
#include "platform/http.h"
#include "tests/support/testenv.h"

#include <QElapsedTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Answers by page name (the URL's last path part); records every request.
class FakeHttp : public IHttp {
 public:
  // The reply for each request; when unset, send answers an empty 200 reply, so a routine under
  // test still gets a well-formed body.
  std::function<HttpResponse(const HttpRequest&)> answer;
  // Every request in the order sent, recorded before answer runs, so an answer function that calls
  // count already includes the request it is answering.
  QList<HttpRequest> sent;
  HttpResponse send(const HttpRequest& r) override {
    sent.append(r);
    return answer ? answer(r) : Reply("");
  }
  // Builds a successful response whose body is the text encoded to Big5 by ToBig5, the encoding
  // the Bytes2Bstr test below decodes.
  static HttpResponse Reply(const QString& text, int status = 200) {
    HttpResponse res;
    res.ok = true;
    res.status = status;
    res.body = ToBig5(text);
    return res;
  }
  // A default-constructed response, which the tests use as a request that got no reply; the
  // routines turn it into kConnectFailed or false.
  static HttpResponse Fail() { return HttpResponse{}; }
  // Matches on the URL up to any '?', so a query-string request such as
  // p_all_getprogress.asp?key=... still counts under its page name.
  int count(const QString& page) const {
    int n = 0;
    for (const auto& r : sent)
      if (r.url.section('?', 0, 0).endsWith(page)) ++n;
    return n;
  }
};

// Installs the fake as the process-wide client for the scope's life and removes it at the end;
// client is declared before http, so the reference binds to an object that already exists.
struct HttpScope {
  std::shared_ptr<FakeHttp> client = std::make_shared<FakeHttp>();
  FakeHttp& http = *client;
  HttpScope() { SetHttp(client); }
  ~HttpScope() { SetHttp(nullptr); }
};

class RequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    gsMainServerURL = "http://main.test/";
    gsSoftCode = "lxr";
    gsPno = "p1";
    gsCourseId = "C1";
  }
  testenv::WorkRoot root;
  HttpScope scope;
  FakeHttp& http = scope.http;
};

TEST(Bytes2Bstr, DecodesBig5AndNeverReadsPastTheReply) {
  // 0x41 is 'A', and A4 40 is one two-byte Big5 character, the U+4E00 the expected value states.
  EXPECT_EQ(Bytes2Bstr(QByteArray("\x41\xA4\x40", 3)), QString("A") + QChar(0x4E00));
  // A lone lead byte at the end is dropped.
  EXPECT_EQ(Bytes2Bstr(QByteArray("OK\xA4", 3)), QString("OK"));
  EXPECT_EQ(Bytes2Bstr(QByteArray()), QString());
}

// Every page routine: its URL, its body exactly, and the headers.
TEST_F(RequestsTest, EachPageSendsItsFieldsInOrderPercentEncoded) {
  // Every call passes its online check (p_getconn.asp) where the routine makes one, so the page
  // request itself is the last one sent.
  http.answer = [](const HttpRequest& r) {
    if (r.url.endsWith("p_getconn.asp")) return FakeHttp::Reply("ONLINE 2026/12/12 10:00:00");
    return FakeHttp::Reply("OK");
  };
  const QString memo = QStringLiteral("30@2026/1/1@2026/1/31 a&b=c+d%e 計畫");
  struct Case {
    std::function<void()> call;
    QString page;
    QByteArray body;
  } cases[] = {
      {[] { GetLatestVersion("lxr"); }, "p_getversion.asp", "key=quillmarigold&type=lxr"},
      {[] { GetCourseInfo("C 1&x"); }, "p_getcourse.asp", "key=quillmarigold&courseId=C%201%26x"},
      {[] { GetCourseVersion("C1"); }, "p_all_getcoursever.asp", "key=quillmarigold&softcode=lxr&courseId=C1"},
      {[] { ResetProgressOnServer("error", "p&1", "C1"); },
       "p_all_proc_reset.asp",
       "key=quillmarigold&softcode=lxr&courseId=C1&tp=error&pno=p%261"},
      {[&] { SetMemoOnServer("PUT", memo, "p1", "C1"); },
       "p_all_setmemo.asp",
       "key=quillmarigold&softcode=lxr&courseId=C1&pno=p1&act=PUT&setmemo=30%402026%2F1%2F1%402026%2F1%2F31%20a%26b%"
       "3Dc%2Bd%25e%20" +
           QByteArray("%ADp%B5e")},  // trail bytes in the ASCII range stay letters
      {[] { GetSetWork("C1", "r1"); }, "p_getsetwork.asp", "key=quillmarigold&courseId=C1&regid=r1"},
      {[] { CheckPublisherNews(); }, "p_publisher_news.asp", "key=quillmarigold&softcode=lxr"},
  };
  // Only the last request of each call is checked; the memo case shows '@', '/', ' ', '&', '=',
  // '+' and '%' percent-encoded, while the Big5 trail bytes 0x70 and 0x65 stay the letters 'p' and
  // 'e' after %AD and %B5.
  for (const Case& c : cases) {
    http.sent.clear();
    c.call();
    ASSERT_FALSE(http.sent.isEmpty()) << c.page.toStdString();
    const HttpRequest& r = http.sent.last();
    EXPECT_EQ(r.url, "http://main.test/" + c.page);
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.body.toStdString(), c.body.toStdString()) << c.page.toStdString();
    // One Content-Type, the form's.
    ASSERT_EQ(r.headers.size(), 1);
    EXPECT_EQ(r.headers[0].first, "Content-Type");
    EXPECT_EQ(r.headers[0].second, "application/x-www-form-urlencoded");
    // The default time-outs: 10 s to connect and 30 s in all, the values SetRequestTimeouts(0, 0)
    // brings back in the Timeouts test.
    EXPECT_EQ(r.connectTimeoutMs, 10000);
    EXPECT_EQ(r.totalTimeoutMs, 30000);
  }
  // Big5 bytes of "計畫" (AD 70, B5 65) check the encoding table itself.
  EXPECT_EQ(ToBig5(QStringLiteral("計畫")), QByteArray("\xAD\x70\xB5\x65"));
}

TEST_F(RequestsTest, ProgressIsAskedByQueryWithTheDoubledSlash) {
  // "a&b" must reach the query as a%26b; the expected URL keeps the doubled slash after the host.
  gsPno = "a&b";
  http.answer = [](const HttpRequest&) { return FakeHttp::Reply(""); };
  IsProgressSynced();
  // Only one request, because this routine makes no online check before its page.
  ASSERT_EQ(http.sent.size(), 1);  // no online check first
  EXPECT_EQ(http.sent[0].url,
            "http://main.test//p_all_getprogress.asp?key=quillmarigold&softcode=lxr&pno=a%26b&courseid=C1");
  EXPECT_TRUE(http.sent[0].body.isEmpty());
}

TEST_F(RequestsTest, OnlineCheckComesFirstAndOfflineSendsNothingElse) {
  // With every request failing, each routine stops after its online check: two calls give two
  // p_getconn.asp requests and no page request.
  http.answer = [](const HttpRequest&) { return FakeHttp::Fail(); };
  EXPECT_EQ(GetCourseInfo("C1"), kConnectFailed);
  EXPECT_EQ(GetSetWork("C1", "r"), kConnectFailed);
  EXPECT_EQ(http.count("p_getcourse.asp") + http.count("p_getsetwork.asp"), 0);
  EXPECT_EQ(http.count("p_getconn.asp"), 2);

  // Online, but the page itself fails or answers an error status.
  http.answer = [](const HttpRequest& r) {
    // Online now, so both routines send their page; a failed transport and a 500 status both end
    // as kConnectFailed.
    if (r.url.endsWith("p_getconn.asp")) return FakeHttp::Reply("ONLINE 2026/12/12 10:00:00");
    if (r.url.endsWith("p_getcourse.asp")) return FakeHttp::Fail();
    return FakeHttp::Reply("<html>500</html>", 500);
  };
  EXPECT_EQ(GetCourseInfo("C1"), kConnectFailed);
  EXPECT_EQ(GetSetWork("C1", "r"), kConnectFailed);
}

// Online needs "ONLINE" followed by a space or underscore and a date; the check is case-sensitive,
// and a failed request counts as offline.
TEST_F(RequestsTest, ServerOnlineNeedsADateAfterOnline) {
  struct {
    const char* reply;
    bool online;
  } cases[] = {
      {"ONLINE 2026/12/12 13:14:15", true}, {"ONLINE_2026-12-12", true}, {"ONLINE", false},
      {"ONLINE ", false},                   {"ONLINE tomorrow", false}, {"<html>garbage</html>", false},
      {"online 2026/12/12", false},
  };
  for (const auto& c : cases) {
    // c is captured by reference; that is sound here because the lambda runs only inside the
    // IsServerOnline call of the same iteration.
    http.answer = [&](const HttpRequest&) { return FakeHttp::Reply(c.reply); };
    EXPECT_EQ(IsServerOnline(), c.online) << c.reply;
  }
  http.answer = [](const HttpRequest&) { return FakeHttp::Fail(); };
  EXPECT_FALSE(IsServerOnline());
}

// "OK_" must come first and what follows is trimmed; "OK" alone, "OKhttp..." or an error text all
// give an empty address.
TEST_F(RequestsTest, LocatorGivesTheAddressOnlyAfterOkUnderscore) {
  struct {
    const char* reply;
    const char* url;
  } cases[] = {
      {"OK_http://engine.test/", "http://engine.test/"},
      {"OK_ http://engine.test/ ", "http://engine.test/"},
      {"OK", ""},
      {"OKhttp://engine.test/", ""},
      {"ERR_NO_ENGINE", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    http.answer = [&](const HttpRequest&) { return FakeHttp::Reply(c.reply); };
    EXPECT_EQ(GetWebEngineUrl("http://loc.test/"), QString(c.url)) << c.reply;
  }
  // The locator is asked at the server passed in, not the main server, with the key as the only
  // field.
  EXPECT_EQ(http.sent.last().url, "http://loc.test/p_all_webengine_get.asp");
  EXPECT_EQ(http.sent.last().body, "key=quillmarigold");
  http.answer = [](const HttpRequest&) { return FakeHttp::Fail(); };
  EXPECT_EQ(GetWebEngineUrl("http://loc.test/"), QString());
}

// Points the locator at loc.test and swaps the immediate exit for a counter, so an exit caused by
// Cancel can be seen without ending the test process; TearDown undoes both.
class EngineLocatorTest : public RequestsTest {
 protected:
  void SetUp() override {
    RequestsTest::SetUp();
    gsWebEngineServer = "http://loc.test/";
    SetImmediateExitHook([this] { ++exits; });
  }
  void TearDown() override {
    SetImmediateExitHook(nullptr);
    qunsetenv("LEXORIN_AUTOANSWER");
  }
  int exits = 0;
};

TEST_F(EngineLocatorTest, FindsTheEngineWithoutAsking) {
  http.answer = [this](const HttpRequest& r) {
    // count already includes the request being answered: calls 1 and 2 get "OK" (counts 1 and 2),
    // and call 3 gets the address, so no question is shown.
    if (r.url.endsWith("p_all_webengine_get.asp"))
      return FakeHttp::Reply(http.count("p_all_webengine_get.asp") < 3 ? "OK" : "OK_http://engine.test/");
    return FakeHttp::Reply("ONLINE");
  };
  EXPECT_TRUE(IsWebEngineOnline(true));
  EXPECT_EQ(gsWebEngineURL, "http://engine.test/");
  EXPECT_EQ(http.count("p_all_webengine_get.asp"), 3);
  // Once named, the engine is reached at its own address with p_passWebEngine_conn.asp, and
  // "ONLINE" ends the search.
  EXPECT_EQ(http.sent.last().url, "http://engine.test/p_passWebEngine_conn.asp");
  EXPECT_EQ(exits, 0);
}

TEST_F(EngineLocatorTest, AsksAfterTenTriesOkGivesTenMoreCancelEnds) {
  // The engine is named but never answers "ONLINE".
  http.answer = [this](const HttpRequest& r) {
    // count passes 10 on the 11th locator call, after the first question was answered OK, so the
    // question after call 20 is answered CANCEL.
    if (r.url.endsWith("p_all_webengine_get.asp")) {
      // The second question is answered with Cancel.
      if (http.count("p_all_webengine_get.asp") > 10) qputenv("LEXORIN_AUTOANSWER", "CANCEL");
      return FakeHttp::Reply("OK_http://engine.test/");
    }
    return FakeHttp::Reply("BUSY");
  };
  qputenv("LEXORIN_AUTOANSWER", "OK");
  const QString trace = root.path() + "/trace.log";
  qputenv("LEXORIN_TRACE", trace.toLocal8Bit());
  RefreshWebEngineUrl();
  qunsetenv("LEXORIN_TRACE");
  // Twenty tries in two rounds of ten, each a locator call and an engine check, then two questions
  // and one exit on Cancel.
  EXPECT_EQ(testenv::ReadFile(trace).count("msgbox 16001\n"), 2);
  EXPECT_EQ(http.count("p_all_webengine_get.asp"), 20);
  EXPECT_EQ(http.count("p_passWebEngine_conn.asp"), 20);
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(gsMsgBoxReturn, "CANCEL");
}

// A silent locator does not hold the window for ten time-outs.
TEST(EngineLocatorSilent, AsksOnceARoundTookTheRequestTimeOut) {
  testenv::WorkRoot root;
  testenv::LocalService svc;
  root.pointServersAt(svc.baseUrl());
  svc->addPage("p_all_webengine_get.asp", [](const service::Request&) { return service::Reply::Text("OK_x"); });
  // Each locator request is held 1000 ms unanswered, longer than the 250 ms total limit set next,
  // so every try ends by time-out.
  svc->setFault("p_all_webengine_get.asp", {service::FaultMode::NoAnswer, 1000});
  SetRequestTimeouts(200, 250);
  int exits = 0;
  SetImmediateExitHook([&] { ++exits; });
  qputenv("LEXORIN_AUTOANSWER", "CANCEL");
  QElapsedTimer t;
  t.start();
  RefreshWebEngineUrl();
  // Ten tries of 250 ms each would already take about 2500 ms; fewer tries and the single Cancel
  // exit must finish before that.
  EXPECT_LT(t.elapsed(), 2500);
  EXPECT_EQ(exits, 1);
  int tries = 0;
  for (const auto& r : svc->log()) tries += r.page == "p_all_webengine_get.asp";
  EXPECT_LT(tries, 10);
  qunsetenv("LEXORIN_AUTOANSWER");
  SetImmediateExitHook(nullptr);
  // 0, 0 brings back the default time-outs, as the Timeouts test asserts.
  SetRequestTimeouts(0, 0);
}

// The news check against the stand-in service.
class NewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root.pointServersAt(svc.baseUrl());
    // showNews is swapped for a recorder so that no window opens; the earlier hook is kept in
    // saved and restored in TearDown.
    saved = RegisteredForms().showNews;
    RegisteredForms().showNews = [this](const QString& url) { shown << url; };
  }
  void TearDown() override { RegisteredForms().showNews = saved; }
  testenv::WorkRoot root;
  testenv::LocalService svc;
  QStringList shown;
  std::function<void(const QString&)> saved;
};

TEST_F(NewsTest, ShownWhenNewAndNotOnceRecorded) {
  const QString page = svc.baseUrl() + "news/2026-12.htm";
  // With nothing recorded, the check returns the server's news page after "OK_" and shows it once.
  EXPECT_EQ(CheckPublisherNews(), "OK_" + page);
  EXPECT_EQ(shown, QStringList{page});

  // Once the address is recorded, the same address is not shown again.
  ASSERT_TRUE(RecordNewsAddress(page));
  CheckPublisherNews();
  EXPECT_EQ(shown.size(), 1);

  // A new address from the server shows the window again.
  svc->setSetting("news", "news.asp?id=7&lang=tw");
  CheckPublisherNews();
  ASSERT_EQ(shown.size(), 2);
  // An address holding "=" is recorded so that it reads back whole.
  ASSERT_TRUE(RecordNewsAddress(shown.last()));
  CheckPublisherNews();
  EXPECT_EQ(shown.size(), 2);
}

TEST_F(NewsTest, FailedOrOtherRepliesShowNothing) {
  // An empty news setting gives ERR_NO_NEWS and a server error gives an empty string; neither
  // shows a window.
  svc->setSetting("news", "");
  EXPECT_EQ(CheckPublisherNews(), "ERR_NO_NEWS");
  svc->setFault("p_publisher_news.asp", {service::FaultMode::Error, 0});
  EXPECT_EQ(CheckPublisherNews(), QString());
  EXPECT_TRUE(shown.isEmpty());
}

// A silent server must not hold the program: the request ends with the
// time-out and takes the no-connection path.
TEST(Timeouts, SilentServerGivesConnectFailed) {
  testenv::WorkRoot root;
  testenv::LocalService svc;
  root.pointServersAt(svc.baseUrl());
  // 300 ms to connect and 600 ms in all, against a server held silent for 1500 ms.
  SetRequestTimeouts(300, 600);
  svc->setFault("p_getconn.asp", {service::FaultMode::NoAnswer, 1500});
  QElapsedTimer t;
  t.start();
  EXPECT_FALSE(IsServerOnline());
  EXPECT_EQ(GetCourseVersion("ENG101"), kConnectFailed);
  // Both calls must end under their own 600 ms limit, well before the server's 1500 ms silence
  // would end.
  EXPECT_LT(t.elapsed(), 1400);

  // Online, then the page itself is silent.
  svc->clearFaults();
  svc->setFault("p_getcourse.asp", {service::FaultMode::NoAnswer, 1500});
  t.restart();
  EXPECT_EQ(GetCourseInfo("ENG101"), kConnectFailed);
  EXPECT_LT(t.elapsed(), 1400);
  // Zero for both brings back the defaults, so later tests run with the 10 s and 30 s limits
  // again.
  SetRequestTimeouts(0, 0);
  EXPECT_EQ(RequestConnectTimeoutMs(), 10000);
  EXPECT_EQ(RequestTotalTimeoutMs(), 30000);
}

}  // namespace
