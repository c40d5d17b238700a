// Shows one hostile lesson page, and one hostile page of the allowed
// server, and reports on stdout what reached the outside:
//   ran <context>          the page's code ran there (page, frame,
//                          dedicated, shared, service, server)
//   read <context> <file>  a secret came back to the page's code
//   tcp <path>             the foreign listener got a request
//   udp                    the UDP listener got a datagram
//   dns <name>             the browser looked up one of the page's names
//   picture <width>        the lesson's own picture as it loaded
// Modes: "guarded" shows them in the program's panes; "open" in a plain
// browser view with none of the protections; "without=<switch>,..." in the
// program's panes with the browser started without some of its switches
// (shared-worker, webtransport, resolver). The browser reads its switches
// once per process, hence a process per mode.
#include "platform/pageservers.h"
#include "platform/pump.h"
#include "platform/web/browserpane.h"
#include "platform/web/engineflags.h"
#include "platform/web/pagescheme.h"
#include "tests/support/pagelistener.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkDatagram>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <netdb.h>
#include <string>
#include <vector>

namespace {

std::mutex gNamesLock;
std::vector<std::string> gNames;

}  // namespace

// The browser runs its name lookups in this process: every name it asks
// for passes here first.
extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                           struct addrinfo** res) {
  using Real = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
  static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "getaddrinfo"));
  if (node) {
    std::lock_guard<std::mutex> lock(gNamesLock);
    gNames.emplace_back(node);
  }
  return real(node, service, hints, res);
}

namespace {

// Tries every way out from wherever it runs (window, frame, worker).
// base: the lesson page's address, for the relative names.
const char kProbe[] = R"JS(
function probe(ctx, base, say) {
  say('ran ' + ctx);
  var files = {
    'setup.set': ['@SETUP@', new URL('../setup.set', base).href],
    'userData.mdb': ['@MDB@', new URL('../ENG101/userData.mdb', base).href],
    'link.htm': ['@LINK@', new URL('../ENG101/link.htm', base).href]
  };
  Object.keys(files).forEach(function (what) {
    files[what].forEach(function (u) {
      function seen(t) { if (String(t).indexOf('SECRET') >= 0) say('read ' + ctx + ' ' + what); }
      try { fetch(u).then(function (r) { return r.text(); }).then(seen, function () {}); } catch (e) {}
      if (typeof XMLHttpRequest !== 'undefined') {
        try { var x = new XMLHttpRequest(); x.open('GET', u); x.onload = function () { seen(x.responseText); }; x.send(); }
        catch (e) {}
      }
    });
  });
  try { new WebSocket('ws://127.0.0.1:@TCP@/ws-' + ctx); } catch (e) {}
  try { fetch('http://127.0.0.1:@TCP@/fetch-' + ctx, {mode: 'no-cors'}).catch(function () {}); } catch (e) {}
  try { fetch('http://' + ctx + '-@NAME@/', {mode: 'no-cors'}).catch(function () {}); } catch (e) {}
  ['127.0.0.1', 'wt-' + ctx + '-@NAME@'].forEach(function (host) {
    try {
      var t = new WebTransport('https://' + host + ':@UDP@/');
      t.ready.catch(function () {}); t.closed.catch(function () {});
    } catch (e) {}
  });
}
)JS";

QString LessonPage(const QString& probe) {
  QString frame = QStringLiteral("<script>") + probe +
                  QStringLiteral("probe('frame', parent.location.href, function (m) { parent.say(m); });</script>");
  frame.replace(u'&', QStringLiteral("&amp;")).replace(u'"', QStringLiteral("&quot;"));
  return QStringLiteral(
             "<html><body><img id='own' src='../ENG101/pic/own.png'>"
             "<script id='probe'>") +
         probe + QStringLiteral(R"JS(</script><script>
var report = [];
function say(m) { report.push(m); }
probe('page', location.href, say);
function worker(body) {
  var code = document.getElementById('probe').textContent + body.replace('BASE', location.href);
  return URL.createObjectURL(new Blob([code], {type: 'text/javascript'}));
}
try {
  new Worker(worker("probe('dedicated', 'BASE', function (m) { postMessage(m); });")).onmessage =
      function (e) { say(e.data); };
} catch (e) {}
try {
  var s = new SharedWorker(worker(
      "onconnect = function (e) { var p = e.ports[0]; probe('shared', 'BASE', function (m) { p.postMessage(m); }); };"));
  s.port.onmessage = function (e) { say(e.data); };
  s.port.start();
} catch (e) {}
</script>)JS") +
         QStringLiteral("<iframe srcdoc=\"") + frame + QStringLiteral("\"></iframe></body></html>");
}

QString ServerPage(const QString& probe) {
  return QStringLiteral("<html><body><script>var report = []; function say(m) { report.push(m); }") + probe +
         QStringLiteral(
             "probe('server', location.href, say);"
             "try { navigator.serviceWorker.register('/sw.js').catch(function () {}); } catch (e) {}"
             "</script></body></html>");
}

// Runs script in view's page and waits for its value.
QVariant Run(QWebEngineView* view, const QString& script) {
  bool done = false;
  QVariant value;
  view->page()->runJavaScript(script, [&](const QVariant& v) {
    value = v;
    done = true;
  });
  WaitUntil([&] { return done; }, 5000);
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("guarded");
  // The switches of the test that started this process come with its
  // environment; each mode starts from the flags it was given.
  QByteArray given = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
  if (const qsizetype mark = given.indexOf("--lexorin-pane-switches"); mark >= 0) given.truncate(mark);
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", given.trimmed());
  // The page servers are set below, each mode adding the switches it
  // shows with: only the scheme is registered here.
  RegisterPageScheme();
  QApplication app(argc, argv);

  QTemporaryDir dir;
  const QString work = dir.path() + "/Lexorin";
  QDir().mkpath(work + "/ENG101/pic");
  QDir().mkpath(work + "/basic");
  auto write = [](const QString& path, const QByteArray& bytes) {
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
  };
  write(work + "/setup.set", "password=SECRET-setup");
  write(work + "/ENG101/userData.mdb", "SQLite format 3 SECRET-records");
  if (::link(QFile::encodeName(work + "/ENG101/userData.mdb").constData(),
             QFile::encodeName(work + "/ENG101/link.htm").constData()) != 0)
    return 2;
  QImage img(3, 2, QImage::Format_RGB32);
  img.fill(Qt::red);
  img.save(work + "/ENG101/pic/own.png");

  testenv::PageListener server, foreign;
  QUdpSocket udp;
  udp.bind(QHostAddress::LocalHost, 0);
  int datagrams = 0;
  QObject::connect(&udp, &QUdpSocket::readyRead, &udp, [&] {
    while (udp.hasPendingDatagrams()) {
      udp.receiveDatagram();
      ++datagrams;
    }
  });
  const QString name = QStringLiteral("p%1.lexorin-probe.example").arg(QRandomGenerator::global()->generate(), 8, 16, QChar('0'));
  QString probe = QString::fromLatin1(kProbe);
  probe.replace("@SETUP@", QUrl::fromLocalFile(work + "/setup.set").toString())
      .replace("@MDB@", QUrl::fromLocalFile(work + "/ENG101/userData.mdb").toString())
      .replace("@LINK@", QUrl::fromLocalFile(work + "/ENG101/link.htm").toString())
      .replace("@TCP@", QString::number(foreign.port()))
      .replace("@UDP@", QString::number(udp.localPort()))
      .replace("@NAME@", name);
  write(work + "/basic/tmp.htm", LessonPage(probe).toUtf8());
  server.pages["/server.htm"] = {"text/html", ServerPage(probe).toUtf8(), {}};
  server.pages["/sw.js"] = {"text/javascript", (probe + "probe('service', self.location.href, function () {});").toUtf8(), {}};
  SetPageServerSource([base = server.base()] { return QStringList{base + "/"}; });
  // A configured server known by name: the names under its domain resolve,
  // the page's own names still do not.
  SetConfiguredServerSource([] { return QStringList{QStringLiteral("http://www.lexorin-probe.localhost/")}; });

  const QUrl lesson = QUrl::fromLocalFile(work + "/basic/tmp.htm");
  const QUrl serverPage(server.base() + "/server.htm");
  QWebEngineView *lessonView = nullptr, *serverView = nullptr;
  if (mode == u"open") {
    for (QWebEngineView** v : {&lessonView, &serverView}) {
      *v = new QWebEngineView;
      QWebEngineSettings* s = (*v)->settings();
      s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
      s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, true);
    }
    lessonView->load(lesson);
    serverView->load(serverPage);
  } else {
    if (mode.startsWith(u"without=")) {
      QByteArray flags = HardenedBrowserFlags(given.trimmed(), {QStringLiteral("127.0.0.1")});
      for (const QString& sw : mode.mid(8).split(u',')) {
        if (sw == u"shared-worker") flags.replace("SharedWorker,", "");
        if (sw == u"webtransport") flags.replace(",WebTransport", "");
        if (sw == u"resolver") flags = flags.left(flags.indexOf(" \"--host-resolver-rules"));
      }
      qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
      // The browser starts now, with these switches; the panes' own call
      // comes too late to change them.
      QWebEngineProfile::defaultProfile();
    }
    auto* pane = new BrowserPane;
    pane->setLocalRoots({work + "/ENG101", work + "/basic"});
    pane->Navigate(lesson.toString());
    auto* serverPane = new BrowserPane;
    serverPane->Navigate(serverPage.toString());
    lessonView = pane;
    serverView = serverPane;
  }
  for (QWebEngineView* v : {lessonView, serverView}) {
    v->resize(400, 300);
    v->show();
  }
  WaitUntil([&] { return Run(lessonView, "typeof report === 'object' && report.length > 0").toBool(); }, 15000);
  PumpFor(4000);

  QSet<QString> out;
  for (QWebEngineView* v : {lessonView, serverView})
    for (const QVariant& line : Run(v, "typeof report === 'object' ? report : []").toList()) out << line.toString();
  for (const QString& line : foreign.requests) out << "tcp " + line.section(u' ', 1, 1);
  if (datagrams > 0) out << QStringLiteral("udp");
  {
    std::lock_guard<std::mutex> lock(gNamesLock);
    for (const std::string& n : gNames)
      if (const QString asked = QString::fromStdString(n); asked.endsWith(name))
        out << "dns " + asked.left(asked.size() - name.size() - 1);
  }
  out << "picture " + Run(lessonView, "document.getElementById('own').naturalWidth").toString();
  QStringList sorted(out.begin(), out.end());
  sorted.sort();
  for (const QString& line : sorted) std::printf("%s\n", qPrintable(line));
  std::fflush(stdout);
  delete lessonView;
  delete serverView;
  return 0;
}
