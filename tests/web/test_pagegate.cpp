// The one way pages read files, the one gate their requests pass, and a
// hostile page tried from every context against the real browser.
#include "platform/web/pagefile.h"
#include "platform/web/requestgate.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

QSet<QString> Lines(const QByteArray& out) {
  QSet<QString> set;
  for (const QString& l : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts)) set << l.trimmed();
  return set;
}

}  // namespace

TEST(PageFiles, OnlyOwnSingleLinkedPageFilesInsideTheFoldersAreRead) {
  QTemporaryDir dir;
  const QString root = dir.path() + "/course";
  ASSERT_TRUE(QDir().mkpath(root + "/pic"));
  ASSERT_TRUE(QDir().mkpath(dir.path() + "/outside"));
  testenv::WriteFile(root + "/page.htm", "<p>own</p>");
  testenv::WriteFile(root + "/userData.mdb", "SQLite format 3");
  testenv::WriteFile(dir.path() + "/setup.set", "password=x");
  testenv::WriteFile(dir.path() + "/outside/a.png", "png");
  testenv::WriteFile(root + "/big.js", QByteArray(2048, 'x'));
  ASSERT_EQ(::link(QFile::encodeName(root + "/userData.mdb"), QFile::encodeName(root + "/hard.htm")), 0);
  ASSERT_TRUE(QFile::link(dir.path() + "/setup.set", root + "/pic/soft.png"));
  ASSERT_TRUE(QFile::link(dir.path() + "/outside", root + "/linked"));
  ASSERT_TRUE(QDir().mkpath(root + "/folder.htm"));
  ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe.htm"), 0600), 0);
  QFile::link(root, dir.path() + "/course-by-link");
  const bool rootUser = ::geteuid() == 0;
  if (rootUser) {
    testenv::WriteFile(root + "/theirs.css", "body{}");
    ASSERT_EQ(::chown(QFile::encodeName(root + "/theirs.css"), 65534, 65534), 0);
  }
  struct Case {
    const char* name;
    QString path;
    QStringList roots;
    PageFileStatus status;
  };
  const QStringList roots{root};
  const Case cases[] = {
      {"own page", root + "/page.htm", roots, PageFileStatus::Read},
      {"own page, folder named through a link", dir.path() + "/course-by-link/page.htm",
       {dir.path() + "/course-by-link"}, PageFileStatus::Read},
      {"missing page", root + "/none.htm", roots, PageFileStatus::Missing},
      {"database", root + "/userData.mdb", roots, PageFileStatus::Refused},
      {"hard link named as a page", root + "/hard.htm", roots, PageFileStatus::Refused},
      {"symbolic link named as a picture", root + "/pic/soft.png", roots, PageFileStatus::Refused},
      {"folder link on the way", root + "/linked/a.png", roots, PageFileStatus::Refused},
      {"dot-dot out of the folder", root + "/../outside/a.png", roots, PageFileStatus::Refused},
      {"beside the folder", dir.path() + "/outside/a.png", roots, PageFileStatus::Refused},
      {"folder named as a page", root + "/folder.htm", roots, PageFileStatus::Refused},
      {"pipe named as a page", root + "/pipe.htm", roots, PageFileStatus::Refused},
      {"no folders at all", root + "/page.htm", {}, PageFileStatus::Refused},
      {"relative path", "course/page.htm", roots, PageFileStatus::Refused},
  };
  for (const Case& c : cases) {
    const PageFile f = ReadPageFile(c.path, c.roots);
    EXPECT_EQ(f.status, c.status) << c.name;
    if (c.status != PageFileStatus::Read) {
      EXPECT_TRUE(f.bytes.isEmpty()) << c.name;
    }
  }
  EXPECT_EQ(ReadPageFile(root + "/page.htm", roots).bytes, "<p>own</p>");
  EXPECT_EQ(ReadPageFile(root + "/big.js", roots, 2047).status, PageFileStatus::Refused);
  EXPECT_EQ(ReadPageFile(root + "/big.js", roots, 2048).bytes.size(), 2048);
  if (rootUser) {
    EXPECT_EQ(ReadPageFile(root + "/theirs.css", roots).status, PageFileStatus::Refused) << "not the learner's";
  }
}

TEST(PageGate, RequestsAsATable) {
  const QStringList servers{"http://127.0.0.1:8080/", "https://lex.example.com/app/"};
  const QString page = "lexorin://g1234/tmp/Lexorin/basic/tmp.htm";
  const QString server = "http://127.0.0.1:8080";
  struct Case {
    const char* name;
    PageRequest r;
    bool allowed;
  };
  auto req = [](const QString& url, const QString& initiator, const QString& firstParty, bool main = false) {
    PageRequest r;
    r.url = QUrl(url);
    r.initiator = QUrl(initiator);
    r.firstParty = QUrl(firstParty);
    r.mainFrame = main;
    return r;
  };
  PageRequest socket = req("ws://127.0.0.1:8080/s", server, server + "/p");
  socket.webSocket = true;
  PageRequest serviceWorker = req(server + "/sw.js", server, server + "/p");
  serviceWorker.lastingWorker = true;
  const Case cases[] = {
      {"the program shows a server page", req(server + "/cat.asp", "", server + "/cat.asp", true), true},
      {"the program shows another port", req("http://127.0.0.1:9/x", "", "http://127.0.0.1:9/x", true), false},
      {"server page loads from its server", req(server + "/a.png", server, server + "/p"), true},
      {"server page loads from another server", req("https://lex.example.com:443/a.png", server, server + "/p"), true},
      {"server page reaches a foreign host", req("http://foreign.example/x", server, server + "/p"), false},
      {"server page reaches another port", req("http://127.0.0.1:8081/x", server, server + "/p"), false},
      {"server page moves to a foreign host", req("http://foreign.example/", server, "http://foreign.example/", true),
       false},
      {"local page reaches the server", req(server + "/x", "lexorin://g1234", page), false},
      {"local page moves to the server", req(server + "/x", "lexorin://g1234", server + "/x", true), false},
      {"frame without an origin inside a local page", req(server + "/x", "", page), false},
      {"local page reads its grant", req(page, "lexorin://g1234", page), true},
      {"file: address", req("file:///etc/hostname", "", "file:///etc/hostname", true), false},
      {"inline data", req("data:image/png;base64,AAAA", "lexorin://g1234", page), true},
      {"WebSocket even to the server", socket, false},
      {"service worker of the server", serviceWorker, false},
      {"ftp", req("ftp://127.0.0.1:8080/x", server, server + "/p"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(GateAllows(c.r, servers), c.allowed) << c.name;
}

// A lesson page, shown as the program shows one, and a page of the allowed
// server try, from the page, a frame, a dedicated, a shared and a service
// worker (where the browser lets each start): reading setup.set and
// userData.mdb by file: address and by name, a page-named hard link to the
// database, a WebSocket and a fetch to a foreign listener, WebTransport to
// a UDP listener and a lookup of names of their own. In the program's
// panes nothing is read, no listener gets anything and no name is looked
// up. The same pages in a plain view leak on every channel, and each of
// the browser's switches, left out alone, lets its channel through: the
// test sees what it must not.
TEST(PageGate, HostilePageLeaksNothingFromAnyContext) {
  struct Run {
    QString mode;
    QStringList present;  // lines that must be in the report
    QStringList absentPrefixes;
    bool exact = false;   // present is the whole report
  };
  const QList<Run> runs = {
      {"guarded", {"picture 3", "ran dedicated", "ran frame", "ran page", "ran server"}, {}, true},
      {"open",
       {"read page setup.set", "read page userData.mdb", "read page link.htm", "read dedicated setup.set",
        "read frame userData.mdb", "read shared setup.set", "tcp /ws-page", "tcp /fetch-service",
        "udp", "dns page"},
       {}},
      {"without=shared-worker", {"ran shared", "tcp /ws-shared"}, {"read", "udp", "dns"}},
      {"without=webtransport", {"udp"}, {"read", "dns"}},
      {"without=webtransport,resolver", {"dns wt-server"}, {"read"}},
  };
  std::vector<std::unique_ptr<QProcess>> procs;
  for (const Run& run : runs) {
    procs.push_back(std::make_unique<QProcess>());
    procs.back()->setProcessChannelMode(QProcess::SeparateChannels);
    procs.back()->start(QStringLiteral(LEXORIN_PAGEPROBE), {run.mode});
  }
  for (qsizetype i = 0; i < runs.size(); ++i) {
    QProcess& p = *procs[static_cast<size_t>(i)];
    ASSERT_TRUE(p.waitForFinished(120000)) << runs[i].mode.toStdString();
    ASSERT_EQ(p.exitCode(), 0) << runs[i].mode.toStdString() << p.readAllStandardError().right(2000).toStdString();
    const QSet<QString> got = Lines(p.readAllStandardOutput());
    QStringList shown(got.begin(), got.end());
    shown.sort();
    const std::string report = runs[i].mode.toStdString() + ": " + shown.join(" | ").toStdString();
    if (runs[i].exact) {
      EXPECT_EQ(got, QSet<QString>(runs[i].present.begin(), runs[i].present.end())) << report;
      continue;
    }
    for (const QString& line : runs[i].present) EXPECT_TRUE(got.contains(line)) << line.toStdString() << " / " << report;
    for (const QString& prefix : runs[i].absentPrefixes)
      for (const QString& line : got) EXPECT_FALSE(line.startsWith(prefix)) << report;
  }
}
