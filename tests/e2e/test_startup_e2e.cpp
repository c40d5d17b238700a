// Starts the real Lexorin program offscreen against the stand-in service
// and follows it through its trace lines.
#include "foundation/workfolders.h"
#include "tests/support/testenv.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

class RunningProgram {
 public:
  RunningProgram(const QString& serverBase, const QString& autoAnswer, const QString& runtimeDir = QString()) {
    const QString work = dir_.path() + "/work";
    testenv::WriteFile(work + "/Lexorin/verify.set", "20130503-0830\r\n");
    testenv::WriteFile(work + "/Lexorin/setup.set", "pno=demo01\r\npassword=demo\r\n");
    testenv::WriteFile(dir_.path() + "/servers.set",
                       ("default_server=" + serverBase + "\r\nupdate_host=127.0.0.1\r\n").toUtf8());
    trace_ = dir_.path() + "/trace.txt";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMP", work);
    env.insert("LEXORIN_SERVERS", dir_.path() + "/servers.set");
    env.insert("LEXORIN_TRACE", trace_);
    env.insert("LEXORIN_AUTOANSWER", autoAnswer);
    env.insert("XDG_RUNTIME_DIR", runtimeDir.isEmpty() ? dir_.path() : runtimeDir);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    proc_.setProcessEnvironment(env);
    proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc_.start(testenv::BinDir() + "/Lexorin", {});
    proc_.waitForStarted(10000);
  }
  ~RunningProgram() {
    if (proc_.state() != QProcess::NotRunning) {
      proc_.kill();
      proc_.waitForFinished(5000);
    }
  }
  QStringList trace() const { return QString::fromUtf8(testenv::ReadFile(trace_)).split('\n', Qt::SkipEmptyParts); }
  // Waits until the trace holds line; false after timeoutMs.
  bool waitFor(const QString& line, int timeoutMs = 60000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
      if (trace().contains(line)) return true;
      if (proc_.state() == QProcess::NotRunning) return trace().contains(line);
      proc_.waitForFinished(100);
    }
    return false;
  }
  bool waitForExit(int timeoutMs = 30000) { return proc_.waitForFinished(timeoutMs) || proc_.state() == QProcess::NotRunning; }
  QProcess& process() { return proc_; }
  QString runtimeDir() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
  QString trace_;
  QProcess proc_;
};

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
  RunningProgram app(svc.baseUrl(), "OK");
  ASSERT_TRUE(app.waitFor("frmMain visible")) << app.trace().join(" | ").toStdString();
  EXPECT_FALSE(app.trace().contains("msgbox 1"));
  bool askedVersion = false;
  for (const auto& r : svc->log())
    if (r.page == "p_getversion.asp" && r.value("type") == "lxr") askedVersion = true;
  EXPECT_TRUE(askedVersion);
}

TEST(StartupEndToEnd, ServiceDownShowsMessageOneThenStarts) {
  RunningProgram app(QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort()), "OK");
  ASSERT_TRUE(app.waitFor("frmMain visible")) << app.trace().join(" | ").toStdString();
  const QStringList t = app.trace();
  EXPECT_LT(t.indexOf("msgbox 1"), t.indexOf("frmMain visible"));
  EXPECT_GE(t.indexOf("msgbox 1"), 0);
}

TEST(StartupEndToEnd, DecliningAnUpdateOpensTheMainWindow) {
  testenv::LocalService svc;
  svc->setSetting("news", "");
  svc->setSetting("version.lxr", "1.0.1");
  RunningProgram app(svc.baseUrl(), "NO");
  ASSERT_TRUE(app.waitFor("frmMain visible")) << app.trace().join(" | ").toStdString();
  EXPECT_TRUE(app.trace().contains("msgbox 4"));
}

TEST(StartupEndToEnd, AcceptingAnUpdateHandsOverToTheUpdaterAndEnds) {
  testenv::LocalService svc;
  svc->setSetting("news", "");
  svc->setSetting("version.lxrbig", "2.0.0");
  RunningProgram app(svc.baseUrl(), "YES");
  ASSERT_TRUE(app.waitFor("updater started")) << app.trace().join(" | ").toStdString();
  EXPECT_TRUE(app.trace().contains("msgbox 47"));
  EXPECT_TRUE(app.waitForExit());
  EXPECT_FALSE(app.trace().contains("frmMain visible"));
}

TEST(StartupEndToEnd, SecondInstanceEndsSilently) {
  testenv::LocalService svc;
  svc->setSetting("news", "");
  RunningProgram first(svc.baseUrl(), "OK");
  ASSERT_TRUE(first.waitFor("frmMain visible"));
  RunningProgram second(svc.baseUrl(), "OK", first.runtimeDir());
  EXPECT_TRUE(second.waitFor("second instance"));
  EXPECT_TRUE(second.waitForExit());
  EXPECT_FALSE(second.trace().contains("frmMain visible"));
}
