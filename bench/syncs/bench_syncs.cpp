// Prints how often the real program waits for the disk on the learner's
// roads: a first start and a later one up to the loaded course, each tree
// node opened (units with their lesson page, exercises), and two sentence
// checks the engine answers, each recorded and then uploaded (the first
// makes the upload queue, the second finds it). A small library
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
constexpr int kFirstCheckBefore = 24;
constexpr int kCheckBefore = 20;

const QStringList kOpened = {"E1U2", "E1U1", "QUIZ_E1Q3", "QUIZ_E1Q2", "E1U2", "QUIZ_E1Q1"};

// The syncs of one run, each with the script step that made it (step 0
// before the script began: the start) and the file it was for, the work
// root and the temporary files' endings left out.
struct Sync {
  int step = 0;
  QString file;
};
struct Run {
  QStringList commands;  // the script's commands by step, from step 1
  QList<Sync> syncs;
  // The syncs of steps from up to (not with) to.
  QList<Sync> steps(int from, int to) const {
    QList<Sync> out;
    for (const Sync& s : syncs)
      if (s.step >= from && s.step < to) out << s;
    return out;
  }
  // The step of the nth (from 0) command beginning with word, or 0.
  int step(const QString& word, int nth = 0) const {
    for (int i = 0; i < commands.size(); ++i)
      if (commands.at(i).startsWith(word) && nth-- == 0) return i + 1;
    return 0;
  }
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

Run Read(const QStringList& trace, const QString& root) {
  Run r;
  for (const QString& line : trace) {
    if (line.startsWith(QLatin1String("script ")) && !line.startsWith(QLatin1String("script done")) &&
        !line.startsWith(QLatin1String("script stopped")))
      r.commands << line.mid(7);
    if (line.startsWith(QLatin1String("sync "))) r.syncs.append({int(r.commands.size()), FileName(line.section(' ', 3), root)});
  }
  return r;
}

QString Listed(const QList<Sync>& syncs) {
  QMap<QString, int> files;
  for (const Sync& s : syncs) ++files[s.file];
  QStringList parts;
  for (auto it = files.cbegin(); it != files.cend(); ++it) parts << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
  return parts.isEmpty() ? QStringLiteral("none") : parts.join(QStringLiteral(", "));
}

void Row(const char* what, const QList<Sync>& syncs, int before, int target, bool* ok = nullptr) {
  const int n = int(syncs.size());
  std::printf("  %-46s %4d", what, n);
  if (before >= 0) std::printf("   before %3d", before);
  if (target >= 0) std::printf("   (target <= %d) %s", target, n <= target ? "ok" : "OVER");
  std::printf("\n    %s\n", qPrintable(Listed(syncs)));
  if (ok && target >= 0 && n > target) *ok = false;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString program = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  gsSoftCode = "lxr";
  QTemporaryDir data;
  service::Service svc(data.path());
  if (svc.start(0) < 0) return 1;

  // Nodes opened, then two checks the engine answers with an error: the
  // first makes the upload queue, the second finds it.
  ProgramOptions o;
  o.serverBase = svc.baseUrl();
  o.course = "ENG101";
  o.program = program;
  o.env = {{"LD_PRELOAD", QStringLiteral(LEXORIN_SYNC_COUNTER)}};
  o.script = {"wait course loaded ENG101"};
  for (const QString& key : kOpened) o.script << "open " + key;
  o.script << "type I is a student."
           << "enter"
           << "wait engine check recorded E1Q1"
           << "wait upload delivered 1, up to 1"
           << "open QUIZ_E1Q2"
           << "type He are my teacher."
           << "enter"
           << "wait engine check recorded E1Q2"
           << "wait upload delivered 1, up to 2"
           << "quit";
  RunningProgram first(o);
  if (!first.waitForExit(120000) || !first.trace().contains("script quit")) {
    std::printf("the program did not run the script to its end:\n%s\n", qPrintable(first.traceText()));
    return 1;
  }
  const Run r = Read(first.trace(), first.workRoot());

  // The same work root started again: no first-run set-up.
  ProgramOptions again = o;
  again.course.clear();
  again.workRoot = first.workRoot();
  again.script = {"wait course loaded ENG101", "quit"};
  RunningProgram later(again);
  const bool laterRan = later.waitForExit(120000) && later.trace().contains("course loaded ENG101");
  const Run l = Read(later.trace(), first.workRoot());

  bool ok = true;
  std::printf("Disk syncs on the learner's roads (demo course ENG101, %s):\n",
              program.isEmpty() ? "this build's program" : qPrintable(program));
  Row("first start to the loaded course", r.steps(0, 1), kStartBefore, -1);
  if (laterRan) Row("later start to the loaded course", l.steps(0, 1), kLaterStartBefore, -1);
  QList<Sync> most;
  for (int nth = 0; const int step = r.step(QStringLiteral("open "), nth); ++nth) {
    const QList<Sync> open = r.steps(step, step + 1);
    if (open.size() > most.size() || nth == 0) most = open;
  }
  Row("tree node opened, the most of 7", most, kOpenBefore, 1, &ok);
  const int enter1 = r.step(QStringLiteral("enter")), enter2 = r.step(QStringLiteral("enter"), 1);
  Row("first check, recorded and uploaded", r.steps(enter1, r.step(QStringLiteral("open QUIZ_E1Q2"), 1)),
      kFirstCheckBefore, kFirstCheckBefore, &ok);
  Row("later check, recorded and uploaded", r.steps(enter2, r.step(QStringLiteral("quit"))), kCheckBefore,
      kCheckBefore, &ok);
  svc.stop();
  return ok ? 0 : 1;
}
