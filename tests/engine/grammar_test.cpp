/*
 * Tests the grammar engine's sentence checker on a table of sentences, each with the expected
 * class and the code of its first finding, and adds two tests that stand alone. One checks that
 * every rule's code is inserted into errmain by the engine's error-list SQL and has an
 * explanation. The other checks that findings quote the words as they were typed.
 */
#include "service/grammar.h"
#include "tests/support/testenv.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// A row of the table: the sentence, read as UTF-8; the expected class (0 for none, 1 for one
// finding, 2 for several); and the expected first code, read as Latin-1.
struct Case {
  const char* sentence;
  int cls;
  const char* code;  // first finding's code ("" for none)
};

class GrammarCases : public ::testing::TestWithParam<Case> {};

// Each row is checked on its own, and the sentence is streamed into any failure so the failing row
// is named.
TEST_P(GrammarCases, ClassAndCode) {
  const Case& c = GetParam();
  const grammar::Verdict v = grammar::CheckSentence(QString::fromUtf8(c.sentence));
  EXPECT_EQ(v.cls, c.cls) << c.sentence;
  // When no finding is expected, code() must give an empty string.
  EXPECT_EQ(v.code(), QString::fromLatin1(c.code)) << c.sentence;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, GrammarCases,
    ::testing::Values(
        // Sentences the rules must leave alone.
        Case{"He goes to school every day.", 0, ""}, Case{"I like apples.", 0, ""},
        Case{"She is reading a book.", 0, ""}, Case{"Does he like music?", 0, ""},
        Case{"They have an hour to finish it.", 0, ""}, Case{"He read a book yesterday.", 0, ""},
        Case{"I saw it go.", 0, ""}, Case{"She had had lunch before noon.", 0, ""},
        Case{"He can swim.", 0, ""}, Case{"It is a university.", 0, ""},
        Case{"No, no, I don't want it.", 0, ""}, Case{"We were happy.", 0, ""},
        Case{"I bring my lunch.", 0, ""}, Case{"He is an 8-year-old boy.", 0, ""},
        Case{"Vitamin A is good for you.", 0, ""}, Case{"A apple a day is good.", 1, "041001"},
        // One error each.
        Case{"He go to school every day.", 1, "031001"}, Case{"She always like music.", 1, "031001"},
        Case{"He don't like fish.", 1, "031001"}, Case{"I likes apples.", 1, "031002"},
        Case{"They doesn't know.", 1, "031002"}, Case{"He are my friend.", 1, "031003"},
        Case{"I is hungry.", 1, "031003"}, Case{"You was late.", 1, "031003"},
        Case{"I eat a apple.", 1, "041001"}, Case{"She waited a hour.", 1, "041001"},
        Case{"He is an student.", 1, "041002"}, Case{"It is an university.", 1, "041002"},
        Case{"I like like apples.", 1, "051001"}, Case{"She going to school.", 1, "061001"},
        Case{"He can swims.", 1, "061002"}, Case{"Does she likes tea?", 1, "061002"},
        Case{"I didn't went there.", 1, "061002"},
        Case{"Mr. Wang are a teacher.", 1, "031003"}, Case{"Mrs. Chen go to work by bus.", 1, "031001"},
        Case{"Mr.Wang is our English teacher.", 0, ""}, Case{"I met Mr. Wang yesterday.", 0, ""},
        // A curly apostrophe reads like a straight one.
        Case{"He don\u2019t like fish.", 1, "031001"},
        // Several errors: class 2, the code of the first.
        Case{"He go to a office.", 2, "031001"}, Case{"I is an boy boy.", 2, "031003"}));

// Every code a rule reports is a row of the engine's error list, so the
// result page's links lead somewhere.
TEST(GrammarRules, EveryCodeIsInTheErrorList) {
  // The SQL script is read as plain text from the source tree, not run, so the test needs no
  // database.
  QFile f(testenv::SourceDir() + "/data/engine/err4list.sql");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QString sql = QString::fromUtf8(f.readAll());
  for (const grammar::Rule& r : grammar::Rules()) {
    // The match is on the literal prefix "INSERT INTO errmain VALUES ('<code>'", so a row written
    // with other spacing or case would not count.
    EXPECT_TRUE(sql.contains("INSERT INTO errmain VALUES ('" + r.code + "'")) << r.code.toStdString();
    EXPECT_FALSE(r.explanation.isEmpty());
  }
}

TEST(GrammarRules, FindingsNameTheWordsAsTyped) {
  const grammar::Verdict v = grammar::CheckSentence("She GOING home and I eats an Apple apple.");
  ASSERT_EQ(v.findings.size(), 3);
  EXPECT_EQ(v.findings[0].words, "She GOING");
  EXPECT_EQ(v.findings[1].words, "I eats");
  EXPECT_EQ(v.findings[2].words, "Apple apple");
  // Three findings make class 2.
  EXPECT_EQ(v.cls, 2);
}

}  // namespace
