#include "foundation/globals.h"
#include "foundation/ui/showhtmltext.h"
#include "platform/form.h"
#include "platform/pump.h"
#include "platform/web/browserpane.h"
#include "platform/web/engineflags.h"
#include "tests/support/pagelistener.h"
#include "tests/support/paneclick.h"
#include "tests/support/testenv.h"

#include <QDesktopServices>
#include <QImage>
#include <QPointer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Records what would have been handed to the desktop.
class DesktopSpy : public QObject {
  Q_OBJECT
 public:
  QStringList urls;
 public slots:
  void open(const QUrl& url) { urls << url.toString(); }
};

struct PaneFixture : ::testing::Test {
  BrowserPane pane;
  QStringList seen;
  DesktopSpy desktop;
  void SetUp() override {
    pane.resize(400, 300);
    pane.show();
    pane.setBeforeNavigate([this](const QString& url) {
      seen << url;
      return url.contains("blocked");
    });
    for (const char* scheme : {"cmd", "rem", "foo", "mailto"})
      QDesktopServices::setUrlHandler(scheme, &desktop, "open");
  }
  void TearDown() override {
    for (const char* scheme : {"cmd", "rem", "foo", "mailto"}) QDesktopServices::unsetUrlHandler(scheme);
  }
  void click(const char* id) { ASSERT_TRUE(testenv::ClickLikeALearner(&pane, QString("#") + id)) << id; }
  bool waitSeen(int n) {
    return WaitUntil([&] { return seen.size() >= n; }, 10000);
  }
};

TEST_F(PaneFixture, ClickedProgramLinksReachTheHandlerAndAreCancelled) {
  pane.WriteHtml(
      "<html><body>"
      "<a id='c' href='cmd:errcode:021011'>why</a><br>"
      "<a id='r' href='rem:clear'>clear</a><br>"
      "<a id='n' href='cmd:feed:123' target='_blank'>new window</a><br>"
      "<a id='u' href='foo:bar'>unknown</a><br>"
      "<a id='m' href='mailto:x@example.com'>mail</a>"
      "</body></html>");
  ASSERT_TRUE(pane.WaitLoaded());
  EXPECT_TRUE(seen.isEmpty()) << "a written page is not a navigation";
  const QString before = pane.LocationURL();

  click("c");
  ASSERT_TRUE(waitSeen(1));
  EXPECT_EQ(seen.last(), "cmd:errcode:021011");
  click("r");
  ASSERT_TRUE(waitSeen(2));
  EXPECT_EQ(seen.last(), "rem:clear");
  click("n");
  ASSERT_TRUE(waitSeen(3));
  EXPECT_EQ(seen.last(), "cmd:feed:123");
  // Enter on a link the keyboard reached is a learner's click too.
  pane.setFocus();
  pane.RunScript("document.getElementById('c').focus()");
  QTest::keyClick(pane.focusProxy(), Qt::Key_Return);
  ASSERT_TRUE(waitSeen(4));
  EXPECT_EQ(seen.last(), "cmd:errcode:021011");
  click("u");
  click("m");
  ASSERT_TRUE(waitSeen(6));
  PumpFor(300);

  // Cancelled: the page is still there, and nothing went to the desktop.
  EXPECT_EQ(pane.LocationURL(), before);
  EXPECT_EQ(pane.RunScript("document.getElementById('c').textContent").toString(), "why");
  EXPECT_TRUE(desktop.urls.isEmpty()) << desktop.urls.join(' ').toStdString();
}

// Which ways to a program address act: the learner's click (in the page or
// a frame), Return on a focused link, and a move the click's own handler
// makes while it runs. A script's click, a synthetic event, the learner's
// click sent again, a timer, window.open, a frame moving itself, a move the
// handler leaves for later and a redirect act for no one, and each is traced. The handler gets a
// clicked link as the page wrote it, decoded.
TEST_F(PaneFixture, ProgramLinkRoutesActOnlyForTheLearner) {
  QTemporaryDir dir;
  const QString trace = dir.path() + "/trace.txt";
  qputenv("LEXORIN_TRACE", trace.toUtf8());
  enum class Act { Click, ClickInFrame, Return, Wait };
  struct Case {
    const char* name;
    QString body;
    Act act;
    QString acted;    // what the handler gets; empty: nothing
    QString dropped;  // the address the trace names as dropped
  };
  const QString link = "<a id='go' href='cmd:errcode:021011'>go</a>";
  auto later = [](const QString& js) { return "<script>setTimeout(function () { " + js + " }, 50);</script>"; };
  const Case cases[] = {
      {"real click", link, Act::Click, "cmd:errcode:021011", ""},
      {"Return on the focused link", link, Act::Return, "cmd:errcode:021011", ""},
      {"the click's own handler moves by script",
       "<a id='go' href='javascript:;' onclick=\"selected = 1; document.location.href='cmd:errcode:7';\">go</a>",
       Act::Click, "cmd:errcode:7", ""},
      {"non-ASCII text", QString::fromUtf8("<a id='go' href='cmd:snd:中文 1'>go</a>"), Act::Click,
       QString::fromUtf8("cmd:snd:中文 1"), ""},
      {"percent-encoded text", "<a id='go' href=' cmd:snd:%E4%B8%AD%E6%96%87 '>go</a>", Act::Click,
       QString::fromUtf8("cmd:snd:中文"), ""},
      // The handler, not the browser, decides that capitals are no program
      // link: it gets the link as written.
      {"prefix in capitals", "<a id='go' href='CMD:ENG101'>go</a>", Act::Click, "CMD:ENG101", ""},
      {"real click inside a frame", "<iframe srcdoc=\"<a href='rem:clear'>go</a>\"></iframe>", Act::ClickInFrame,
       "rem:clear", ""},
      {"the handler moves later",
       "<a id='go' href='javascript:;' onclick=\"setTimeout(function () { location.href = 'cmd:later'; }, 50)\">go</a>",
       Act::Click, "", "cmd:later"},
      // The same event object sent again is no longer the learner's, though
      // it is being dispatched while the move starts.
      {"the learner's click sent again later",
       "<a id='go' href='javascript:;' onclick=\"var e = event; setTimeout(function () {"
       " document.getElementById('t').dispatchEvent(e); }, 50)\">go</a>"
       "<span id='t' onclick=\"location.href = 'cmd:replayed'\"></span>",
       Act::Click, "", "cmd:replayed"},
      {"a script's click()", "<a id='go' href='cmd:scripted'>go</a>" + later("document.getElementById('go').click();"),
       Act::Wait, "", "cmd:scripted"},
      {"a synthetic click event",
       "<a id='go' href='cmd:synthetic'>go</a>" +
           later("document.getElementById('go').dispatchEvent(new MouseEvent('click', {bubbles: true, "
                 "cancelable: true}));"),
       Act::Wait, "", "cmd:synthetic"},
      {"timer", later("location.href = 'cmd:timer';"), Act::Wait, "", "cmd:timer"},
      {"window.open", later("window.open('cmd:opened');"), Act::Wait, "", "cmd:opened"},
      {"a frame moving itself",
       "<iframe srcdoc=\"<script>setTimeout(function () { location.href = 'rem:fromframe'; }, 50);</script>\">"
       "</iframe>",
       Act::Wait, "", "rem:fromframe"},
  };
  for (const Case& c : cases) {
    seen.clear();
    pane.WriteHtml("<html><body><script>var selected = 0;</script>" + c.body + "</body></html>");
    ASSERT_TRUE(pane.WaitLoaded()) << c.name;
    switch (c.act) {
      case Act::Click:
        click("go");
        break;
      case Act::ClickInFrame: {
        const QStringList xy = pane.RunScript("(function () { var r = document.querySelector('iframe')"
                                              ".getBoundingClientRect(); return Math.round(r.left + 14) + ',' +"
                                              " Math.round(r.top + 16); })()")
                                   .toString()
                                   .split(',');
        ASSERT_EQ(xy.size(), 2) << c.name;
        // The top document's corner, outside the frame.
        ASSERT_TRUE(testenv::PointAt(&pane, QPoint(2, 2))) << c.name;
        QTest::mouseClick(pane.focusProxy(), Qt::LeftButton, {}, QPoint(xy[0].toInt(), xy[1].toInt()));
        break;
      }
      case Act::Return:
        pane.setFocus();
        pane.RunScript("document.getElementById('go').focus()");
        QTest::keyClick(pane.focusProxy(), Qt::Key_Return);
        break;
      case Act::Wait:
        break;
    }
    if (!c.acted.isEmpty()) {
      EXPECT_TRUE(waitSeen(1)) << c.name;
    }
    if (!c.dropped.isEmpty()) {
      const QByteArray line = ("program link dropped (not clicked): " + c.dropped).toUtf8();
      EXPECT_TRUE(WaitUntil([&] { return testenv::ReadFile(trace).contains(line); }, 10000)) << c.name;
    }
    PumpFor(300);
    QStringList program;
    for (const QString& url : seen)
      if (IsProgramUrl(url)) program << url;
    EXPECT_EQ(program, c.acted.isEmpty() ? QStringList() : QStringList{c.acted}) << c.name;
    // No route leaves the page or reaches the desktop.
    EXPECT_EQ(pane.RunScript("typeof selected").toString(), "number") << c.name;
    EXPECT_TRUE(desktop.urls.isEmpty()) << c.name;
  }

  // A server page whose link redirects to a program address.
  testenv::PageListener web;
  web.pages["/page"] = {"text/html", "<html><body><a id='go' href='/jump'>go</a></body></html>", {}};
  web.pages["/jump"] = {"text/html", {}, "cmd:redirected"};
  seen.clear();
  pane.Navigate(web.base() + "/page");
  ASSERT_TRUE(pane.WaitLoaded());
  click("go");
  EXPECT_TRUE(WaitUntil(
      [&] { return testenv::ReadFile(trace).contains("program link dropped (not clicked): cmd:redirected"); }, 10000));
  PumpFor(300);
  EXPECT_TRUE(web.requests.join(' ').contains("GET /jump"));
  for (const QString& url : seen) EXPECT_FALSE(IsProgramUrl(url)) << url.toStdString();
  EXPECT_TRUE(desktop.urls.isEmpty()) << desktop.urls.join(' ').toStdString();
  qunsetenv("LEXORIN_TRACE");
}

TEST_F(PaneFixture, NavigationsCanBeCancelledAndTheAddressIsReported) {
  QTemporaryDir dir;
  testenv::WriteFile(dir.path() + "/a.htm", "<html><body>A<a id='b' href='blocked.htm'>b</a></body></html>");
  testenv::WriteFile(dir.path() + "/blocked.htm", "<html><body>B</body></html>");
  const QString a = QUrl::fromLocalFile(dir.path() + "/a.htm").toString();
  pane.Navigate(a);
  ASSERT_TRUE(pane.WaitLoaded());
  EXPECT_EQ(pane.LocationURL(), a);
  EXPECT_EQ(seen, QStringList{a});  // the handler sees the program's own navigations too

  click("b");
  ASSERT_TRUE(waitSeen(2));
  PumpFor(300);
  EXPECT_TRUE(seen.last().endsWith("/blocked.htm"));
  EXPECT_EQ(pane.LocationURL(), a);

  pane.Navigate("about:blank");
  ASSERT_TRUE(pane.WaitLoaded());
  EXPECT_EQ(pane.LocationURL(), "about:blank");
}

TEST_F(PaneFixture, HandlerMayRewriteThePaneAndBigPagesStillLoad) {
  // A "rem:clear" handler that empties the pane runs after the browser's
  // own call has returned, so writing the pane from it is safe.
  pane.setBeforeNavigate([this](const QString& url) {
    seen << url;
    if (url == "rem:clear") pane.WriteHtml("<html><body id='b'>cleared</body></html>");
    return false;
  });
  pane.WriteHtml("<html><body><a id='r' href='rem:clear'>x</a></body></html>");
  ASSERT_TRUE(pane.WaitLoaded());
  click("r");
  ASSERT_TRUE(WaitUntil([&] { return pane.RunScript("document.body.id").toString() == "b"; }, 10000));
  EXPECT_EQ(seen, QStringList{"rem:clear"});

  // Larger than a written document may travel inline.
  QTemporaryDir dir;
  const QString big = "<html><body><p id='p'>" + QString(1800 * 1024, u'x') + "</p></body></html>";
  pane.WriteHtml(big, dir.path());
  ASSERT_TRUE(pane.WaitLoaded(20000));
  EXPECT_EQ(pane.RunScript("document.getElementById('p').textContent.length").toInt(), 1800 * 1024);
}

TEST_F(PaneFixture, WrittenPageLoadsFilePicturesUnderTheBase) {
  QTemporaryDir dir;
  QImage img(3, 2, QImage::Format_RGB32);
  img.fill(Qt::red);
  ASSERT_TRUE(QDir().mkpath(dir.path() + "/Lexorin/basic"));
  ASSERT_TRUE(img.save(dir.path() + "/Lexorin/basic/dot.png"));
  const QString abs = QUrl::fromLocalFile(dir.path() + "/Lexorin/basic/dot.png").toString();
  pane.WriteHtml("<html><body><img id='a' src='" + abs + "'><img id='r' src='Lexorin/basic/dot.png'></body></html>",
                 dir.path());
  ASSERT_TRUE(pane.WaitLoaded());
  EXPECT_EQ(pane.RunScript("document.getElementById('a').naturalWidth").toInt(), 3);
  EXPECT_EQ(pane.RunScript("document.getElementById('r').naturalWidth").toInt(), 3);
}

TEST_F(PaneFixture, ShowHtmlTextFillsTheHiddenPane) {
  testenv::WorkRoot root;
  std::vector<bool> hiddenAtLoad;
  QObject::connect(&pane, &BrowserPane::documentComplete, &pane, [&](bool) { hiddenAtLoad.push_back(pane.isHidden()); });
  ShowHtmlText(&pane, "#FFFFFF", "#0000FF", "auto", QString::fromUtf8("<li>請用 <b>am</b></li>"));
  EXPECT_FALSE(pane.isHidden());
  ASSERT_FALSE(hiddenAtLoad.empty());
  for (bool h : hiddenAtLoad) EXPECT_TRUE(h);
  EXPECT_EQ(pane.RunScript("document.querySelector('td b').textContent").toString(), "am");
  EXPECT_EQ(pane.RunScript("getComputedStyle(document.body).backgroundColor").toString(), "rgb(255, 255, 255)");
  EXPECT_EQ(pane.RunScript("getComputedStyle(document.querySelector('td')).color").toString(), "rgb(0, 0, 255)");
  EXPECT_TRUE(seen.isEmpty() || seen == QStringList{"about:blank"});
}

TEST(HtmlTextPage, PageTextIsFramedAsItStands) {
  const QString page = BuildHtmlTextPage("#FFFFFF", "#0000FF", "no", "TEXT");
  EXPECT_TRUE(page.startsWith("<html>\r\n<head>\r\n"));
  EXPECT_TRUE(page.contains(
      "</style>\r\n<body scroll='no' topmargin='5' leftmargin='5' rightmargin='5' bottommargin='5' "
      "ONDRAGSTART='window.event.returnValue=false' ONCONTEXTMENU='window.event.returnValue=false' "
      "onSelectStart='event.returnValue=false'>\r\n<div align='left'>\r\n<table border='0' width='100%'>\r\n"
      "<td align='left' width='100%' style='font-family: Arial; color:#0000FF; font-size: 15px;'>\r\nTEXT</td>\r\n"
      "</table>\r\n</body>\r\n</html>\r\n"));
}

}  // namespace

#include "test_browserpane.moc"

namespace {

// The program's switches come last (the browser takes the last of repeated
// switches), replace those an earlier call added, and let the browser
// resolve the servers' host names and the names under their domains only;
// no blank, comma or quote from a host reaches the rules.
TEST(BrowserEngine, SwitchesComeLastOnceAndResolveOnlyTheServers) {
  const QByteArray ours =
      "--lexorin-pane-switches --force-webrtc-ip-handling-policy=disable_non_proxied_udp "
      "--disable-blink-features=SharedWorker,WebTransport ";
  const QByteArray none = ours + "\"--host-resolver-rules=MAP * ~NOTFOUND\"";
  struct Case {
    QByteArray before;
    QStringList hosts;
    QByteArray after;
  };
  const Case cases[] = {
      {"", {}, none},
      {"--disable-gpu --no-sandbox", {"127.0.0.1", "Lex.Example.COM", "127.0.0.1"},
       "--disable-gpu --no-sandbox " + ours +
           "\"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1, EXCLUDE lex.example.com\""},
      {HardenedBrowserFlags("--a", {"old.example"}), {"new.example"},
       "--a " + ours + "\"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE new.example\""},
      {"--force-webrtc-ip-handling-policy=default", {}, "--force-webrtc-ip-handling-policy=default " + none},
      {"", {"a b", "a,b", "a\"b", ""}, none},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HardenedBrowserFlags(c.before, c.hosts), c.after) << c.before.toStdString();

  EXPECT_EQ(HardenedBrowserFlags("", {"www.maker.example"}, {"Maker.Example", "maker.example", "a b", "*"}),
            ours + "\"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE www.maker.example, EXCLUDE maker.example, "
                   "EXCLUDE *.maker.example\"");
}

// The domain whose names resolve for a configured server: its parent, or
// the host itself where the parent is a public suffix; never an address,
// a single label or a public suffix.
TEST(BrowserEngine, ServerDomainsStopShortOfPublicSuffixes) {
  const std::pair<const char*, const char*> cases[] = {
      {"www.maker.example", "maker.example"},
      {"WWW.Maker.COM", "maker.com"},
      {"a.b.maker.com", "b.maker.com"},
      {"www.maker.com.tw", "maker.com.tw"},
      {"maker.com.tw", "maker.com.tw"},
      {"maker.co.uk", "maker.co.uk"},
      {"maker.com", "maker.com"},
      {"srv.lexorin.localhost", "lexorin.localhost"},
      {"co.uk", ""},
      {"com", ""},
      {"localhost", ""},
      {"127.0.0.1", ""},
      {"10.1.2", ""},
      {"::1", ""},
      {"", ""},
      {"a..maker.com", ""},
  };
  for (const auto& [host, domain] : cases) EXPECT_EQ(ServerDomain(host), domain) << host;
}

}  // namespace

// A window's unload gives its panes' pages back at once, before the
// window's deferred deletion; a pane put into its window after it was
// made is watched as well.
TEST(PaneRelease, UnloadingTheWindowDiscardsItsPagesAtOnce) {
  auto* form = new Form();
  auto* direct = new BrowserPane(form);
  auto* holder = new QWidget();
  auto* later = new BrowserPane(holder);
  holder->setParent(form);
  form->resize(400, 300);
  form->show();
  for (BrowserPane* p : {direct, later}) {
    p->WriteHtml("<html><body>page</body></html>");
    ASSERT_TRUE(p->WaitLoaded());
  }
  QPointer<QWebEnginePage> pages[] = {direct->page(), later->page()};
  form->Unload();
  for (const QPointer<QWebEnginePage>& p : pages) {
    ASSERT_FALSE(p.isNull());
    EXPECT_EQ(p->lifecycleState(), QWebEnginePage::LifecycleState::Discarded);
  }
  DoEvents();
}
