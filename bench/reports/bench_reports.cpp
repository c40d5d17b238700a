// Prints the time of the progress report's rows and counts, the error
// overview and a search that finds nothing, on the large generated course
// (2,000 units x 5 exercises, 50,000 sentence records, 25,000 error
// records), each beside its floor: the same rows read with plain SQLite
// calls in the same run. Run: build/bin/bench_reports [runs]
#include "bench/benchtime.h"
#include "bench/bigcourse/bigcourse.h"
#include "dialogs/search.h"
#include "mainwindow/errorrecords.h"
#include "mainwindow/progresspage.h"
#include "platform/db.h"
#include "platform/pump.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <sqlite3.h>
#include <vector>

namespace {

using bench::MedianMs;

// The floor: open, one statement, every row's columns read as text, close.
void PlainRead(const QString& path, const char* sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  size_t bytes = 0;
  while (sqlite3_step(st) == SQLITE_ROW)
    for (int i = 0; i < sqlite3_column_count(st); ++i) bytes += sqlite3_column_bytes(st, i);
  sqlite3_finalize(st);
  sqlite3_close(db);
  if (bytes == size_t(-1)) std::puts("");
}

void Report(const char* what, double ms, double floorMs, double targetMs) {
  std::printf("  %-34s %9.3f ms   floor %8.3f ms   (target <= %g ms) %s\n", what, ms, floorMs, targetMs,
              ms <= targetMs ? "ok" : "OVER");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 15;
  QTemporaryDir tmp;
  const QString folder = tmp.path() + "/BIG";
  const QString errList = tmp.path() + "/err4list.mdb";
  bigcourse::Shape shape;
  QString error;
  QElapsedTimer made;
  made.start();
  if (!bigcourse::Make(folder, errList, shape, &error)) {
    std::printf("cannot make the course: %s\n", qPrintable(error));
    return 1;
  }
  const QString course = folder + "/Lexorin.mdb", user = folder + "/userData.mdb";
  std::printf("Large course: %d units x %d exercises, %d sentence records, %d error records (made in %.0f ms)\n",
              shape.chapters * shape.unitsPerChapter, shape.exercisesPerUnit, shape.sentences, shape.errors,
              made.nsecsElapsed() / 1e6);
  std::printf("Median of %d runs:\n", runs);

  const double progress = MedianMs(runs, [&] {
    qint64 c1, c2, c3;
    progresspage::CountStates(course, nullptr, &c1, &c2, &c3);
    const QString rows = progresspage::BuildRows(course);
    if (rows.isEmpty()) std::puts("no rows");
  });
  const double progressFloor = MedianMs(runs, [&] { PlainRead(course, "select * from unittree"); });
  Report("progress report (rows and counts)", progress, progressFloor, 40);

  const double overview = MedianMs(runs, [&] {
    const auto page = errorrecords::BuildOverviewPage(errList, user, tmp.path());
    if (page.codeLines == 0) std::puts("no code lines");
  });
  const double overviewFloor = MedianMs(runs, [&] { PlainRead(user, "select errcode from errsentence"); });
  Report("error overview", overview, overviewFloor, 15);

  // The walk as the search window runs it, down from the first node, for
  // a text that is nowhere: every exercise node is tested.
  QStringList keys;
  Recordset nodes = Recordset::Open(course, "select UNITID, isexercise from unittree order by UNITID");
  for (; !nodes.EOF_(); nodes.MoveNext())
    keys << (nodes.Field(1) == "1" ? "QUIZ_" : "UNIT_") + nodes.Field(0);
  const QString text = QStringLiteral("no such text anywhere");
  int hit = -1;
  const double search = MedianMs(runs, [&] {
    std::optional<QSet<QString>> hits;
    ThrottledPump pump;
    SearchCourse c;
    c.unitTextHit = [&](const QString& u) {
      if (!hits) hits = UnitTextHits(course, text);
      return hits->contains(NoCaseKey(u));
    };
    c.anyAnswerHit = [&] { return AnyAnswerHit(course, text); };
    c.step = [&] { pump(); };
    hit = SearchWalk(keys, 0, false, c);
  });
  const double searchFloor = MedianMs(runs, [&] {
    PlainRead(course, "select count(*) from unittree where TEXT like '%no such text anywhere%'");
  });
  Report(qPrintable(QStringLiteral("search, no hit, %1 nodes").arg(keys.size())), search, searchFloor, 30);
  if (hit != 0) std::printf("  (the search found node %d)\n", hit);
  return 0;
}
