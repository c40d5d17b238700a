// The accepted-sentence set read from a course database, its file and the
// window side of a build.
#include "coursefixture.h"
#include "exercise/sentenceset.h"
#include "reference_set.h"

#include <gtest/gtest.h>

namespace {

// Each test gets a fresh course database. LEXORIN_TRACE points the trace into the work root, and
// the hooks record enable and flash calls in order. TearDown resets both so later tests are not
// affected.
class SentenceSetFromCourse : public ::testing::Test {
 protected:
  void SetUp() override {
    trace_ = course_.root() + "/trace.txt";
    qputenv("LEXORIN_TRACE", trace_.toLocal8Bit());
    exercise::SentenceHooks().enableMain = [this](bool on) { calls_ << (on ? "enable" : "disable"); };
    exercise::SentenceHooks().hintFlash = [this](bool on) { calls_ << (on ? "flash on" : "flash off"); };
  }
  void TearDown() override {
    exercise::SentenceHooks() = {};
    qunsetenv("LEXORIN_TRACE");
  }
  QStringList File() {
    QStringList lines;
    ReadTextLines(exercise::TmpSentenceFile(), &lines, kListFileLimit);
    return lines;
  }
  QString Traced() { return QString::fromUtf8(testenv::ReadFile(trace_)); }

  fixture::Course course_;
  QString trace_;
  QStringList calls_;
};

// Q1 has two answers, in groups A and B. Its pairs are read in w_order, so "can" comes first, and
// the Q2 row is not read.
TEST_F(SentenceSetFromCourse, BuildsTheSetAndItsFile) {
  course_.answer("Q1", "I can swim.", "A");
  course_.answer("Q1", "We can swim.", "B");
  course_.answer("Q2", "Other.", "A");
  course_.equal("Q1", 2, "swim", "dive");
  course_.equal("Q1", 1, "can", "be able to");
  gsNowNodeKey = "QUIZ_Q1";
  // Empty input matches nothing, so best is empty.
  EXPECT_EQ(CalcCorrectSentence("", true, true), "NG|0|");
  QStringList set;
  for (int i = 1; i <= giTotalSentence; ++i) set << gsSentence[i] + "/" + QString::number(giSentenceGroup[i]);
  // Each answer gives four lower-case sentences, its original and three combinations; group A maps
  // to 1 and B to 2.
  EXPECT_EQ(set, QStringList({"i can swim./1", "i be able to swim./1", "i can dive./1", "i be able to dive./1",
                              "we can swim./2", "we be able to swim./2", "we can dive./2", "we be able to dive./2"}));
  // The file leaves out the originals.
  EXPECT_EQ(File(), QStringList({"i be able to swim.", "i can dive.", "i be able to dive.", "we be able to swim.",
                                 "we can dive.", "we be able to dive."}));
  // The window is disabled during the build; the flash goes off and then back on after the NG
  // verdict; then the window is enabled.
  EXPECT_EQ(calls_, QStringList({"disable", "flash off", "flash on", "enable"}));
  // Lower case and the blank before "." do not matter, because the comparison is word by word; all
  // six words match.
  EXPECT_EQ(CalcCorrectSentCheckOnly("We be able to dive ."), "OK|6|we be able to dive.");

  // Opening another exercise always replaces the set and the file, even
  // when the box still holds a correct answer of the new one.
  gsNowNodeKey = "QUIZ_Q2";
  calls_.clear();
  // The verdict quotes the stored answer with its case, while the set holds it in lower case.
  EXPECT_EQ(CalcCorrectSentence("Other.", true, true), "OK|2|Other.");
  EXPECT_EQ(giTotalSentence, 1);
  EXPECT_EQ(gsSentence[1], "other.");
  // With one answer and no pairs, no combination is produced, so the file stays empty.
  EXPECT_TRUE(File().isEmpty());
  EXPECT_EQ(calls_, QStringList({"disable", "flash off", "enable"}));  // OK: the flash stays off
  EXPECT_FALSE(Traced().contains("progress 6001"));
}

TEST_F(SentenceSetFromCourse, ManyPairsShowTheWaitNotice) {
  QString ans = "Start";
  for (int i = 0; i < 13; ++i) {
    ans += QString(" w%1").arg(i);
    course_.equal("Q1", i, QString("w%1").arg(i), QString("v%1").arg(i));
  }
  course_.answer("Q1", ans + ".");
  gsNowNodeKey = "QUIZ_Q1";
  // The wait notice shows only when the last argument is true.
  CalcCorrectSentence("", true, false);
  EXPECT_FALSE(Traced().contains("progress 6001"));
  CalcCorrectSentence("", true, true);
  EXPECT_TRUE(Traced().contains("progress 6001"));
  // 2^13 combinations do not fit: the set stops at its size.
  EXPECT_EQ(giTotalSentence, kMaxSentences);
  // The file holds one line fewer than the set, because the original is in the set but not in the
  // file.
  EXPECT_EQ(File().size(), kMaxSentences - 1);
}

// The demo exercise is built without the window, and its rows are read in w_order like the
// builder's, then compared with the literal build in lower case.
TEST_F(SentenceSetFromCourse, DemoExerciseMatchesTheLiteralBuild) {
  fixture::DemoCourse demo;
  ASSERT_TRUE(demo.ok()) << "demo course not built";
  gsNowNodeKey = "QUIZ_E1Q13";
  CalcCorrectSentence("", true, false);
  QVector<exercise::AnswerRow> answers;
  QVector<exercise::EqualRow> equals;
  for (Recordset rs = Recordset::Open(gsConnCourse, "select * from writ_ans where qcode = 'E1Q13'"); !rs.EOF_(); rs.MoveNext())
    answers.append({rs.Field("answer"), rs.Field("sgroup")});
  for (Recordset rs = Recordset::Open(gsConnCourse, "select * from ansequal where qcode = 'E1Q13' order by w_order");
       !rs.EOF_(); rs.MoveNext())
    equals.append({rs.Field("word"), rs.Field("equal")});
  const auto ref = reference::Build(answers, equals, "", true);
  QStringList set;
  for (int i = 1; i <= giTotalSentence; ++i) set << gsSentence[i];
  EXPECT_EQ(set, ref.sentences);
  EXPECT_EQ(File(), ref.fileLines);
  EXPECT_GT(giTotalSentence, 1000);
}

}  // namespace
