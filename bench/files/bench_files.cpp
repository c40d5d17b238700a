// Prints the time to read the version stamp of the built program, the time
// and peak memory of copying a package of SIZE MB (default 1024), and
// settings reads and writes on the largest setup.set the program reads
// (with the read key on its last line), each beside a floor measured in the
// same run.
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
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using bench::MedianMs;

void Line(const char* what, double ms, const char* note = "") {
  std::printf("  %-44s %10.3f ms %s\n", what, ms, note);
}

// Runs work in a child process; its peak memory in MB (-1 on failure).
double PeakMbOfChild(const std::function<bool()>& work) {
  const pid_t pid = ::fork();
  if (pid == 0) _exit(work() ? 0 : 1);
  int status = 0;
  struct rusage use {};
  if (pid < 0 || ::wait4(pid, &status, 0, &use) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return use.ru_maxrss / 1024.0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int sizeMb = argc > 1 ? std::max(1, atoi(argv[1])) : 1024;
  QTemporaryDir dir;

  // A package copied as a course install copies it, in a child process,
  // against a child that copies nothing.
  const QString package = dir.path() + "/package.giz";
  {
    QFile f(package);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    const QByteArray block(1 << 20, 'p');
    for (int i = 0; i < sizeMb; ++i) f.write(block);
  }
  QElapsedTimer copyTime;
  copyTime.start();
  const double copyPeak = PeakMbOfChild([&] { return CopyFileOverwrite(package, dir.path() + "/copy.giz"); });
  const double copyMs = copyTime.nsecsElapsed() / 1e6;
  const double idlePeak = PeakMbOfChild([] { return true; });
  QFile::remove(package);
  QFile::remove(dir.path() + "/copy.giz");
  std::printf("Copy of a %d MB package\n", sizeMb);
  Line("copy (time)", copyMs);
  std::printf("  %-44s %10.1f MB (a child that copies nothing: %.1f MB)\n", "copy (peak memory)", copyPeak, idlePeak);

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

  // The largest setup.set the program reads: short keys first, then long
  // filler lines, then the key that is read.
  const QString path = dir.path() + "/setup.set";
  {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write("lastCourse=ENG101\r\n");
    const QByteArray filler(1000, 'x');
    for (qint64 n = 0, i = 0; n < kSettingsFileLimit - 4096; ++i) {
      const QByteArray line = "filler" + QByteArray::number(i) + "=" + filler + "\r\n";
      f.write(line);
      n += line.size();
    }
    f.write("pno=demo01\r\n");
  }
  std::printf("Settings file of %lld KB\n", static_cast<long long>(QFile(path).size() >> 10));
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
