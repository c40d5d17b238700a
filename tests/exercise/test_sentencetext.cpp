/*
 * Tests the sentence normalisers SplitSentence and TokenizeSentence and the token finder
 * FindWordPosition. Two helpers build each normal form as a chain of whole-text replaces, and a
 * random test requires the one-scan functions to give the same text. Fixed cases then pin the
 * forms and the positions found.
 */
#include "exercise/sentencetext.h"

#include <gtest/gtest.h>

namespace {

// The chain of whole-text replaces the normal forms are defined by; the
// one-scan versions must give the same text.
QString SplitByReplaces(const QString& in, const QString& ch) {
  QString s = TrimBlanks(in);
  for (QString m : {".", ",", "?", ";", "!"}) s.replace(m, " " + m);
  for (int n = 50; n >= 2; --n) s.replace(QString(n, ' '), " ");
  s.replace(" ", ch);
  if (s.endsWith(ch)) s.chop(1);
  return s;
}
// Runs of "@" are collapsed from length 2 upward, so "a ,  b" becomes "a@@,@@@b" and then
// "a@,@@b": a double "@" survives.
QString TokenizeByReplaces(const QString& in) {
  QString t = TrimBlanks(in);
  t.replace(" ", "@");
  for (QString m : {",", ".", ";", "?", "!"}) t.replace(m, "@" + m + "@");
  for (int n = 2; n <= 10; ++n) t.replace(QString(n, '@'), "@");
  return t;
}

TEST(SentenceText, SplitSentenceForms) {
  struct Case {
    const char* in;
    const char* ch;
    const char* out;
  } cases[] = {
      {"I can swim ,too!", "|", "I|can|swim|,too|!"},
      {"  I can swim.  ", " ", "I can swim ."},
      {"I can swim .", " ", "I can swim ."},
      {"Hello,Tom.", "|", "Hello|,Tom|."},
      {"", "|", ""},
      {"a    b", "|", "a|b"},
      {".", "|", "|."},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitSentence(c.in, c.ch), QString(c.out)) << c.in;
}

TEST(SentenceText, OneScanFormsMatchTheReplaceChains) {
  const QString pieces[] = {"a", " ", "  ", ".", ",", "?", "!", ";", "@", "b c", "   ", "I"};
  // The fixed seed makes every round, and any failing input it prints, repeat from run to run.
  std::srand(7);
  for (int round = 0; round < 3000; ++round) {
    QString s;
    const int len = std::rand() % 12;
    for (int i = 0; i < len; ++i) s += pieces[std::rand() % std::size(pieces)];
    // Every 50th round adds a run of 40 to 179 blanks before an "x".
    if (round % 50 == 0) s += QString(std::rand() % 140 + 40, ' ') + "x";
    ASSERT_EQ(SplitSentence(s, "|"), SplitByReplaces(s, "|")) << s.toStdString();
    ASSERT_EQ(TokenizeSentence(s), TokenizeByReplaces(s)) << s.toStdString();
  }
}

TEST(SentenceText, TokenizeSentenceForms) {
  EXPECT_EQ(TokenizeSentence("I can swim."), "I@can@swim@.@");
  EXPECT_EQ(TokenizeSentence("Yes, I can"), "Yes@,@I@can");
  EXPECT_EQ(TokenizeSentence("a ,  b"), "a@,@@b");
  EXPECT_EQ(TokenizeSentence(""), "");
  EXPECT_EQ(TokenizeSentence(" ."), "@.@");
}

// Positions count from 1 and match only whole tokens between "@" marks, exactly in case; 0 means
// none at or after the start, as with "Can", with "an" inside "can", or with a start past "can".
TEST(SentenceText, FindWordPositionFindsWholeTokens) {
  const QString t = "I@can@swim@.@";
  EXPECT_EQ(FindWordPosition(1, t, "can"), 3);
  EXPECT_EQ(FindWordPosition(1, t, "swim"), 7);
  EXPECT_EQ(FindWordPosition(1, t, "."), 12);
  EXPECT_EQ(FindWordPosition(1, t, "Can"), 0);
  EXPECT_EQ(FindWordPosition(4, t, "can"), 0);
  EXPECT_EQ(FindWordPosition(3, t, "swim"), 7);
  EXPECT_EQ(FindWordPosition(40, t, "swim"), 0);
  EXPECT_EQ(FindWordPosition(1, "I@can", "an"), 0);
  EXPECT_EQ(FindWordPosition(1, "a@,@@b", "b"), 6);
}

}  // namespace
