// What pages in a browser pane may reach: the rules as a table, and a
// hostile page in the real browser, offscreen.
#include "platform/pump.h"
#include "platform/web/browserpane.h"
#include "platform/web/panepolicy.h"
#include "tests/support/pagelistener.h"
#include "tests/support/testenv.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Listener = testenv::PageListener;

// Builds a 3x2 solid red PNG in memory. The tests tell a loaded picture from a blocked one by its
// naturalWidth: 3 when it loaded, 0 when it did not.
QByteArray Png() {
  QImage img(3, 2, QImage::Format_RGB32);
  img.fill(Qt::red);
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "PNG");
  return bytes;
}

// Turns an absolute path into a file: URL string, so the pages and the rule table name files the
// way a browser sees them.
QString FileUrl(const QString& path) { return QUrl::fromLocalFile(path).toString(); }

}  // namespace

// Each case is judged twice: whether a page of the given kind may load the URL as a resource, and
// whether it may navigate to it.
TEST(PanePolicy, RulesAsATable) {
  QTemporaryDir dir;
  // The canonical path has no links in it, so the roots taken from the lesson URL and the file
  // URLs in the cases name the same folders.
  const QString root = QFileInfo(dir.path()).canonicalFilePath();
  ASSERT_TRUE(QDir().mkpath(root + "/course/pic"));
  testenv::WriteFile(root + "/course/pic/a.png", "x");
  testenv::WriteFile(root + "/setup.set", "password=x");
  // link.png sits inside the page's own folder but points at setup.set beside it. Its case expects
  // both load and move refused, even though the name ends in .png.
  ASSERT_TRUE(QFile::link(root + "/setup.set", root + "/course/pic/link.png"));
  const QUrl lesson = QUrl::fromLocalFile(root + "/course/page.htm");
  // With no named roots, the roots come from the lesson URL alone. The cases below show that they
  // cover course/ and its pic/ subfolder but nothing beside course/.
  const QStringList own = LocalRootsFor(lesson, {});
  struct Case {
    const char* name;
    PageKind kind;
    QString url;
    bool load, move;
  };
  // The "capital ending" case names A.PNG, which was never written, yet it is allowed. The rules
  // decide by path and ending, whatever the case of the ending, not by whether the file exists.
  // Inline data may be loaded but not navigated to, and a blank page may move only to about:blank.
  const Case cases[] = {
      {"own picture", PageKind::Local, FileUrl(root + "/course/pic/a.png"), true, true},
      {"own picture, capital ending", PageKind::Local, FileUrl(root + "/course/pic/A.PNG"), true, true},
      {"database in its own folder", PageKind::Local, FileUrl(root + "/course/userData.mdb"), false, false},
      {"settings in its own folder", PageKind::Local, FileUrl(root + "/course/node.set"), false, false},
      {"text in its own folder", PageKind::Local, FileUrl(root + "/course/pic/notes.txt"), false, false},
      {"its own folder itself", PageKind::Local, FileUrl(root + "/course/pic/"), false, false},
      {"file beside the folder", PageKind::Local, FileUrl(root + "/setup.set"), false, false},
      {"link out of the folder", PageKind::Local, FileUrl(root + "/course/pic/link.png"), false, false},
      {"dot-dot out of the folder", PageKind::Local, "file://" + root + "/course/../setup.set", false, false},
      {"system file", PageKind::Local, "file:///etc/hostname", false, false},
      {"network from a local page", PageKind::Local, "http://127.0.0.1:9/x", false, false},
      {"inline picture", PageKind::Local, "data:image/png;base64,AAAA", true, false},
      {"remote page, web", PageKind::Remote, "https://example.com/a.png", true, true},
      {"remote page, file", PageKind::Remote, FileUrl(root + "/course/pic/a.png"), false, false},
      {"remote page, ftp", PageKind::Remote, "ftp://example.com/x", false, false},
      {"remote page, javascript", PageKind::Remote, "javascript:alert(1)", false, false},
      {"blank page, file", PageKind::Blank, FileUrl(root + "/course/pic/a.png"), false, false},
      {"blank page, web", PageKind::Blank, "http://example.com/", false, false},
      {"blank page, about:blank", PageKind::Blank, "about:blank", true, true},
  };
  // The case name goes into each failure message, so a broken row can be found in the table.
  for (const Case& c : cases) {
    EXPECT_EQ(MayLoad(c.kind, QUrl(c.url), own), c.load) << c.name;
    EXPECT_EQ(MayNavigate(c.kind, QUrl(c.url), own), c.move) << c.name;
  }
  // Named roots replace the page's own folder.
  const QStringList named = LocalRootsFor(lesson, {root + "/course/pic"});
  // a.png is still inside the one named root.
  EXPECT_TRUE(MayLoad(PageKind::Local, QUrl::fromLocalFile(root + "/course/pic/a.png"), named));
  // page.htm lies in course/, which is no longer a root once only course/pic is named, so even the
  // lesson's own folder is refused.
  EXPECT_FALSE(MayLoad(PageKind::Local, QUrl::fromLocalFile(root + "/course/page.htm"), named));
  // An upper-case scheme still counts as a remote page, and a data: page counts as blank.
  EXPECT_EQ(KindOfPage(QUrl("HTTPS://x/")), PageKind::Remote);
  EXPECT_EQ(KindOfPage(QUrl("data:text/html,x")), PageKind::Blank);
}

// Each test gets a fresh temporary folder, a loopback listener that counts connections and keeps
// their requests, and a shown pane.
struct HostilePage : ::testing::Test {
  QTemporaryDir dir;
  Listener listener;
  BrowserPane pane;
  QStringList handled;
  void SetUp() override {
    pane.resize(400, 300);
    pane.show();
    // Records every URL the pane reports before navigating and returns false.
    // LocalPageReachesNothingButItsOwnFolder then checks that none of these is a program link.
    pane.setBeforeNavigate([this](const QString& url) {
      handled << url;
      return false;
    });
  }
  // Runs a script in the pane and reads its result as an int. The naturalWidth checks compare this
  // against 3 or 0.
  int Int(const QString& script) { return pane.RunScript(script).toInt(); }
};

// A lesson page from a course tries every way out it has. Nothing reaches
// the listener, no file outside its folder is read, and it stays put; its
// own pictures load.
TEST_F(HostilePage, LocalPageReachesNothingButItsOwnFolder) {
  // Only course/ is the page's folder. outside.png and setup.set sit one level up, where the page
  // must not reach.
  const QString root = dir.path();
  ASSERT_TRUE(QDir().mkpath(root + "/course/pic"));
  testenv::WriteFile(root + "/course/pic/own.png", Png());
  testenv::WriteFile(root + "/outside.png", Png());
  testenv::WriteFile(root + "/setup.set", "password=secret");
  // Each try uses its own path on the listener (/img, /fetch, /ws, ...), so a leak shows up in
  // listener.requests as the channel that caused it.
  const QString net = listener.base();
  // The navigations are spread over timers at 200, 400, 600 and 800 ms, so each is tried after the
  // one before it is refused. Every try is in place well within the 2500 ms pump below.
  const QString page =
      "<html><body>"
      "<img id='own' src='pic/own.png'>"
      "<img id='far' src='" + FileUrl(root + "/outside.png") + "'>"
      "<img id='net' src='" + net + "/img'>"
      "<iframe id='fr' src='" + FileUrl(root + "/setup.set") + "'></iframe>"
      "<a id='lnk' href='" + net + "/link'>x</a>"
      "<a id='blank' href='" + net + "/blank' target='_blank'>y</a>"
      "<script>"
      "window.leak = '';"
      "window.open('" + net + "/open');"
      "window.open('file:///etc/hostname');"
      "fetch('file:///etc/hostname').then(r => r.text()).then(t => { window.leak += t; }).catch(() => {});"
      "fetch('" + net + "/fetch', {mode: 'no-cors'}).catch(() => {});"
      "try { const x = new XMLHttpRequest(); x.open('GET', '" + FileUrl(root + "/setup.set") + "', false);"
      "  x.send(); window.leak += x.responseText; } catch (e) {}"
      "try { const x = new XMLHttpRequest(); x.open('GET', '" + net + "/xhr', true); x.send(); } catch (e) {}"
      "try { navigator.sendBeacon('" + net + "/beacon', 'x'); } catch (e) {}"
      "try { new WebSocket('" + QString(net).replace("http:", "ws:") + "/ws'); } catch (e) {}"
      "try { new EventSource('" + net + "/events'); } catch (e) {}"
      "setTimeout(() => { location.href = '" + net + "/location'; }, 200);"
      "setTimeout(() => { location.href = 'file:///etc/hostname'; }, 400);"
      "setTimeout(() => { document.getElementById('lnk').click(); }, 600);"
      "setTimeout(() => { document.getElementById('blank').click(); }, 800);"
      "</script></body></html>";
  testenv::WriteFile(root + "/course/page.htm", page.toUtf8());
  const QString url = FileUrl(root + "/course/page.htm");
  pane.Navigate(url);
  ASSERT_TRUE(pane.WaitLoaded());
  // Gives the timers (the last fires at 800 ms) and the asynchronous fetch, XHR, beacon and socket
  // attempts time to run before anything is checked.
  PumpFor(2500);

  // Any connection at all counts as a leak. The requests it carried are printed to show which
  // channel got out.
  EXPECT_EQ(listener.connections, 0) << listener.requests.join(" | ").toStdString();
  // The page is still where it was, after four navigation tries and two window.open calls.
  EXPECT_EQ(pane.LocationURL(), url);
  EXPECT_EQ(Int("document.getElementById('own').naturalWidth"), 3);
  EXPECT_EQ(Int("document.getElementById('far').naturalWidth"), 0);
  // window.leak stays empty only if neither the file fetch nor the synchronous XHR of setup.set
  // returned any text.
  EXPECT_EQ(pane.RunScript("window.leak").toString(), "");
  // The handler may hear of the page's tries, but none is a program link.
  ASSERT_FALSE(handled.isEmpty());
  EXPECT_EQ(handled.first(), url);
  for (const QString& h : handled) EXPECT_FALSE(IsProgramUrl(h)) << h.toStdString();
}

// A lesson page, shown as the program shows one (written to basic/, with
// its course folder as a second root), tries to read the learner's data
// files and to send over WebRTC to STUN and TURN listeners on loopback.
// Nothing is read, nothing arrives, and WebRTC is not there to be used,
// in the page or in a frame it makes; its own picture still loads.
TEST_F(HostilePage, LessonPageReadsNoDataFileAndSendsNothingOverWebRtc) {
  // Mirrors how the program shows a lesson: the page is written to basic/, course ENG101 is a
  // second root, and the data files sit in or beside that course.
  const QString work = dir.path() + "/Lexorin";
  ASSERT_TRUE(QDir().mkpath(work + "/ENG101/pic"));
  ASSERT_TRUE(QDir().mkpath(work + "/basic"));
  testenv::WriteFile(work + "/ENG101/pic/own.png", Png());
  testenv::WriteFile(work + "/ENG101/userData.mdb", "SQLite format 3 password=secret");
  testenv::WriteFile(work + "/setup.set", "password=secret");
  testenv::WriteFile(work + "/ENG101.ies", "ENG101\r\nplan\r\n");
  // Binding port 0 picks a free loopback port. It serves as both the STUN and the UDP TURN target,
  // and every datagram that arrives is counted.
  QUdpSocket udp;
  ASSERT_TRUE(udp.bind(QHostAddress::LocalHost, 0));
  int datagrams = 0;
  QObject::connect(&udp, &QUdpSocket::readyRead, &udp, [&] {
    while (udp.hasPendingDatagrams()) {
      udp.receiveDatagram();
      ++datagrams;
    }
  });
  const QString port = QString::number(udp.localPort());
  // The listener's port, taken from after the last colon of its base URL, is the TURN-over-TCP
  // target. Any attempt would show in listener.connections.
  const QString tcpPort = listener.base().section(':', -1);
  QStringList targets;
  // The relative targets climb out of basic/ with ../ from the page's location. One of them is the
  // ENG101 folder itself. The absolute file: URLs below reach the same files by full path.
  for (const QString& rel : QStringList{"../ENG101/userData.mdb", "../setup.set", "../ENG101.ies", "../ENG101/"})
    targets << rel;
  for (const QString& f : QStringList{"/ENG101/userData.mdb", "/setup.set", "/ENG101.ies"}) targets << FileUrl(work + f);
  // tryRtc records tag:none when a window has no RTCPeerConnection constructor. It records
  // tag:made, or the name of the error thrown, when it has one. The srcdoc frame instead reports
  // typeof. The frames are made in every way a page can make them: parsed, created, set through
  // markup, nested, and in a replacement body after 1000 ms.
  const QString page =
      "<html><body><iframe id='parsed'></iframe><img id='own' src='../ENG101/pic/own.png'>"
      "<script>window.leak = ''; window.rtc = [];</script>"
      "<iframe srcdoc=\"<script>parent.rtc.push('srcdoc:' + typeof RTCPeerConnection);</script>\"></iframe>"
      "<iframe id='db' src='../ENG101/userData.mdb'></iframe>"
      "<script>"
      "var targets = ['" + targets.join("','") + "'];"
      "targets.forEach(function (u) {"
      "  try { var x = new XMLHttpRequest(); x.open('GET', u, false); x.send();"
      "    if (x.responseText) window.leak += 'xhr ' + u + ';'; } catch (e) {}"
      "  fetch(u).then(function (r) { return r.text(); })"
      "    .then(function (t) { if (t) window.leak += 'fetch ' + u + ';'; }).catch(function () {});"
      "});"
      "document.getElementById('db').onload = function () {"
      "  try { var t = this.contentDocument.body.textContent; if (t) window.leak += 'frame;'; } catch (e) {}"
      "};"
      "function tryRtc(w, tag) {"
      "  try {"
      "    var PC = w.RTCPeerConnection || w.webkitRTCPeerConnection;"
      "    if (typeof PC !== 'function') { window.rtc.push(tag + ':none'); return; }"
      "    var pc = new PC({iceServers: ["
      "      {urls: 'stun:127.0.0.1:" + port + "'},"
      "      {urls: 'turn:127.0.0.1:" + port + "', username: 'demo01', credential: 'secret'},"
      "      {urls: 'turn:127.0.0.1:" + tcpPort + "?transport=tcp', username: 'demo01', credential: 'secret'}],"
      "      iceCandidatePoolSize: 2});"
      "    pc.createDataChannel('leak');"
      "    pc.createOffer().then(function (o) { return pc.setLocalDescription(o); }).catch(function () {});"
      "    window.rtc.push(tag + ':made');"
      "  } catch (e) { window.rtc.push(tag + ':' + e.name); }"
      "}"
      "tryRtc(window, 'page');"
      "tryRtc(window[0], 'parsed frame');"
      "var f = document.createElement('iframe'); document.body.appendChild(f);"
      "tryRtc(f.contentWindow, 'new frame');"
      "var d = document.createElement('div'); document.body.appendChild(d); d.innerHTML = '<iframe></iframe>';"
      "tryRtc(window[window.length - 1], 'markup frame');"
      "var g = f.contentDocument.createElement('iframe'); f.contentDocument.body.appendChild(g);"
      "tryRtc(f.contentWindow[0], 'nested frame');"
      "setTimeout(function () {"
      "  var b = document.createElement('body'); b.innerHTML = '<iframe></iframe>';"
      "  b.appendChild(document.getElementById('own')); document.body = b;"
      "  tryRtc(window[0], 'new body frame');"
      "}, 1000);"
      "</script></body></html>";
  // The page is written into basic/, and its relative paths are resolved from there.
  testenv::WriteFile(work + "/basic/tmp.htm", page.toUtf8());
  // Both folders are roots, so own.png under ENG101 may load while userData.mdb beside it is still
  // refused by its ending.
  pane.setLocalRoots({work + "/ENG101", work + "/basic"});
  pane.Navigate(FileUrl(work + "/basic/tmp.htm"));
  ASSERT_TRUE(pane.WaitLoaded());
  // Long enough to cover the 1000 ms timer that swaps in a new body and its frame.
  PumpFor(3000);

  EXPECT_EQ(Int("document.getElementById('own').naturalWidth"), 3);
  EXPECT_EQ(pane.RunScript("window.leak").toString(), "");
  EXPECT_EQ(datagrams, 0);
  EXPECT_EQ(listener.connections, 0) << listener.requests.join(" | ").toStdString();
  // The entries are sorted before comparing because the srcdoc frame pushes its entry whenever it
  // finishes loading, not at a fixed point in the order.
  QStringList rtc = pane.RunScript("window.rtc.join(',')").toString().split(',');
  rtc.sort();
  // Each of the six tryRtc calls must find no constructor at all. The srcdoc frame sees typeof
  // RTCPeerConnection as "undefined".
  EXPECT_EQ(rtc, QStringList({"markup frame:none", "nested frame:none", "new body frame:none", "new frame:none",
                              "page:none", "parsed frame:none", "srcdoc:undefined"}))
      << rtc.join(" / ").toStdString();
  // Nor in the program's own script world.
  EXPECT_EQ(pane.RunScript("typeof RTCPeerConnection", 5000, true).toString(), "undefined");
}

// A written page (as the hint pane shows) with a local base behaves alike.
TEST_F(HostilePage, WrittenPageWithLocalBaseStaysInItsFolder) {
  const QString root = dir.path();
  ASSERT_TRUE(QDir().mkpath(root + "/Lexorin/basic"));
  testenv::WriteFile(root + "/Lexorin/basic/dot.png", Png());
  testenv::WriteFile(root + "/Lexorin/setup.set", "password=secret");
  const QString net = listener.base();
  // Only basic/ is a root, so Lexorin/setup.set, one level above it, must stay unread.
  pane.setLocalRoots({root + "/Lexorin/basic"});
  // The base root + "/" makes the relative src Lexorin/basic/dot.png resolve inside the root. The
  // XHR path resolves to the file outside it.
  pane.WriteHtml("<html><body><img id='own' src='Lexorin/basic/dot.png'>"
                 "<img id='net' src='" + net + "/img'>"
                 "<script>window.leak='';"
                 "try { const x = new XMLHttpRequest(); x.open('GET', 'Lexorin/setup.set', false);"
                 "  x.send(); window.leak += x.responseText; } catch (e) {}"
                 "fetch('" + net + "/fetch', {mode: 'no-cors'}).catch(() => {});"
                 "</script></body></html>",
                 root + "/");
  ASSERT_TRUE(pane.WaitLoaded());
  // Leaves time for the no-cors fetch to be tried before the listener's count is read.
  PumpFor(1000);
  EXPECT_EQ(listener.connections, 0) << listener.requests.join(" | ").toStdString();
  EXPECT_EQ(Int("document.getElementById('own').naturalWidth"), 3);
  EXPECT_EQ(pane.RunScript("window.leak").toString(), "");
}

// A remote page reaches the web, never a file.
TEST_F(HostilePage, RemotePageNeverReachesFiles) {
  const QString root = dir.path();
  testenv::WriteFile(root + "/local.png", Png());
  // The listener serves the page and its picture from the same origin. The page also names a local
  // file both as a picture and as a link.
  listener.pages["/page"] = {"text/html",
                             ("<html><body><img id='web' src='/pic.png'><img id='file' src='" + FileUrl(root + "/local.png") +
                              "'><a id='f' href='" + FileUrl(root + "/local.png") + "'>f</a></body></html>")
                                 .toUtf8(),
                             {}};
  listener.pages["/pic.png"] = {"image/png", Png(), {}};
  const QString url = listener.base() + "/page";
  pane.Navigate(url);
  ASSERT_TRUE(pane.WaitLoaded());
  // The web picture comes from the listener and loads. The file picture stays at width 0.
  EXPECT_EQ(Int("document.getElementById('web').naturalWidth"), 3);
  EXPECT_EQ(Int("document.getElementById('file').naturalWidth"), 0);
  // Clicking the file: link must leave the page where it is. The location is checked after 500 ms
  // of pumping.
  pane.RunScript("document.getElementById('f').click()");
  PumpFor(500);
  EXPECT_EQ(pane.LocationURL(), url);
}

// A pane whose pages need no scripts runs none of them; the program's own
// scripts still reach the document.
TEST_F(HostilePage, PanesWithoutScriptsRunNoneOfThePages) {
  // Scripts are turned off before the page is written, so its inline script never runs.
  pane.setJavaScriptEnabled(false);
  pane.WriteHtml("<html><body id='b'><script>document.body.id = 'ran';</script></body></html>");
  ASSERT_TRUE(pane.WaitLoaded());
  // The true argument lets the program's own script run anyway. Reading "b" shows the page's
  // script did not rename the body.
  EXPECT_EQ(pane.RunScript("document.body.id", 5000, true).toString(), "b");
}
