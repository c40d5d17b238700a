#include "foundation/globals.h"
#include "foundation/ui/showhtmltext.h"
#include "platform/form.h"
#include "platform/pump.h"
#include "platform/web/browserpane.h"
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
  void click(const char* id) { pane.RunScript(QString("document.getElementById('%1').click()").arg(id)); }
  bool waitSeen(int n) {
    return WaitUntil([&] { return seen.size() >= n; }, 10000);
  }
};

TEST_F(PaneFixture, CmdLinkAndOnclickRemReachTheHandlerAndAreCancelled) {
  pane.WriteHtml(
      "<html><body>"
      "<a id='c' href='cmd:errcode:021011'>why</a>"
      "<div id='r' onclick=\"location.href='rem:clear'\">clear</div>"
      "<a id='n' href='cmd:feed:123' target='_blank'>new window</a>"
      "<a id='u' href='foo:bar'>unknown</a>"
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
  click("u");
  click("m");
  ASSERT_TRUE(waitSeen(5));
  PumpFor(300);

  // Cancelled: the page is still there, and nothing went to the desktop.
  EXPECT_EQ(pane.LocationURL(), before);
  EXPECT_EQ(pane.RunScript("document.getElementById('c').textContent").toString(), "why");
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
