#include "exercise/sentenceset.h"
#include "reference_set.h"

#include <gtest/gtest.h>

#include <random>

using exercise::AnswerRow;
using exercise::BuildSentenceSet;
using exercise::EqualRow;

namespace {

QStringList Set() {
  QStringList s;
  for (int i = 1; i <= giTotalSentence; ++i) s << gsSentence[i];
  return s;
}

TEST(SentenceSet, NoPairsGivesTheModelAnswersOnly) {
  const auto b = BuildSentenceSet({{"I can swim.", "A"}, {"We can swim.", "B"}}, {}, "", true);
  EXPECT_EQ(b.sentences, QStringList({"i can swim.", "we can swim."}));
  EXPECT_EQ(b.groups, QVector<short>({1, 2}));
  EXPECT_TRUE(b.fileLines.isEmpty());
  EXPECT_EQ(b.verdict, "NG|0|");
}

TEST(SentenceSet, ExactTestIgnoresBlanksButNotCase) {
  const QVector<AnswerRow> ans{{"I can swim.", "A"}};
  EXPECT_EQ(BuildSentenceSet(ans, {}, "I can swim .", true).verdict, "OK|4|I can swim.");
  EXPECT_TRUE(BuildSentenceSet(ans, {}, "i can swim.", true).verdict.startsWith("NG|"));
  // A pair that leaves the answer unchanged makes a pass meet the answer
  // again; its lower-cased final test then accepts the lower-case input.
  const auto b = BuildSentenceSet(ans, {{"dog", "cat"}}, "i can swim.", true);
  EXPECT_EQ(b.verdict, "OK|4|I can swim.");
}

TEST(SentenceSet, VariantsAreWrittenWithoutTheModelAnswer) {
  const auto b = BuildSentenceSet({{"I can swim.", "A"}}, {{"can", "be able to"}}, "", true);
  EXPECT_EQ(b.sentences, QStringList({"i can swim.", "i be able to swim."}));
  EXPECT_EQ(b.fileLines, QStringList({"i be able to swim."}));
}

TEST(SentenceSet, CapitalWordsComeBackInTheFile) {
  const auto b = BuildSentenceSet({{"Tom and I like Taipei.", "A"}}, {{"like", "love"}}, "", true);
  EXPECT_EQ(b.sentences.value(1), "tom and i love taipei.");
  // "Tom" is the first word, so it is not remembered; "I" and "Taipei" are.
  EXPECT_EQ(b.fileLines, QStringList({"tom and I love Taipei."}));
  // Lone "i" anywhere in a longer sentence, and a word that only ends in "i".
  const auto c = BuildSentenceSet({{"When I run with Ami, I think I can.", "A"}}, {{"run", "walk"}}, "", true);
  EXPECT_EQ(c.fileLines, QStringList({"when I walk with Ami, I think I can."}));
}

TEST(SentenceSet, PairsAreDistinctAndReordered) {
  const QVector<EqualRow> rows{{"a", "b"}, {"c", "a b"}, {" a ", "b"}};
  EXPECT_EQ(exercise::PrepareEqualPairs(rows, true), QStringList({"c = a b", "a = b"}));
}

TEST(SentenceSet, PairApplicationRules) {
  struct Case {
    const char *s, *w, *e, *out;
  } cases[] = {
      {"i can swim.", "can", "be able to", "i be able to swim."},
      {"has a cat and a hat.", "a", "one", "has one cat and one hat."},  // one-letter word
      {"has a cat and a hat.", "a", "b a", "has b a cat and b a hat."},  // equal ends with the word
      {"a cat has a hat.", "a", "one", "one cat has a hat."},  // replaced at the start: done
      {"a a a.", "a", "a", "a a a."},
      {"cab is a.", "a", "x", "cab is x."},
      {"be able to can.", "can", "be able to", "be able to can."},  // equal already leads
      {"can i can.", "can", "may", "may i can."},                  // replaced at the start
      {"scan it.", "can", "may", "scan it."},
      {"the café is nice, and so is the other café", "café", "bar",
       "the bar is nice, and so is the other bar"},  // a word past the last full block of text
      {"walking is what we like; walk.", "walk", "run", "walking is what we like; run."},
  };
  for (const auto& c : cases) EXPECT_EQ(exercise::ApplyEqualPair(c.s, c.w, c.e), QString(c.out)) << c.s;
}

TEST(SentenceSet, TiesKeepTheFirstSentenceMet) {
  giTotalSentence = 0;
  EXPECT_EQ(CalcCorrectSentCheckOnly("I can swim."), "NG|0|");
  exercise::StoreSentenceSet(
      BuildSentenceSet({{"I can run.", "A"}, {"I can swim.", "A"}}, {{"run", "jog"}}, "", true));
  ASSERT_EQ(Set(), QStringList({"i can run.", "i can jog.", "i can swim."}));
  EXPECT_EQ(CalcCorrectSentCheckOnly("I can fly."), "NG|2|i can run.");
  EXPECT_EQ(CalcCorrectSentCheckOnly("I can swim fast."), "NG|3|i can swim.");
  EXPECT_EQ(CalcCorrectSentCheckOnly("i CAN jog ."), "OK|4|i can jog.");
  // During a build, model answers are met before any variant.
  const auto b = BuildSentenceSet({{"I can run.", "A"}, {"I can swim.", "A"}}, {{"run", "jog"}}, "I can jog far.", true);
  EXPECT_EQ(b.verdict, "NG|3|i can jog.");
  const auto tie = BuildSentenceSet({{"I can run.", "A"}, {"I can swim.", "A"}}, {{"run", "jog"}}, "I can x.", true);
  EXPECT_EQ(tie.verdict, "NG|2|I can run.");
}

// The leading-word walk ends where the candidate's words end.
TEST(SentenceSet, LeadingCountStopsAtTheCandidatesEnd) {
  exercise::StoreSentenceSet(BuildSentenceSet({{"Go", "A"}}, {}, "", true));
  EXPECT_EQ(CalcCorrectSentCheckOnly("Go go go."), "NG|1|go");
}

TEST(SentenceSet, LimitsStopCleanly) {
  // 60 distinct pairs: the first 50 are kept.
  QVector<EqualRow> many;
  QString ans = "Start";
  for (int i = 0; i < 60; ++i) many.append({QString("w%1").arg(i), QString("v%1").arg(i)});
  bool limit = false;
  EXPECT_EQ(exercise::PrepareEqualPairs(many, true, &limit).size(), 50);
  EXPECT_TRUE(limit);

  // 20 independent pairs: 2^20 variants do not fit; the set stops at its
  // size, keeps a place for every model answer, and what it holds is the
  // start of the full list of each answer.
  QVector<EqualRow> twenty;
  for (int i = 0; i < 20; ++i) {
    ans += QString(" w%1").arg(i);
    twenty.append({QString("w%1").arg(i), QString("v%1").arg(i)});
  }
  const QVector<AnswerRow> answers{{ans + ".", "A"}, {"Other w0 w1.", "B"}};
  const auto full = BuildSentenceSet(answers, twenty, "", true);
  EXPECT_EQ(full.sentences.size(), kMaxSentences);
  EXPECT_TRUE(full.limitReached);
  EXPECT_EQ(full.sentences.last(), "other w0 w1.");
  EXPECT_EQ(full.groups.last(), 2);

  const auto small = BuildSentenceSet(answers, twenty, "", true, 40);
  ASSERT_EQ(small.sentences.size(), 40);
  EXPECT_EQ(small.sentences.mid(0, 39), full.sentences.mid(0, 39));
  EXPECT_EQ(small.sentences[39], "other w0 w1.");
}

// Many small random exercises: the fast builder and the literal one agree
// on the list, its groups, the file and both verdicts.
TEST(SentenceSet, AgreesWithTheLiteralBuilder) {
  const QStringList vocab{"a", "b", "c", "i", "I", "an", "cat", "Tom", "can", "be", "able", "to", "A"};
  const QStringList marks{".", "!", "?", ""};
  std::mt19937 rng(20261212);
  auto pick = [&](const QStringList& l) { return l[rng() % l.size()]; };
  auto sentence = [&](int maxWords) {
    QStringList w;
    const int n = 1 + rng() % maxWords;
    for (int i = 0; i < n; ++i) w << pick(vocab);
    QString s = w.join(rng() % 6 ? " " : "  ");
    if (rng() % 5 == 0) s.insert(s.indexOf(' ') < 0 ? s.size() : s.indexOf(' '), ",");
    return s + pick(marks);
  };
  int oks = 0;
  for (int round = 0; round < 600; ++round) {
    QVector<AnswerRow> answers;
    const int na = 1 + rng() % 3;
    for (int i = 0; i < na; ++i) answers.append({sentence(6), QString(QChar(char16_t('A' + rng() % 3)))});
    QVector<EqualRow> equals;
    const int np = rng() % 9;
    for (int i = 0; i < np; ++i) {
      QString e = pick(vocab);
      if (rng() % 2) e += " " + pick(vocab);
      equals.append({pick(vocab), e});
    }
    const bool lower = rng() % 4 != 0;
    const auto probe = reference::Build(answers, equals, "", lower);
    QStringList inputs{"", sentence(6), answers[0].answer.toUpper(), answers[0].answer + " "};
    if (!probe.fileLines.isEmpty()) inputs << probe.fileLines[rng() % probe.fileLines.size()];
    inputs << probe.sentences[rng() % probe.sentences.size()];
    for (const QString& input : inputs) {
      const auto ref = reference::Build(answers, equals, input, lower);
      const auto fast = BuildSentenceSet(answers, equals, input, lower);
      ASSERT_EQ(fast.pairs, ref.pairs) << round;
      ASSERT_EQ(fast.sentences, ref.sentences) << round << " " << input.toStdString();
      ASSERT_EQ(fast.groups, ref.groups) << round;
      ASSERT_EQ(fast.fileLines, ref.fileLines) << round;
      ASSERT_EQ(fast.verdict, ref.verdict) << round << " input " << input.toStdString();
      oks += fast.ok;
      exercise::StoreSentenceSet(fast);
      ASSERT_EQ(CalcCorrectSentCheckOnly(input), reference::CheckOnly(ref.sentences, input)) << round;
    }
  }
  EXPECT_GT(oks, 300);  // the OK paths were exercised, not only NG
}

}  // namespace
