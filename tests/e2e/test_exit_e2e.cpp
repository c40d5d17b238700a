// Leaving the program leaves nothing behind: no browser helper process of
// it outlives it.
#include "tests/e2e/program.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Processes (other than this one) whose environment holds marker: the
// program and everything it started, which inherit its environment.
QStringList ProcessesWith(const QByteArray& marker) {
  QStringList found;
  for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool number = false;
    if (pid.toInt(&number) == ::getpid() || !number) continue;
    QFile env("/proc/" + pid + "/environ");
    if (!env.open(QIODevice::ReadOnly)) continue;
    if (!env.readAll().split('\0').contains(marker)) continue;
    QFile cmd("/proc/" + pid + "/cmdline");
    cmd.open(QIODevice::ReadOnly);
    found << pid + " " + QString::fromLocal8Bit(cmd.readAll().replace('\0', ' '));
  }
  return found;
}

}  // namespace

TEST(ExitEndToEnd, NoProcessOfTheProgramRemainsAfterItQuits) {
  testenv::LocalService svc;
  svc->setSetting("news", "");
  // The program holds until the test has seen its helpers ("leave now"
  // is written into the trace by the test).
  RunningProgram app({.serverBase = svc.baseUrl(),
                      .course = "ENG101",
                      .script = {"wait frmMain node QUIZ_E1Q1", "type I am", "open E1U1", "wait leave now", "quit"}});
  const QString trace = app.runtimeDir() + "/trace.txt";
  const QByteArray marker = "LEXORIN_TRACE=" + QFile::encodeName(trace);
  ASSERT_TRUE(app.waitFor("script wait leave now", 120000)) << app.traceText().toStdString();
  EXPECT_GE(ProcessesWith(marker).size(), 2) << "the browser helpers were running";
  QFile f(trace);
  ASSERT_TRUE(f.open(QIODevice::Append));
  f.write("leave now\n");
  f.close();
  ASSERT_TRUE(app.waitForExit(60000)) << app.traceText().toStdString();
  QElapsedTimer t;
  t.start();
  QStringList left = ProcessesWith(marker);
  while (!left.isEmpty() && t.elapsed() < 5000) {
    QThread::msleep(100);
    left = ProcessesWith(marker);
  }
  EXPECT_TRUE(left.isEmpty()) << left.join(" | ").toStdString();
}
