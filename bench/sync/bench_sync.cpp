// Prints the time a sync of 50,000 records takes on this machine: the
// replies read into records, then the local records replaced in one
// transaction. Run: build/bin/bench_sync [records]
#include "mainwindow/sync.h"
#include "platform/db.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

double Ms(const std::function<void()>& fn) {
  QElapsedTimer timer;
  timer.start();
  fn();
  return timer.nsecsElapsed() / 1e6;
}

void Report(const char* what, double ms, double targetMs) {
  if (targetMs > 0)
    std::printf("  %-44s %9.3f ms   (target < %g ms) %s\n", what, ms, targetMs, ms < targetMs ? "ok" : "OVER");
  else
    std::printf("  %-44s %9.3f ms\n", what, ms);
}

// A course database with units U1..Un and an empty user database, as an
// installed course has them.
void MakeCourse(const QString& folder, int units) {
  QDir().mkpath(folder);
  auto course = Database::Create(folder + "/Lexorin.mdb");
  course->execScript(
      "CREATE TABLE unittree (UNITID TEXT COLLATE NOCASE PRIMARY KEY, PARENT TEXT COLLATE NOCASE,"
      " TEXT TEXT COLLATE NOCASE, isexercise TEXT COLLATE NOCASE, teachnotes TEXT COLLATE NOCASE,"
      " VISITED TEXT COLLATE NOCASE);");
  course->execScript("BEGIN");
  for (int i = 1; i <= units; ++i)
    course->exec("INSERT INTO unittree VALUES (?, 'U0', ?, '1', '', '1')", {QString("U%1").arg(i), "Exercise"});
  course->execScript("COMMIT");
  auto user = Database::Create(folder + "/userData.mdb");
  user->execScript(
      "CREATE TABLE UserSntn (id TEXT COLLATE NOCASE, qcode TEXT COLLATE NOCASE, Sentence TEXT COLLATE NOCASE,"
      " date TEXT COLLATE NOCASE);"
      "CREATE TABLE errsentence (id TEXT COLLATE NOCASE, sentence TEXT COLLATE NOCASE, errcode TEXT COLLATE NOCASE,"
      " date TEXT COLLATE NOCASE, fromserver TEXT COLLATE NOCASE);"
      "CREATE TABLE mistakes (Errcode TEXT COLLATE NOCASE, times INTEGER);");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int records = argc > 1 ? std::max(2, QString::fromLocal8Bit(argv[1]).toInt()) : 50000;
  const int units = 2000;
  QTemporaryDir tmp;
  const QString folder = tmp.path() + "/ENG101";
  MakeCourse(folder, units);

  // The replies as the server sends them: half sentence records, half
  // error records, and a progress list naming every unit.
  QStringList ok, err, progress;
  for (int i = 0; i < records / 2; ++i)
    ok << QString("%1#U%2#I'd like sentence number %1 best.#2013/5/3 10:%3:%4")
              .arg(i)
              .arg(i % units + 1)
              .arg(i / 60 % 60)
              .arg(i % 60);
  for (int i = 0; i < records - records / 2; ++i)
    err << QString("E%1#%2#She like apples number %2.#2013/5/4 下午 03:%3:%4")
               .arg(i % 40, 4, 10, QChar('0'))
               .arg(i)
               .arg(i / 60 % 60)
               .arg(i % 60);
  for (int i = 1; i <= units; ++i) progress << QString("U%1:%2").arg(i).arg(i % 3 + 1);
  const QString okReply = ok.join("<@>") + "<@>";
  const QString errReply = err.join("<@>");
  const QString progressReply = progress.join(',');

  SyncData data;
  const double parse = Ms([&] {
    data.sentences = *ParseSyncRecords(okReply);
    data.errors = *ParseSyncRecords(errReply);
    data.progress = *ParseSyncProgress(progressReply);
  });
  std::printf("Sync of %d records (%d units listed)\n", records, units);
  Report("replies read into records", parse, 0);

  // The first apply fills empty tables; later ones replace a full set, as
  // a sync on a computer in use does. The median of five is reported.
  std::vector<double> runs;
  QString error;
  for (int i = 0; i < 5; ++i) {
    bool done = false;
    runs.push_back(Ms([&] { done = ApplySyncData(folder + "/userData.mdb", folder + "/Lexorin.mdb", data, &error); }));
    if (!done) {
      std::printf("apply failed: %s\n", qPrintable(error));
      return 1;
    }
  }
  std::sort(runs.begin(), runs.end());
  Report("local records replaced (apply)", runs[runs.size() / 2], 500);
  Report("read + apply", parse + runs[runs.size() / 2], 0);
  return 0;
}
