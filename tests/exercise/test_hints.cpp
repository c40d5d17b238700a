// Hint tracking while a sentence is typed.
#include "coursefixture.h"
#include "exercise/hints.h"
#include "exercise/sentenceset.h"
#include "reference_set.h"

#include <gtest/gtest.h>

namespace {

class HintTracking : public ::testing::Test {
 protected:
  void SetUp() override {
    exercise::HintHooks().hintFlash = [this](bool on) { flash_ = on; };
  }
  void TearDown() override { exercise::HintHooks() = {}; }
  void Open(const QString& q) {
    gsNowNodeKey = "QUIZ_" + q;
    ShowQuizHintInit();
    ShowQuizHintArrange();
    CalcCorrectSentence("", true, false);
  }
  // Types text character by character; the tracking runs at each word
  // boundary, as the answer box runs it.
  void Type(const QString& text) {
    for (QChar c : text) {
      typed_ += c;
      if (c == ' ' || c == '.' || c == ',' || c == '!' || c == '?' || c == ';') StartInputProcess(typed_, c.unicode());
    }
  }
  QString typed_;
  bool flash_ = false;
};

TEST_F(HintTracking, DemoSentenceTypedWordByWord) {
  fixture::DemoCourse demo;
  ASSERT_TRUE(demo.ok()) << "demo course not built";
  Open("E1Q13");
  EXPECT_EQ(giMaxHintCounts, 1);
  EXPECT_EQ(giMaxHintIndex, 7);
  EXPECT_TRUE(flash_);
  ASSERT_EQ(exercise::Strip().quiz.size(), 8);
  EXPECT_EQ(exercise::Strip().quiz[1].caption, QString::fromUtf8("主詞"));
  EXPECT_EQ(gsNowHintWord, "I");
  const QString start = exercise::LastHintItems();
  EXPECT_TRUE(start.startsWith("<li>")) << start.toStdString();

  struct Step {
    const char* words;
    int position;
    const char* nowWord;
  } steps[] = {
      {"My ", 1, "I"},
      {"little sister and ", 1, "I"},
      {"I ", 2, "often@frequently@usually"},
      {"usually ", 3, "walk@walking@stroll"},  // any closing word of the unit passes it
      {"go for a walk ", 4, "park"},
      {"in the pretty park ", 5, "school"},
      {"near our school after ", 6, "dinner@supper"},
      {"supper on Sunday ", 7, "evening@evenings"},
  };
  for (const auto& s : steps) {
    Type(QString::fromUtf8(s.words));
    EXPECT_EQ(giQuizHintIndex, s.position) << typed_.toStdString();
    EXPECT_EQ(gsNowHintWord, s.nowWord) << typed_.toStdString();
  }
  EXPECT_EQ(gsHintWordUnit[1], "I");
  EXPECT_NE(exercise::LastHintItems(), start);
  EXPECT_TRUE(flash_);
  Type("evenings.");
  EXPECT_EQ(giQuizHintIndex, 8);
  EXPECT_FALSE(flash_);  // the last unit passed with "." stops the flash
  EXPECT_TRUE(CalcCorrectSentCheckOnly(typed_).startsWith("OK|")) << typed_.toStdString();
}

TEST_F(HintTracking, FlashTogglesTheUnitReached) {
  fixture::Course c;
  c.answer("Q", "I can swim.");
  c.hint("Q", 1, "A", 1, "S", "主詞", "I");
  c.hint("Q", 2, "A", 2, "V", "動詞", "can could", "h2a", "h2b");
  Open("Q");
  Type("I ");
  ASSERT_EQ(giQuizHintIndex, 2);
  EXPECT_EQ(exercise::LastHintItems(), "<li>h2a</li><li>h2b</li>");
  tmrHintFlash_Timer();
  EXPECT_TRUE(exercise::Strip().quiz[2].red);
  EXPECT_TRUE(exercise::Strip().structs[2].red);
  EXPECT_FALSE(exercise::Strip().quiz[1].red);
  tmrHintFlash_Timer();
  EXPECT_FALSE(exercise::Strip().quiz[2].red);
  // "!" after the last unit keeps the flash; so does a unit not passed.
  Type("could!");
  EXPECT_EQ(giQuizHintIndex, 3);
  EXPECT_TRUE(flash_);
}

TEST_F(HintTracking, GroupFollowsTheAcceptedSentences) {
  fixture::Course c;
  c.answer("Q", "Today is Friday.", "A");
  c.answer("Q", "It is Friday today.", "B");
  c.hint("Q", 1, "A", 1, "S", "A1", "Today");
  c.hint("Q", 2, "A", 2, "be", "A2", "is");
  c.hint("Q", 1, "B", 1, "S", "B1", "It");
  c.hint("Q", 2, "B", 2, "be", "B2", "is");
  c.hint("Q", 3, "B", 3, "C", "B3", "Friday");
  Open("Q");
  EXPECT_EQ(giMaxHintCounts, 2);
  EXPECT_EQ(giHintRowCount[2], 3);
  EXPECT_EQ(exercise::Strip().quiz.size(), 3);  // group A: two units
  Type("It ");
  EXPECT_EQ(giNowUseSGroup, 2);
  EXPECT_EQ(giQuizHintIndex, 2);
  ASSERT_EQ(exercise::Strip().quiz.size(), 4);  // group B: three units
  EXPECT_EQ(exercise::Strip().structs[3].caption, "B3");
  EXPECT_LT(exercise::Strip().quiz[1].left, exercise::Strip().quiz[2].left);
  // No accepted sentence begins so: the group stays.
  Type("xx ");
  EXPECT_EQ(giNowUseSGroup, 2);
}

TEST_F(HintTracking, DeletingBackOverABoundaryStepsBack) {
  fixture::Course c;
  c.answer("Q", "Yes, I can.");
  c.hint("Q", 1, "A", 1, "a", "a", "Yes");
  c.hint("Q", 2, "A", 2, "b", "b", "can");
  Open("Q");
  Type("Yes,");
  ASSERT_EQ(giQuizHintIndex, 2);
  EXPECT_EQ(gsPastHintWordUnit, ",");
  // Backspace with the caret behind the comma that passed the unit.
  EXPECT_TRUE(GetBreakLastHintIndex("Yes,"));
  EXPECT_EQ(giQuizHintIndex, 1);
  EXPECT_EQ(gsPastHintWordUnit, "");
  EXPECT_FALSE(GetBreakLastHintIndex("Yes"));
}

// Rows beyond the table sizes are left out, never written past the end.
TEST_F(HintTracking, OversizedPatternsStayWithinTheTables) {
  fixture::Course c;
  QString ans = "W0";
  for (int i = 1; i <= 25; ++i) {
    c.hint("Q", i, "A", i, QString("u%1").arg(i), "p", QString("w%1").arg(i));
    ans += QString(" w%1").arg(i);
  }
  c.answer("Q", ans + ".");
  Open("Q");
  EXPECT_EQ(giHintRowCount[1], kHintItems);
  EXPECT_FALSE(msHintNote.isEmpty());
  typed_.clear();
  Type(ans.toLower() + " ");
  EXPECT_EQ(giQuizHintIndex, kHintItems + 1);
}

}  // namespace
