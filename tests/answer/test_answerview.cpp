/*
 * Checks the answer viewer's standalone pieces: the tab bar's HTML built from three tab counts and
 * a sound flag, the routing of "cmd:" links clicked in that page, the page wrapper's font choice,
 * and the lists read from a fixture course database through gsConnCourse or from a sentence file.
 * Database cases seed their rows with fixture::Course, which each AnswerLists test gets new as a
 * member of its fixture.
 */
#include "exercise/answerview.h"
#include "foundation/globals.h"
#include "platform/files.h"
#include "tests/exercise/coursefixture.h"

#include <gtest/gtest.h>

using namespace answerview;

namespace {

// A tab with a count of zero is grey, has no link and drops the count from its label; the sound
// entry links only when the sound flag is set.
TEST(AnswerTabBar, GreyAtZeroLinkWithCountOtherwiseAndSoundOnlyWithItsFile) {
  struct Case {
    const char* name;
    TabCounts counts;
    bool sound;
    QStringList present, absent;
  };
  const Case cases[] = {
      {"all counted, sound", {2, 3, 40}, true,
       {"href='cmd:tab:A'", "建議解答(2)", "可替換語(3)", "其他解答(40)", "href='cmd:snd:e1q3'", "/ui/sound.gif"},
       {"color:#CCCCCC"}},
      {"no pairs", {1, 0, 5}, true, {"href='cmd:tab:A'", "href='cmd:tab:C'", "<font id='cmdB' style='font-family: Arial; font-weight: bold; font-size: 13px; color:#CCCCCC;"},
       {"cmd:tab:B", "可替換語("}},
      {"no sound file", {1, 1, 1}, false, {"<font id='cmdSnd' style='font-family: Arial; font-weight: bold; font-size: 13px; color:#CCCCCC;", "播放語音"},
       {"cmd:snd:"}},
      {"nothing at all", {0, 0, 0}, false, {"建議解答</font>", "其他解答</font>"}, {"cmd:"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString bar = TabBar(c.counts, "e1q3", c.sound, "/w/Lexorin/basic/ui");
    for (const QString& s : c.present) EXPECT_TRUE(bar.contains(s)) << s.toStdString();
    for (const QString& s : c.absent) EXPECT_FALSE(bar.contains(s)) << s.toStdString();
    // Three separators: after each tab, none after the sound entry.
    EXPECT_EQ(bar.count("&nbsp;|&nbsp;"), 3);
  }
}

TEST(AnswerLinks, RouteTabsAndSoundAndCancelEveryCommand) {
  struct Case {
    const char* url;
    AnswerLink::Kind kind;
    bool cancel;
    const char* sound;
  };
  // Every URL starting with "cmd:" is cancelled, even when it names no known tab or command; only
  // other URLs, such as about:blank, are left uncancelled.
  const Case cases[] = {
      {"cmd:tab:A", AnswerLink::Kind::TabA, true, ""},
      {"cmd:tab:B", AnswerLink::Kind::TabB, true, ""},
      {"cmd:tab:C", AnswerLink::Kind::TabC, true, ""},
      {"cmd:tab:Z", AnswerLink::Kind::None, true, ""},
      {"cmd:tab:", AnswerLink::Kind::None, true, ""},
      {"cmd:snd:e1q7", AnswerLink::Kind::Sound, true, "e1q7"},
      {"cmd:other", AnswerLink::Kind::None, true, ""},
      {"about:blank", AnswerLink::Kind::None, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const AnswerLink link = RouteAnswerLink(c.url);
    EXPECT_EQ(link.kind, c.kind);
    EXPECT_EQ(link.cancel, c.cancel);
    EXPECT_EQ(link.sound, QString(c.sound));
  }
}

// Font style "1" gives the bold 16 px content frame and "0" the plain 15 px one; the bar sits
// directly before the frame's div.
TEST(AnswerPage, FontStyleChoosesTheContentFrame) {
  const QString bold = AnswerPage("1", "<bar>", "<ul></ul>");
  EXPECT_TRUE(bold.contains("font-weight: bold; font-size: 16px;"));
  EXPECT_TRUE(bold.contains("<bar><div"));
  EXPECT_TRUE(bold.contains("background-color: #FFFFFF"));
  const QString plain = AnswerPage("0", "<bar>", "x");
  EXPECT_TRUE(plain.contains("font-size: 15px;"));
  EXPECT_FALSE(plain.contains("font-size: 16px;"));
}

class AnswerLists : public ::testing::Test {
 protected:
  fixture::Course course_;
};

// Pairs come out by order number, not insertion order: orders 2, 1, 3, 4 yield "a = one" first,
// the repeat at order 3 is dropped, and "Big" differs from "big" by case so it stays.
TEST_F(AnswerLists, PairsAreListedOnceInOrderAndStopAtTheLimit) {
  course_.equal("Q1", 2, "big", "large");
  course_.equal("Q1", 1, "a", "one");
  course_.equal("Q1", 3, "big", "large");  // the same pair again
  course_.equal("Q1", 4, "Big", "large");  // another case is another pair
  const AnswerList pairs = EqualPairs(gsConnCourse, "Q1");
  EXPECT_EQ(pairs.items, QStringList({"a = one", "big = large", "Big = large"}));
  EXPECT_EQ(pairs.html.count("<li "), 3);

  // Inserting five more than kMaxPairs checks the cap; an unknown question gives an empty list.
  for (int i = 0; i < kMaxPairs + 5; ++i) course_.equal("Q2", i, QString("w%1").arg(i), "e");
  EXPECT_EQ(EqualPairs(gsConnCourse, "Q2").count(), kMaxPairs);
  EXPECT_EQ(EqualPairs(gsConnCourse, "NONE").count(), 0);
}

// Surrounding spaces are trimmed and <, > and & are escaped, so answer text shows literally rather
// than as markup.
TEST_F(AnswerLists, ModelAnswersAreTrimmedAndShownAsText) {
  course_.answer("Q1", "  I am a student. ");
  course_.answer("Q1", "Tom <and> Jerry & co.", "B");
  const AnswerList a = ModelAnswers(gsConnCourse, "Q1");
  EXPECT_EQ(a.count(), 2);
  EXPECT_TRUE(a.html.contains(">I am a student.</li>"));
  EXPECT_TRUE(a.html.contains("Tom &lt;and&gt; Jerry &amp; co."));
}

// Each line's first letter is upper-cased, even on a one-letter line; a missing file yields an
// empty list rather than a failure.
TEST_F(AnswerLists, AcceptedSentencesStartWithACapitalAndAMissingFileCountsNothing) {
  const QString file = course_.root() + "/tmpSentence.txt";
  ASSERT_TRUE(WriteTextLines(file, {"today is Friday.", "It is Friday today.", "x"}));
  const AnswerList c = AcceptedSentences(file);
  EXPECT_EQ(c.items, QStringList({"Today is Friday.", "It is Friday today.", "X"}));
  EXPECT_EQ(AcceptedSentences(course_.root() + "/missing.txt").count(), 0);
}

// The recite name is trimmed of spaces, an unmatched qcode gives an empty string, and QcodeOfNode
// strips the "QUIZ_" prefix from a node key.
TEST_F(AnswerLists, ReciteNameIsEmptyWithoutARow) {
  course_.exec("CREATE TABLE writtran (qcode TEXT COLLATE NOCASE, recite TEXT COLLATE NOCASE)");
  course_.exec("insert into writtran values ('Q1', ' e1q1 ')");
  EXPECT_EQ(ReadReciteName(gsConnCourse, "Q1"), "e1q1");
  EXPECT_EQ(ReadReciteName(gsConnCourse, "Q9"), "");
  EXPECT_EQ(QcodeOfNode("QUIZ_E1Q3"), "E1Q3");
}

}  // namespace
