// Prints the time from the program's start to its loaded course (trace
// "course loaded ENG101") while N uploads are queued, beside the floor: the
// same start with nothing queued and the server already holding those
// uploads, in the same run. The stand-in's progress differs from the local
// one, so both loads sync (and bring back the same records); with a queue
// the learner's uploads are delivered before that sync.
// Run: build/bin/bench_mainstart [uploads] [runs] [nosync]
#include "bench/benchtime.h"
#include "foundation/globals.h"
#include "foundation/uploadqueue.h"
#include "platform/http.h"
#include "platform/db.h"
#include "service/service.h"
#include "tests/e2e/program.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// A queue database file holding n uploads of the demo learner.
QByteArray QueueFile(int n) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/uploadqueue.mdb";
  {
    auto db = Database::Create(path);
    db->execScript(
        "create table uploadqueue (seq integer primary key autoincrement, pno text, pass text, courseId text,"
        " qcode text, flag text, errcode text, s text, queued text); BEGIN");
    for (int i = 0; i < n; ++i)
      db->exec("insert into uploadqueue (pno, pass, courseId, qcode, flag, errcode, s, queued)"
               " values ('demo01', 'demo', 'ENG101', 'E1Q1', '3', '', ?, '2026-12-01 00:00:00')",
               {QStringLiteral("I am a student, number %1.").arg(i)});
    db->execScript("COMMIT");
  }
  QFile f(path);
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// One start against a fresh stand-in, so no run sees what an earlier run
// uploaded. With queued false and a sync, the server has the n uploads
// already, so the sync brings back the same records and only the drain
// differs; without a sync nothing is sent (sent uploads would move the
// server's progress and make the load sync).
double StartMs(bool sync, int n, bool queued, bool* ok) {
  QTemporaryDir data;
  service::Service svc(data.path());
  svc.start(0);
  // Another computer moved the server's progress on: the load syncs.
  if (sync) service::SetUnitProgress(svc, "demo01", "ENG101", "E1Q5", "3");
  ProgramOptions o;
  o.serverBase = svc.baseUrl();
  o.course = "ENG101";
  if (queued) {
    o.files = {{"uploadqueue.mdb", QueueFile(n)}};
  } else if (sync) {
    CurlSession http;
    for (int i = 0; i < n; ++i) {
      uploadqueue::Upload u;
      u.pno = "demo01";
      u.pass = "demo";
      u.courseId = "ENG101";
      u.qcode = "E1Q1";
      u.flag = "3";
      u.sentence = QStringLiteral("I am a student, number %1.").arg(i);
      http.send(uploadqueue::UploadRequest(svc.baseUrl(), u));
    }
  }
  QElapsedTimer t;
  t.start();
  RunningProgram app(o);
  *ok = app.waitFor("course loaded ENG101", 120000);
  const double ms = t.nsecsElapsed() / 1e6;
  svc.stop();
  return ms;
}

using bench::Median;

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int n = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 1000;
  const int runs = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 3;
  gsSoftCode = "lxr";
  // With "nosync" the progress agrees: the queue goes out in the
  // background and the load does not wait for it.
  const bool sync = !(argc > 3 && QByteArray(argv[3]) == "nosync");
  std::vector<double> full, empty;
  for (int r = 0; r < runs; ++r) {
    bool ok1 = false, ok2 = false;
    empty.push_back(StartMs(sync, n, false, &ok1));
    full.push_back(StartMs(sync, n, true, &ok2));
    if (!ok1 || !ok2) std::printf("  run %d: the course did not load\n", r + 1);
  }
  const double f = Median(full), e = Median(empty);
  std::printf("Start to loaded course (%s), median of %d runs:\n", sync ? "with a sync" : "no sync", runs);
  std::printf("  %-34s %9.1f ms   floor (none queued) %8.1f ms   (target <= 2000 ms) %s\n",
              qPrintable(QStringLiteral("with %1 uploads queued").arg(n)), f, e, f <= 2000 ? "ok" : "OVER");
  return 0;
}
