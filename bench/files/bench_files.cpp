// Prints the time to read the version stamp of the built program, and of
// settings reads and writes on a large setup.set (SIZE MB, default 200,
// with the read key on its last line), each beside one plain read of the
// same file measured in the same run.
// Run: build/bin/bench_files [SIZE_MB]
#include "bench/benchtime.h"
#include "foundation/settings.h"
#include "platform/files.h"
#include "platform/fileversion.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

using bench::MedianMs;

void Line(const char* what, double ms, const char* note = "") {
  std::printf("  %-44s %10.3f ms %s\n", what, ms, note);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int sizeMb = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

  // The version stamp of the program, against reading the whole file.
  const QString program = QStringLiteral(LEXORIN_PROGRAM);
  QString version;
  const double stamp = MedianMs(101, [&] { version = ReadFileVersionStamp(program); });
  const double whole = MedianMs(11, [&] {
    QByteArray bytes;
    ReadAllBytes(program, &bytes, qint64(1) << 30);
  });
  std::printf("Version stamp of %s (%lld MB): %s\n", qPrintable(program),
              static_cast<long long>(QFile(program).size() >> 20), qPrintable(version));
  Line("read the stamp", stamp, stamp <= 1 ? "(target <= 1 ms) ok" : "(target <= 1 ms) OVER");
  Line("read the whole file (floor of the old way)", whole);

  // A large setup.set: short keys first, then long filler lines, then the
  // key that is read.
  QTemporaryDir dir;
  const QString path = dir.path() + "/setup.set";
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write("lastCourse=ENG101\r\n");
    const QByteArray filler(1000, 'x');
    for (qint64 n = 0, i = 0; n < (qint64(sizeMb) << 20); ++i) {
      const QByteArray line = "filler" + QByteArray::number(i) + "=" + filler + "\r\n";
      f.write(line);
      n += line.size();
    }
    f.write("pno=demo01\r\n");
  }
  std::printf("Settings file of %d MB\n", sizeMb);
  const double plain = MedianMs(5, [&] {
    QByteArray bytes;
    ReadAllBytes(path, &bytes, kSettingsFileLimit);
  });
  QElapsedTimer t;
  t.start();
  const QString pno = SetFileValue(path, "R", "pno", "");
  const double first = t.nsecsElapsed() / 1e6;
  const double again = MedianMs(101, [&] { SetFileValue(path, "R", "pno", ""); });
  const double same = MedianMs(21, [&] { SetFileValue(path, "W", "lastCourse", "ENG101"); });
  int flip = 0;
  const double changed = MedianMs(3, [&] { SetFileValue(path, "W", "lastCourse", ++flip % 2 ? "ENG102" : "ENG101"); });
  Line("plain read of the file (floor)", plain);
  Line("first read of a key (file read and parsed)", first, pno == "demo01" ? "" : "WRONG VALUE");
  Line("each later read, file unchanged", again);
  Line("write of an unchanged value (nothing written)", same);
  Line("write of a changed value (whole file written)", changed);
  return 0;
}
