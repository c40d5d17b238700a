#pragma once
// The real Lexorin program, started offscreen in a fresh work root against
// a server, and followed through its trace lines.
#include "platform/files.h"
#include "tests/support/testenv.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>

struct ProgramOptions {
  QString serverBase{};
  QString autoAnswer = QStringLiteral("OK");
  QString runtimeDir{};       // shared with another instance when set
  QString course{};           // a built course to install and name as last
  QStringList script{};       // lines for LEXORIN_SCRIPT
  QStringList arguments{};    // command line (the edition)
  QString workRoot{};         // another program's work root (TMP), left as it is
  QString program{};          // the program file to start; the build's when empty
  // Files written into the work root before the start: path below it, bytes.
  QList<QPair<QString, QByteArray>> files{};
  // Environment set last (QT_QPA_PLATFORM=xcb and DISPLAY for a real screen).
  QList<QPair<QString, QString>> env{};
};

class RunningProgram {
 public:
  explicit RunningProgram(const ProgramOptions& o) {
    work_ = o.workRoot.isEmpty() ? dir_.path() + "/work" : o.workRoot;
    if (o.workRoot.isEmpty()) {
      testenv::WriteFile(work_ + "/Lexorin/verify.set", "20130503-0830\r\n");
      QByteArray setup = "pno=demo01\r\npassword=demo\r\n";
      if (!o.course.isEmpty()) {
        CopyFolderTree(QStringLiteral(LEXORIN_COURSE_BUILD_DIR "/") + o.course, work_ + "/Lexorin");
        setup += "lastCourse=" + o.course.toUtf8() + "\r\n";
      }
      testenv::WriteFile(work_ + "/Lexorin/setup.set", setup);
    }
    for (const auto& [path, bytes] : o.files) testenv::WriteFile(work_ + "/" + path, bytes);
    testenv::WriteFile(dir_.path() + "/servers.set",
                       ("default_server=" + o.serverBase + "\r\nupdate_host=127.0.0.1\r\n").toUtf8());
    trace_ = dir_.path() + "/trace.txt";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMP", work_);
    env.insert("LEXORIN_SERVERS", dir_.path() + "/servers.set");
    env.insert("LEXORIN_TRACE", trace_);
    env.insert("LEXORIN_AUTOANSWER", o.autoAnswer);
    env.insert("XDG_RUNTIME_DIR", o.runtimeDir.isEmpty() ? dir_.path() : o.runtimeDir);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    for (const auto& [key, value] : o.env) env.insert(key, value);
    if (!o.script.isEmpty()) {
      testenv::WriteFile(dir_.path() + "/script.txt", o.script.join("\n").toUtf8());
      env.insert("LEXORIN_SCRIPT", dir_.path() + "/script.txt");
    }
    proc_.setProcessEnvironment(env);
    proc_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proc_.start(o.program.isEmpty() ? testenv::BinDir() + "/Lexorin" : o.program, o.arguments);
    proc_.waitForStarted(10000);
  }
  ~RunningProgram() {
    if (proc_.state() != QProcess::NotRunning) {
      proc_.kill();
      proc_.waitForFinished(5000);
    }
  }
  QStringList trace() const { return QString::fromUtf8(testenv::ReadFile(trace_)).split('\n', Qt::SkipEmptyParts); }
  QString traceText() const { return trace().join(" | "); }
  // Waits until the trace holds line; false after timeoutMs.
  bool waitFor(const QString& line, int timeoutMs = 60000) {
    return waitUntil([&] { return trace().contains(line); }, timeoutMs);
  }
  // Waits until done() holds, while the program runs; false after timeoutMs.
  bool waitUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
      if (done()) return true;
      if (proc_.state() == QProcess::NotRunning) return done();
      proc_.waitForFinished(100);
    }
    return false;
  }
  bool waitForExit(int timeoutMs = 30000) {
    return proc_.waitForFinished(timeoutMs) || proc_.state() == QProcess::NotRunning;
  }
  QString runtimeDir() const { return dir_.path(); }
  qint64 pid() const { return proc_.processId(); }
  QString workRoot() const { return work_; }
  QString userDb() const { return work_ + "/Lexorin/ENG101/userData.mdb"; }
  QString courseDb() const { return work_ + "/Lexorin/ENG101/Lexorin.mdb"; }

 private:
  QTemporaryDir dir_;
  QString work_, trace_;
  QProcess proc_;
};
