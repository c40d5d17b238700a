// Prints the time a drain of 1,000 queued uploads takes against the
// stand-in service on the loopback address, beside the floors: the same
// 1,000 uploads posted one after another with a plain request each, and
// over one kept connection, in the same run. Run:
// build/bin/bench_queue [uploads] [runs]
#include "bench/benchtime.h"
#include "foundation/globals.h"
#include "foundation/uploadqueue.h"
#include "platform/db.h"
#include "platform/http.h"
#include "service/service.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using bench::Median;

uploadqueue::Upload Row(int i) {
  uploadqueue::Upload u;
  u.pno = "A123";
  u.pass = "pw";
  u.courseId = "C01";
  u.qcode = QStringLiteral("Q%1").arg(i % 50 + 1, 4, 10, QChar('0'));
  u.flag = "3";
  u.sentence = QStringLiteral("I get up at seven every morning, number %1.").arg(i);
  return u;
}

bool Fill(int n) {
  // As the recording does it: a connection with the queue attached.
  auto db = Database::Create(gsTmpPath + "/scratch.mdb");
  if (!db || !uploadqueue::Attach(*db)) return false;
  Transaction tx(*db);
  for (int i = 0; i < n; ++i)
    if (!uploadqueue::Enqueue(*db, Row(i))) return false;
  return tx.commit();
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int n = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 1000;
  const int runs = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 3;
  QTemporaryDir root;
  gsTmpPath = root.path();
  gsSoftCode = "lxr";
  gsPno = "A123";
  gsPassword = "pw";
  if (!uploadqueue::EnsureQueue()) {
    std::printf("cannot make the queue database\n");
    return 1;
  }
  // Each measurement talks to a fresh stand-in, so none pays for the rows
  // an earlier one left in the server's database.
  auto fresh = [](QTemporaryDir& data) {
    auto svc = std::make_unique<service::Service>(data.path());
    svc->start(0);
    service::SetAccount(*svc, "A123", "pw");
    gsMainServerURL = svc->baseUrl();
    return svc;
  };

  std::vector<double> drains, floors, keptFloors;
  for (int r = 0; r < runs; ++r) {
    QElapsedTimer t;
    {
      // The floor: each upload posted plainly, a connection of its own.
      QTemporaryDir data;
      auto svc = fresh(data);
      CurlHttp plain;
      t.start();
      for (int i = 0; i < n; ++i) plain.send(uploadqueue::UploadRequest(gsMainServerURL, Row(i)));
      floors.push_back(t.nsecsElapsed() / 1e6);
      svc->stop();
    }
    {
      // What the server itself needs: the same posts over one kept-alive
      // connection, nothing queued or removed.
      QTemporaryDir data;
      auto svc = fresh(data);
      CurlSession kept;
      t.restart();
      for (int i = 0; i < n; ++i) kept.send(uploadqueue::UploadRequest(gsMainServerURL, Row(i)));
      keptFloors.push_back(t.nsecsElapsed() / 1e6);
      svc->stop();
    }
    {
      QTemporaryDir data;
      auto svc = fresh(data);
      if (!Fill(n)) {
        std::printf("cannot fill the queue\n");
        return 1;
      }
      t.restart();
      const bool drained = uploadqueue::DrainAndWait("C01");
      drains.push_back(t.nsecsElapsed() / 1e6);
      if (!drained || uploadqueue::PendingCount() != 0)
        std::printf("  run %d: %d uploads still queued\n", r + 1, uploadqueue::PendingCount());
      svc->stop();
    }
  }
  const double drain = Median(drains), floor = Median(floors), keptFloor = Median(keptFloors);
  std::printf("Upload queue, %d uploads, loopback, median of %d runs:\n", n, runs);
  std::printf("  %-34s %9.1f ms (%.2f ms each)\n", "drain", drain, drain / n);
  std::printf("  %-34s %9.1f ms (%.2f ms each)\n", "floor: plain posts, one connection each", floor, floor / n);
  std::printf("  %-34s %9.1f ms (%.2f ms each)\n", "floor: plain posts, one kept connection", keptFloor,
              keptFloor / n);
  // Each delivered row is removed before the next upload goes: the drain
  // may cost that much more than the server alone.
  std::printf("  drain / kept-connection floor: %.2f   (target <= 1.5) %s\n", drain / keptFloor,
              drain <= 1.5 * keptFloor ? "ok" : "OVER");
  return 0;
}
