#include "foundation/globals.h"
#include "foundation/ui/showhtmltext.h"
#include "platform/form.h"
#include "platform/pump.h"
#include "platform/web/browserpane.h"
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

// A page that reaches a program address by any way but the learner's
// click acts for no one: timers, script clicks, location changes, window
// opening, a frame moving itself, a redirecting link. The one real click
// at the end, inside a frame, is the only address the handler hears.
TEST_F(PaneFixture, ProgramLinksActOnlyOnTheLearnersClick) {
  pane.WriteHtml(
      "<html><body>"
      "<a id='s' href='cmd:scriptclick'>s</a><br>"
      "<a id='j' href='javascript:;' onclick=\"location.href='cmd:fromonclick'\">j</a><br>"
      "<iframe id='f' style='height:60px' srcdoc=\"<a id='in' href='cmd:inframe'>in</a>"
      "<script>setTimeout(function () { location.href = 'rem:fromframe'; }, 100);</script>\"></iframe>"
      "<script>"
      "setTimeout(function () { location.href = 'cmd:timer'; }, 100);"
      "setTimeout(function () { document.getElementById('s').click(); }, 200);"
      "setTimeout(function () { window.open('cmd:opened'); }, 300);"
      "setTimeout(function () { document.getElementById('s').dispatchEvent("
      "  new MouseEvent('click', {bubbles: true, cancelable: true})); }, 400);"
      "</script></body></html>");
  ASSERT_TRUE(pane.WaitLoaded());
  PumpFor(1200);
  // A click that starts a script move is still not a click on the link.
  click("j");
  PumpFor(800);
  EXPECT_TRUE(seen.isEmpty()) << seen.join(' ').toStdString();

  // A real click on a link inside the frame does reach the handler.
  const QVariant box = pane.RunScript(
      "(function () { var r = document.getElementById('f').getBoundingClientRect();"
      " return Math.round(r.left + 12) + ',' + Math.round(r.top + 16); })()");
  const QStringList xy = box.toString().split(',');
  ASSERT_EQ(xy.size(), 2);
  QTest::mouseClick(pane.focusProxy(), Qt::LeftButton, {}, QPoint(xy[0].toInt(), xy[1].toInt()));
  ASSERT_TRUE(waitSeen(1));
  PumpFor(300);
  EXPECT_EQ(seen, QStringList{"cmd:inframe"});
  EXPECT_TRUE(desktop.urls.isEmpty()) << desktop.urls.join(' ').toStdString();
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

// The WebRTC switch is added once, and always ends up last, so a switch
// given earlier cannot weaken it.
TEST(BrowserEngine, WebRtcSwitchIsAddedOnceAndLast) {
  const QByteArray saved = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  const QByteArray ours = "--force-webrtc-ip-handling-policy=disable_non_proxied_udp";
  struct Case {
    QByteArray before, after;
  };
  const Case cases[] = {
      {"", ours},
      {"--foo", "--foo " + ours},
      {ours + " --foo", ours + " --foo"},
      {"--force-webrtc-ip-handling-policy=default", "--force-webrtc-ip-handling-policy=default " + ours},
      {ours + " --force-webrtc-ip-handling-policy=default",
       ours + " --force-webrtc-ip-handling-policy=default " + ours},
  };
  for (const Case& c : cases) {
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", c.before);
    HardenBrowserEngine();
    HardenBrowserEngine();
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), c.after) << c.before.toStdString();
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", saved);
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
