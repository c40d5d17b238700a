// Starts the real Lexorin program offscreen against the stand-in service
// and follows it through its trace lines.
#include "foundation/workfolders.h"
#include "tests/e2e/program.h"
#include "tests/support/testenv.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <arpa/inet.h>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// A loopback port on which nothing listens.
int ClosedPort() {
  // Binds a loopback TCP socket to port zero so the kernel picks a free port, reads that port
  // back, then closes the socket so nothing is left listening on it.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // getsockname takes the buffer size in len and writes the actual address length back into it.
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  // The port is stored in network byte order, so ntohs turns it into the host number used in the
  // URL.
  return ntohs(addr.sin_port);
}

}  // namespace

TEST(StartupEndToEnd, ReachesTheMainWindowAgainstTheService) {
  testenv::LocalService svc;
  svc->setSetting("news", "");
  RunningProgram app({.serverBase = svc.baseUrl()});
  ASSERT_TRUE(app.waitFor("frmMain visible")) << app.traceText().toStdString();
  EXPECT_FALSE(app.trace().contains("msgbox 1"));
  bool askedVersion = false;
  // Scans every logged request, since the version query may sit anywhere among the program's other
  // startup calls.
  for (const auto& r : svc->log())
    if (r.page == "p_getversion.asp" && r.value("type") == "lxr") askedVersion = true;
  EXPECT_TRUE(askedVersion);
}

TEST(StartupEndToEnd, ServiceDownShowsMessageOneThenStarts) {
  // With no service on the port, the program is expected to show message 1 and still go on to the
  // main window.
  RunningProgram app({.serverBase = QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort())});
  ASSERT_TRUE(app.waitFor("frmMain visible")) << app.traceText().toStdString();
  const QStringList t = app.trace();
  // indexOf returns -1 for a missing line, so this ordering check alone would pass without any
  // message 1; the check on the next line makes sure it was actually shown.
  EXPECT_LT(t.indexOf("msgbox 1"), t.indexOf("frmMain visible"));
  EXPECT_GE(t.indexOf("msgbox 1"), 0);
}

TEST(StartupEndToEnd, DecliningAnUpdateOpensTheMainWindow) {
  testenv::LocalService svc;
  svc->setSetting("news", "");
  svc->setSetting("version.lxr", "1.0.1");
  // The trace must show message 4, and the "NO" answer must lead on to the main window.
  RunningProgram app({.serverBase = svc.baseUrl(), .autoAnswer = "NO"});
  ASSERT_TRUE(app.waitFor("frmMain visible")) << app.traceText().toStdString();
  EXPECT_TRUE(app.trace().contains("msgbox 4"));
}

TEST(StartupEndToEnd, AcceptingAnUpdateHandsOverToTheUpdaterAndEnds) {
  testenv::LocalService svc;
  svc->setSetting("news", "");
  svc->setSetting("version.lxrbig", "2.0.0");
  // Here the expected prompt is message 47; answering "YES" starts the updater, and the program
  // then exits without ever showing the main window.
  RunningProgram app({.serverBase = svc.baseUrl(), .autoAnswer = "YES"});
  ASSERT_TRUE(app.waitFor("updater started")) << app.traceText().toStdString();
  EXPECT_TRUE(app.trace().contains("msgbox 47"));
  EXPECT_TRUE(app.waitForExit());
  EXPECT_FALSE(app.trace().contains("frmMain visible"));
}

TEST(StartupEndToEnd, SecondInstanceInTheSameWorkRootEndsAndTouchesNothing) {
  testenv::LocalService svc;
  svc->setSetting("news", "");
  RunningProgram first({.serverBase = svc.baseUrl()});
  ASSERT_TRUE(first.waitFor("frmMain visible"));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the first copy settles
  // The snapshot must be non-empty, so the equality check after the second copy exits compares
  // real content and not two empty lists.
  const QStringList before = testenv::EntrySnapshot(first.workRoot());
  ASSERT_FALSE(before.isEmpty());
  // Another runtime folder: the lock belongs to the work root.
  RunningProgram second({.serverBase = svc.baseUrl(), .workRoot = first.workRoot()});
  EXPECT_TRUE(second.waitFor("second instance"));
  EXPECT_TRUE(second.waitForExit());
  EXPECT_FALSE(second.trace().contains("frmMain visible"));
  EXPECT_EQ(testenv::EntrySnapshot(first.workRoot()), before);
}

TEST(StartupEndToEnd, TwoWorkRootsRunSideBySide) {
  testenv::LocalService svc;
  svc->setSetting("news", "");
  RunningProgram first({.serverBase = svc.baseUrl()});
  ASSERT_TRUE(first.waitFor("frmMain visible"));
  // Only the runtime folder is shared, and each copy has its own work root, so neither should
  // report a second instance.
  RunningProgram second({.serverBase = svc.baseUrl(), .runtimeDir = first.runtimeDir()});
  EXPECT_TRUE(second.waitFor("frmMain visible")) << second.traceText().toStdString();
  EXPECT_FALSE(second.trace().contains("second instance"));
}

TEST(StartupEndToEnd, UpdaterThatCannotStartIsReportedAndTheProgramGoesOn) {
  testenv::LocalService svc;
  svc->setSetting("news", "");
  svc->setSetting("version.lxr", "99.0.0");
  // The updater copy is newer than the program's, so it stays, and it
  // cannot be run (no execute permission).
  RunningProgram app({.serverBase = svc.baseUrl(),
                      .autoAnswer = "YES",
                      .files = {{"orvanta/updater", QByteArray("bin\x7fLXVER:99.0.0.0") + QByteArray(1, '\0')}}});
  ASSERT_TRUE(app.waitFor("frmMain visible")) << app.traceText().toStdString();
  const QStringList t = app.trace();
  // Both presence checks guard the comparison at 238, since a missing line would give -1 there.
  EXPECT_GE(t.indexOf("msgbox 4"), 0);
  EXPECT_GE(t.indexOf("updater not started"), 0);
  // The failure to start is expected to be reported as message 5, and only after the update
  // prompt.
  EXPECT_GT(t.indexOf("msgbox 5"), t.indexOf("msgbox 4"));
  EXPECT_FALSE(t.contains("updater started"));
}

TEST(StartupEndToEnd, CancellingTheOrganisationLoginEndsTheProgram) {
  testenv::LocalService svc;
  svc->setSetting("news", "");
  RunningProgram app({.serverBase = svc.baseUrl(), .autoAnswer = QStringLiteral("CANCEL"),
                      .arguments = {QStringLiteral("LXC")}});
  ASSERT_TRUE(app.waitForExit(60000)) << app.traceText().toStdString();
  EXPECT_TRUE(app.trace().contains("org login shown")) << app.traceText().toStdString();
  EXPECT_FALSE(app.trace().contains("frmMain visible"));
}

// A catalogue download killed part-way leaves "<CODE>.giz.part"; one killed
// after the download, or during its extraction, leaves the package, the
// extractor's copy and its half-filled staging folder. The next start
// removes them all and nothing else.
TEST(StartupEndToEnd, AnInterruptedInstallLeavesNothingAfterTheNextStart) {
  testenv::LocalService svc;
  svc->setSetting("news", "");
  // Each file is created under the work root before the start, with paths taken relative to it.
  RunningProgram app({.serverBase = svc.baseUrl(),
                      .files = {{"ENG101.giz.part", "half a package"},
                                {"ENG102.giz", "a package not yet installed"},
                                {"classdata1234567890.giz", "the extractor's copy"},
                                {"classdata1234567890/ENG102/Lexorin.mdb", "half written"},
                                {"notes.txt", "the learner's own"}}});
  ASSERT_TRUE(app.waitFor("frmMain visible")) << app.traceText().toStdString();
  const QString root = app.workRoot();
  // For each leftover, both the file being gone and a matching trace line are checked, so a
  // removal that leaves no trace line fails.
  for (const char* gone : {"ENG101.giz.part", "ENG102.giz", "classdata1234567890.giz", "classdata1234567890"}) {
    EXPECT_FALSE(QFileInfo::exists(root + "/" + gone)) << gone;
    EXPECT_TRUE(app.trace().contains(QStringLiteral("install leftover removed ") + gone)) << gone;
  }
  // An unrelated file in the same folder has to survive the cleanup.
  EXPECT_TRUE(QFileInfo::exists(root + "/notes.txt"));
}
