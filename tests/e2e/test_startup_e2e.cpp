// Starts the real Lexorin program offscreen against the stand-in service
// and follows it through its trace lines.
#include "foundation/workfolders.h"
#include "tests/e2e/program.h"
#include "tests/support/testenv.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A loopback port on which nothing listens.
int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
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
  for (const auto& r : svc->log())
    if (r.page == "p_getversion.asp" && r.value("type") == "lxr") askedVersion = true;
  EXPECT_TRUE(askedVersion);
}

TEST(StartupEndToEnd, ServiceDownShowsMessageOneThenStarts) {
  RunningProgram app({.serverBase = QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort())});
  ASSERT_TRUE(app.waitFor("frmMain visible")) << app.traceText().toStdString();
  const QStringList t = app.trace();
  EXPECT_LT(t.indexOf("msgbox 1"), t.indexOf("frmMain visible"));
  EXPECT_GE(t.indexOf("msgbox 1"), 0);
}

TEST(StartupEndToEnd, DecliningAnUpdateOpensTheMainWindow) {
  testenv::LocalService svc;
  svc->setSetting("news", "");
  svc->setSetting("version.lxr", "1.0.1");
  RunningProgram app({.serverBase = svc.baseUrl(), .autoAnswer = "NO"});
  ASSERT_TRUE(app.waitFor("frmMain visible")) << app.traceText().toStdString();
  EXPECT_TRUE(app.trace().contains("msgbox 4"));
}

TEST(StartupEndToEnd, AcceptingAnUpdateHandsOverToTheUpdaterAndEnds) {
  testenv::LocalService svc;
  svc->setSetting("news", "");
  svc->setSetting("version.lxrbig", "2.0.0");
  RunningProgram app({.serverBase = svc.baseUrl(), .autoAnswer = "YES"});
  ASSERT_TRUE(app.waitFor("updater started")) << app.traceText().toStdString();
  EXPECT_TRUE(app.trace().contains("msgbox 47"));
  EXPECT_TRUE(app.waitForExit());
  EXPECT_FALSE(app.trace().contains("frmMain visible"));
}

TEST(StartupEndToEnd, SecondInstanceEndsSilently) {
  testenv::LocalService svc;
  svc->setSetting("news", "");
  RunningProgram first({.serverBase = svc.baseUrl()});
  ASSERT_TRUE(first.waitFor("frmMain visible"));
  RunningProgram second({.serverBase = svc.baseUrl(), .runtimeDir = first.runtimeDir()});
  EXPECT_TRUE(second.waitFor("second instance"));
  EXPECT_TRUE(second.waitForExit());
  EXPECT_FALSE(second.trace().contains("frmMain visible"));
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
