// Prints how often the real program waits for the disk on the learner's
// roads: a first start and a later one up to the loaded course, each tree
// node opened (units with their lesson page, exercises), and a sentence
// check the engine answers, recorded and then uploaded. A small library
// preloaded into the program (synccount.c) notes every sync call (fsync,
// fdatasync, sync_file_range, syncfs, sync, msync) as a line of the
// program's trace, so each falls under the script step that made it.
// Targets: a node opened makes at most one sync; a check makes no more than
// it made before the program's writes were synced to disk (the figures
// "before" were measured so, with that build's program as the argument).
// Run: build/bin/bench_syncs [program]
#include "foundation/globals.h"
#include "service/service.h"
#include "tests/e2e/program.h"

#include <QCoreApplication>
#include <QMap>
#include <QRegularExpression>
#include <cstdio>

namespace {

// What the program did before its writes were synced (one sync per file
// written, none for its folder).
constexpr int kStartBefore = 7;
constexpr int kLaterStartBefore = 6;
constexpr int kOpenBefore = 2;
constexpr int kCheckBefore = 24;

const QStringList kOpened = {"E1U2", "E1U1", "QUIZ_E1Q3", "QUIZ_E1Q2", "E1U2", "QUIZ_E1Q1"};

// The syncs of one run, by the script step that made them (step 0, "",
// before the script began: the start), each with the file it was for.
struct Sync {
  int step = 0;
  QString command, file;
};
struct Syncs {
  QList<Sync> all;
  int in(int step) const {
    int n = 0;
    for (const Sync& s : all) n += s.step == step;
    return n;
  }
  // The files of the steps from first up to (not with) last, by name, the
  // work root and the temporary files' endings left out.
  QMap<QString, int> files(const QStringList& trace, const QString& root, const QString& first,
                           const QString& last) const;
};

QString FileName(QString file, const QString& root) {
  file.remove(QStringLiteral(" (deleted)"));
  if (file.startsWith(root)) file = file.mid(root.size() + 1);
  static const QRegularExpression temp(QStringLiteral("\\.tmp-[A-Za-z0-9]{6}$"));
  static const QRegularExpression master(QStringLiteral("-mj[0-9A-F]+$"));
  static const QRegularExpression inode(QStringLiteral("#[0-9]+$"));
  file.remove(temp).replace(master, QStringLiteral("-mj*")).replace(inode, QStringLiteral("(renamed temporary file)"));
  return file.isEmpty() ? QStringLiteral("(work root)") : file;
}

Syncs Read(const QStringList& trace, const QString& root) {
  Syncs s;
  int step = 0;
  QString command;
  for (const QString& line : trace) {
    if (line.startsWith(QLatin1String("script "))) {
      ++step;
      command = line.mid(7);
    }
    if (line.startsWith(QLatin1String("sync "))) s.all.append({step, command, FileName(line.section(' ', 3), root)});
  }
  return s;
}

QMap<QString, int> Syncs::files(const QStringList& trace, const QString& root, const QString& first,
                                const QString& last) const {
  QMap<QString, int> out;
  bool on = first.isEmpty();
  for (const QString& line : trace) {
    if (line == "script " + first) on = true;
    if (line == "script " + last) on = false;
    if (on && line.startsWith(QLatin1String("sync "))) ++out[FileName(line.section(' ', 3), root)];
  }
  return out;
}

QString Listed(const QMap<QString, int>& files) {
  QStringList parts;
  for (auto it = files.cbegin(); it != files.cend(); ++it) parts << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
  return parts.join(QStringLiteral(", "));
}

void Row(const char* what, int n, int before, int target) {
  std::printf("  %-44s %4d", what, n);
  if (before >= 0) std::printf("   before %3d", before);
  if (target >= 0) std::printf("   (target <= %d) %s", target, n <= target ? "ok" : "OVER");
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString program = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  gsSoftCode = "lxr";
  QTemporaryDir data;
  service::Service svc(data.path());
  if (svc.start(0) < 0) return 1;

  ProgramOptions o;
  o.serverBase = svc.baseUrl();
  o.course = "ENG101";
  o.program = program;
  o.env = {{"LD_PRELOAD", QStringLiteral(LEXORIN_SYNC_COUNTER)}};
  o.script = {"wait course loaded ENG101"};
  for (const QString& key : kOpened) o.script << "open " + key;
  o.script << "type I is a student."
           << "enter"
           << "wait engine check recorded"
           << "wait upload delivered"
           << "quit";
  RunningProgram first(o);
  if (!first.waitForExit(120000) || !first.trace().contains("upload delivered 1, up to 1")) {
    std::printf("the program did not run the script to its end:\n%s\n", qPrintable(first.traceText()));
    return 1;
  }
  const QStringList trace = first.trace();
  const Syncs s = Read(trace, first.workRoot());

  // The same work root started again: no first-run set-up.
  ProgramOptions again = o;
  again.course.clear();
  again.workRoot = first.workRoot();
  again.script = {"wait course loaded ENG101", "quit"};
  RunningProgram later(again);
  const bool laterRan = later.waitForExit(120000) && later.trace().contains("course loaded ENG101");
  const Syncs l = Read(later.trace(), first.workRoot());

  // Script step i + 2 opens kOpened[i] (step 1 waits for the course).
  int mostPerOpen = 0;
  for (int i = 0; i < kOpened.size(); ++i) mostPerOpen = std::max(mostPerOpen, s.in(i + 2));
  int check = 0;
  bool on = false;
  for (const Sync& sync : s.all) {
    if (sync.command == QLatin1String("enter")) on = true;
    if (sync.command == QLatin1String("quit")) on = false;
    if (on) ++check;
  }

  std::printf("Disk syncs on the learner's roads (demo course ENG101, %s):\n",
              program.isEmpty() ? "this build's program" : qPrintable(program));
  Row("first start to the loaded course", s.in(0), kStartBefore, -1);
  std::printf("    %s\n", qPrintable(Listed(s.files(trace, first.workRoot(), QString(), "wait course loaded ENG101"))));
  if (laterRan) {
    Row("later start to the loaded course", l.in(0), kLaterStartBefore, -1);
    std::printf("    %s\n", qPrintable(Listed(l.files(later.trace(), first.workRoot(), QString(), "wait course loaded ENG101"))));
  }
  Row(qPrintable(QStringLiteral("tree node opened, most of %1").arg(kOpened.size())), mostPerOpen, kOpenBefore, 1);
  Row("sentence check, recorded and uploaded", check, kCheckBefore, kCheckBefore);
  std::printf("    %s\n", qPrintable(Listed(s.files(trace, first.workRoot(), "enter", "quit"))));
  svc.stop();
  return mostPerOpen <= 1 && check <= kCheckBefore ? 0 : 1;
}
