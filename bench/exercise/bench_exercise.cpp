// Prints build, verdict and hint-step times for the heaviest exercise of
// the built demo courses and for a synthetic exercise with 20 applicable
// pairs. Run: build/bin/bench_exercise [course build folder]
#include "exercise/answerbox.h"
#include "exercise/hints.h"
#include "exercise/sentenceset.h"
#include "foundation/globals.h"
#include "platform/db.h"
#include "platform/files.h"
#include "reference_set.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Median wall time of fn in milliseconds over runs; cpuMs, when given,
// gets the median processor time of this thread (on a busy machine the
// wall time also holds the time other programs ran).
double MedianMs(int runs, const std::function<void()>& fn, double* cpuMs = nullptr) {
  std::vector<double> t, c;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    const double cpu0 = ThreadCpuMs();
    timer.start();
    fn();
    t.push_back(timer.nsecsElapsed() / 1e6);
    c.push_back(ThreadCpuMs() - cpu0);
  }
  std::sort(t.begin(), t.end());
  std::sort(c.begin(), c.end());
  if (cpuMs) *cpuMs = c[c.size() / 2];
  return t[t.size() / 2];
}

void Report(const char* what, double ms, double targetMs) {
  std::printf("  %-44s %9.3f ms   (target < %g ms) %s\n", what, ms, targetMs, ms < targetMs ? "ok" : "OVER");
}

struct Heaviest {
  QString conn, qcode;
  int pairs = -1;
};

Heaviest FindHeaviest(const QString& root) {
  Heaviest h;
  QDirIterator it(root, {"Lexorin.mdb"}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    Recordset rs = Recordset::Open(path,
                                   "select qcode, count(*) as n from ansequal group by qcode order by n desc");
    if (rs.ok() && !rs.EOF_() && rs.Field("n").toInt() > h.pairs) {
      h = {path, rs.Field("qcode"), rs.Field("n").toInt()};
    }
  }
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QString courses = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(LEXORIN_COURSE_BUILD_DIR);
  QTemporaryDir tmp;
  gsTmpPath = tmp.path();
  gsAppFolder = "Lexorin";
  QDir().mkpath(gsTmpPath + "/Lexorin");

  // The demo course's heaviest exercise, read from its database as an
  // opened exercise would.
  const Heaviest h = FindHeaviest(courses);
  if (h.pairs < 0) {
    std::printf("no built course database under %s\n", qPrintable(courses));
  } else {
    gsConnCourse = h.conn;
    gsNowNodeKey = "QUIZ_" + h.qcode;
    QString verdict;
    double buildCpu = 0;
    const double build = MedianMs(21, [&] { verdict = CalcCorrectSentence("", true, false); }, &buildCpu);
    std::printf("Demo exercise %s (%d equal rows, %d sentences)\n", qPrintable(h.qcode), h.pairs, giTotalSentence);
    // What opening the exercise costs: database, set, verdict tables and
    // tmpSentence.txt.
    Report("build from the course database", build, 5);
    std::printf("  %-44s %9.3f ms\n", "  processor time of that build", buildCpu);
    const QString last = gsSentence[giTotalSentence];
    const double ng = MedianMs(201, [] { CalcCorrectSentCheckOnly("My little sister and I often walk home."); });
    const double ok = MedianMs(201, [&] { CalcCorrectSentCheckOnly(last); });
    Report("verdict, sentence not in the set", ng, 1);
    Report("verdict, last sentence of the set", ok, 1);

    // One keystroke at a word boundary: key rules, then the tracking step
    // (group choice over the set, position from the start of the text).
    ShowQuizHintInit();
    ShowQuizHintArrange();
    const QString typed = "My little sister and I often take a walk in the beautiful park near our school after ";
    const double key = MedianMs(201, [&] {
      exercise::AnswerKeyDown(32, 0, false, typed.left(typed.size() - 1), typed.size() - 1);
      exercise::AnswerKeyPress(typed.left(typed.size() - 1), typed.size() - 1, u' ');
      StartInputProcess(typed, 32);
    });
    Report("keystroke at a word boundary (hint step)", key, 1);

    // The same exercise built the literal way, for comparison.
    QVector<exercise::AnswerRow> answers;
    QVector<exercise::EqualRow> equals;
    for (Recordset rs = Recordset::Open(h.conn, "select * from writ_ans where qcode = ? order by sgroup", {h.qcode});
         !rs.EOF_(); rs.MoveNext())
      answers.append({rs.Field("answer"), rs.Field("sgroup")});
    for (Recordset rs = Recordset::Open(h.conn, "select * from ansequal where qcode = ? order by w_order", {h.qcode});
         !rs.EOF_(); rs.MoveNext())
      equals.append({rs.Field("word"), rs.Field("equal")});
    double coreCpu = 0;
    const double core = MedianMs(101, [&] { exercise::BuildSentenceSet(answers, equals, "", true); }, &coreCpu);
    std::printf("  %-44s %9.3f ms   (target < 1 ms) %s\n", "  of which the set alone (no database, file)", core,
                core < 1 ? "ok" : "OVER");
    std::printf("  %-44s %9.3f ms\n", "    processor time of the set alone", coreCpu);
    exercise::SentenceSetBuild built = exercise::BuildSentenceSet(answers, equals, "", true);
    const double store = MedianMs(21, [&] { exercise::StoreSentenceSet(built); });
    std::printf("  %-44s %9.3f ms\n", "  of which the verdict tables", store);
    const double dbRead = MedianMs(21, [&] {
      QVector<exercise::AnswerRow> a;
      QVector<exercise::EqualRow> e;
      for (Recordset rs = Recordset::Open(h.conn, "select * from writ_ans where qcode = ? order by sgroup", {h.qcode});
           !rs.EOF_(); rs.MoveNext())
        a.append({rs.Field("answer"), rs.Field("sgroup")});
      for (Recordset rs = Recordset::Open(h.conn, "select * from ansequal where qcode = ? order by w_order", {h.qcode});
           !rs.EOF_(); rs.MoveNext())
        e.append({rs.Field("word"), rs.Field("equal")});
    });
    std::printf("  %-44s %9.3f ms\n", "  of which the database", dbRead);
    const double file = MedianMs(21, [&] { WriteScratchTextLines(exercise::TmpSentenceFile(), built.fileLines); });
    std::printf("  %-44s %9.3f ms\n", "  of which tmpSentence.txt", file);
    const double literal = MedianMs(1, [&] { reference::Build(answers, equals, "", true); });
    std::printf("  %-44s %9.3f ms\n", "same set, every subset tried (literal)", literal);
  }

  // Synthetic: 20 pairs that all apply, so the full set would hold 2^20
  // sentences; the build stops at the table size.
  QString ans = "Start";
  QVector<exercise::EqualRow> twenty;
  for (int i = 0; i < 20; ++i) {
    ans += QString(" w%1").arg(i);
    twenty.append({QString("w%1").arg(i), QString("v%1 x").arg(i)});
  }
  ans += ".";
  exercise::SentenceSetBuild b;
  const double build = MedianMs(21, [&] { b = exercise::BuildSentenceSet({{ans, "A"}}, twenty, "", true); });
  const double store = MedianMs(21, [&] { exercise::StoreSentenceSet(b); });
  std::printf("Synthetic exercise (20 applicable pairs, %lld sentences)\n", static_cast<long long>(b.sentences.size()));
  Report("build", build, 20);
  Report("build + verdict tables", build + store, 20);
  const QString last = gsSentence[giTotalSentence];
  const double ng = MedianMs(201, [] { CalcCorrectSentCheckOnly("Start w0 w1 w2 w3 v4 x w5 nothing."); });
  const double ok = MedianMs(201, [&] { CalcCorrectSentCheckOnly(last); });
  Report("verdict, sentence not in the set", ng, 1);
  Report("verdict, last sentence of the set", ok, 1);
  // No sentence begins with the text: the group choice walks the whole set.
  const QString typed = "Start w0 w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 nothing like this ";
  const double key = MedianMs(201, [&] { StartInputProcess(typed, 32); });
  Report("keystroke at a word boundary (hint step)", key, 1);
  return 0;
}
