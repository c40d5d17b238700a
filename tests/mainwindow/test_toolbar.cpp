// The toolbar and info-tab rules, the debug window's text and the general
// window's page, without a window.
#include "foundation/ui/frmGeneralForm.h"
#include "mainwindow/debugtext.h"
#include "mainwindow/toolbar.h"

#include <gtest/gtest.h>

using namespace toolbar;

namespace {

// Looks of all eleven buttons as a string: n normal, p pressed, h hover,
// d disabled; "-" for button 5, which is never in the row.
std::string Looks(const Model& m) {
  std::string s;
  for (int i = 0; i < kButtons; ++i) {
    const Button& b = m.buttons[i];
    if (b.none) {
      s += '-';
      continue;
    }
    // The look value indexes "nphd", so it must lie in 0..3 in the order normal, pressed, hover,
    // disabled. A '!' after a non-disabled look marks a button whose enabled flag is off; no
    // expected string contains one, so such a mismatch fails the comparison.
    s += "nphd"[b.look];
    if (b.look != kDisabled && !b.enabled) s += '!';
  }
  return s;
}

// One event on the model. Set uses both index and style, MoveOver, Press and Release use only the
// index, and MoveOff uses neither. Both default to 0, so {S::Set, 100} means style 0.
struct Step {
  enum Kind { Set, Over, Off, Press, Release } kind;
  int index = 0, style = 0;
};

// lastHovered is the index the model should remember at the end, or kNone when no button holds the
// hover.
struct ModelCase {
  const char* name;
  std::vector<Step> steps;
  std::string looks;
  int lastHovered;
};

// The cases show Set(100, style) rebuilding the whole row, style 3 disabling one button and 4
// enabling it, and styles 0 to 2 leaving a disabled button as it is. Set(7, 2) puts the hover on
// button 7 and takes it off button 1. A press clears lastHovered, while a release over the same
// button gives the hover back to it.
TEST(ToolbarModel, EventsGiveLooksAndOneHoverAtMost) {
  using S = Step;
  const ModelCase cases[] = {
      {"built", {{S::Set, 100}}, "nnnnn-nnnnn", kNone},
      {"hover follows the pointer", {{S::Set, 100}, {S::Over, 0}, {S::Over, 1}, {S::Over, 2}}, "nnhnn-nnnnn", 2},
      {"moving off restores", {{S::Set, 100}, {S::Over, 3}, {S::Off}}, "nnnnn-nnnnn", kNone},
      {"disabled button ignores hover and restores the previous",
       {{S::Set, 100}, {S::Set, 4, 3}, {S::Over, 2}, {S::Over, 4}},
       "nnnnd-nnnnn", kNone},
      {"press then release", {{S::Set, 100}, {S::Over, 8}, {S::Press, 8}}, "nnnnn-nnpnn", kNone},
      {"release shows hover", {{S::Set, 100}, {S::Press, 8}, {S::Release, 8}}, "nnnnn-nnhnn", 8},
      {"code hover on another button keeps one",
       {{S::Set, 100}, {S::Over, 1}, {S::Set, 7, 2}},
       "nnnnn-nhnnn", 7},
      {"styles 0..2 skip disabled", {{S::Set, 100}, {S::Set, 9, 3}, {S::Set, 9, 2}, {S::Set, 9, 1}}, "nnnnn-nnndn",
       kNone},
      {"enable restores normal", {{S::Set, 100}, {S::Set, 9, 3}, {S::Set, 9, 4}}, "nnnnn-nnnnn", kNone},
      {"disabling the hovered button clears the hover", {{S::Set, 100}, {S::Over, 6}, {S::Set, 6, 3}},
       "nnnnn-dnnnn", kNone},
      {"index 99 only tags button 5", {{S::Set, 100}, {S::Over, 2}, {S::Set, 99, 0}}, "nnhnn-nnnnn", 2},
      {"rebuild clears every look", {{S::Set, 100}, {S::Set, 3, 3}, {S::Over, 1}, {S::Set, 100}}, "nnnnn-nnnnn",
       kNone},
      {"first move over the bare strip", {{S::Off}}, "nnnnn-nnnnn", kNone},
  };
  for (const ModelCase& c : cases) {
    // Each case starts from a fresh Model, so no look carries over between cases.
    Model m;
    for (const Step& s : c.steps) {
      switch (s.kind) {
        case S::Set:
          m.Set(s.index, s.style);
          break;
        case S::Over:
          m.MoveOver(s.index);
          break;
        case S::Off:
          m.MoveOff();
          break;
        case S::Press:
          m.Press(s.index);
          break;
        case S::Release:
          m.Release(s.index);
          break;
      }
      // This is checked after every step rather than at the end, so a second hover that a later
      // step would clear still fails the case.
      EXPECT_LE(m.HoverCount(), 1) << c.name;
    }
    EXPECT_EQ(Looks(m), c.looks) << c.name;
    EXPECT_EQ(m.lastHovered, c.lastHovered) << c.name;
  }
}

// Release returns a bit set with bit i for button i; for button 2 the expected mask is 1 << 2 = 4.
// Pressing a disabled face returns 0 and leaves it unshifted.
TEST(ToolbarModel, PressShiftsUntilRelease) {
  Model m;
  m.Set(100, 0);
  m.Press(2);
  EXPECT_TRUE(m.buttons[2].shifted);
  EXPECT_EQ(m.Release(2) & (1u << 2), 1u << 2);
  EXPECT_FALSE(m.buttons[2].shifted);
  // A disabled face takes no press.
  m.Set(3, 3);
  EXPECT_EQ(m.Press(3), 0u);
  EXPECT_FALSE(m.buttons[3].shifted);
}

// The expected numbers fit a centred layout. For kLarge the icon left is (975 - 420) / 2 = 277,
// the caption left is (975 - 720) / 2 = 127, and the caption top is 60 + 420 + 60 = 540. For
// kSmall the caption starts 100 after the icon's right edge, 40 + 300 + 100 = 440, and sits at
// (480 - 240) / 2 = 120. With no icons the icon is hidden at -2000.
TEST(ToolbarGeometry, EachIconStyle) {
  // style, face width/height, icon visible, icon (left, top, size), caption (left, top) for a 720x240 caption
  struct Case {
    int style, w, h;
    bool icon;
    int iconLeft, iconTop, iconSize, capLeft, capTop;
  } cases[] = {
      {kLarge, 975, 900, true, 277, 60, 420, 127, 540},
      {kSmall, 1200, 480, true, 40, 90, 300, 440, 120},
      {kNoIcons, 900, 480, false, -2000, 0, 1, 90, 120},
  };
  for (const Case& c : cases) {
    const FaceGeometry g = FaceFor(c.style, 720, 240);
    EXPECT_EQ(g.width, c.w) << c.style;
    EXPECT_EQ(g.height, c.h) << c.style;
    EXPECT_EQ(g.iconVisible, c.icon) << c.style;
    EXPECT_EQ(g.iconLeft, c.iconLeft) << c.style;
    EXPECT_EQ(g.iconTop, c.iconTop) << c.style;
    EXPECT_EQ(g.iconSize, c.iconSize) << c.style;
    EXPECT_EQ(g.captionLeft, c.capLeft) << c.style;
    EXPECT_EQ(g.captionTop, c.capTop) << c.style;
  }
}

TEST(ToolbarGeometry, RowLeavesOutButtonFiveAndFacesTouch) {
  std::array<bool, kButtons> none{};
  // Only button 5 is marked as left out of the row.
  none[kBackButton] = true;
  for (int style : {kLarge, kSmall, kNoIcons}) {
    const auto lefts = RowLefts(style, 120, none);
    // The face width is taken with a zero-sized caption, and the row is expected to use that same
    // width for each face.
    const int w = FaceFor(style, 0, 0).width;
    EXPECT_EQ(lefts[0], 120);
    EXPECT_EQ(lefts[kBackButton], -1);
    EXPECT_EQ(lefts[6], lefts[4] + w) << "buttons 4 and 6 stand side by side";
    // Button 10 has nine faces before it, the ten lower buttons less button 5, so its left is 120
    // + 9w.
    EXPECT_EQ(lefts[10], 120 + 9 * w);
  }
}

// Positions in the cases run from 1 to count. A step that would leave that range gives 0, as does
// any step in an empty history. Worked: 3 of 3 plus 1 would be 4, past the newest entry, so 0; 20
// of 20 minus 1 gives 19.
TEST(ToolbarHistory, StepsStayWithinTheHistory) {
  struct Case {
    int pos, count, delta, want;
  } cases[] = {
      {1, 3, -1, 0},  // previous at the oldest entry
      {2, 3, -1, 1}, {3, 3, 1, 0},  // next at the newest entry
      {1, 3, 1, 2},  {0, 0, 1, 0},  {0, 0, -1, 0}, {20, 20, -1, 19},
  };
  for (const Case& c : cases)
    EXPECT_EQ(HistoryStep(c.pos, c.count, c.delta), c.want) << c.pos << " " << c.count << " " << c.delta;
}

// Tabs as tags: "" normal, "C" selected, "D" disabled; a trailing "*" marks
// a tab that is enabled although disabled-looking is expected (never).
std::string TabText(const Tabs& t) {
  std::string s;
  for (const Tab& tab : t) {
    // Each tab's tag must agree with its picture and enabled flag; any disagreement prints '?',
    // which no expected string holds.
    if (tab.tag == "CLICK")
      s += tab.picture == kTabSelected ? 'C' : '?';
    else if (tab.tag == "DISABLE")
      s += tab.picture == kTabDisabled && !tab.enabled ? 'D' : '?';
    else
      s += tab.picture == kTabNormal && tab.enabled ? 'n' : '?';
  }
  return s;
}

Tabs TabsFrom(const std::string& s) {
  // Reads exactly the first four characters, so s must have at least four. Any character other
  // than 'C' or 'D' leaves a default Tab, which TabText expects to read as normal and enabled.
  Tabs t;
  for (int i = 0; i < 4; ++i) {
    if (s[i] == 'C') t[i] = {QStringLiteral("CLICK"), true, kTabSelected};
    if (s[i] == 'D') t[i] = {QStringLiteral("DISABLE"), false, kTabDisabled};
  }
  return t;
}

// CLICK selects the index and clears any other selection but keeps disabled tabs. An index outside
// 0..3 (5 or 99) only clears the selection, for DISABLE as well. RESET makes every tab normal,
// then selects the index if it is in range. ALL_DISABLE and ALL_ENABLE ignore the index, and an
// unknown type leaves the tabs as they were.
TEST(InfoTabs, FiveTypesWithIndexInAndOutOfRange) {
  struct Case {
    const char* before;
    int index;
    const char* type;
    const char* after;
  } cases[] = {
      {"nnnn", 0, "CLICK", "Cnnn"},
      {"nDCn", 3, "CLICK", "nDnC"},      // keeps the disabled, clears the other selection
      {"nnCn", 1, "DISABLE", "nDnn"},    // tab 2 normal, not selected
      {"CDnn", 99, "CLICK", "nDnn"},     // no tab matches
      {"nDnn", 0, "RESET", "Cnnn"},      // a disabled tab is normal again
      {"CDnD", 99, "RESET", "nnnn"},
      {"CDnn", 2, "ALL_DISABLE", "DDDD"},
      {"DDDD", -1, "ALL_ENABLE", "nnnn"},
      {"CDnn", 1, "HOVER", "CDnn"},      // unknown type: nothing
      {"CDnn", 5, "DISABLE", "nDnn"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(TabText(ApplyInfoMenu(TabsFrom(c.before), c.index, QString::fromLatin1(c.type))), c.after)
        << c.before << " " << c.index << " " << c.type;
}

TEST(InfoTabs, RestingPictureAfterHover) {
  // After a hover the resting picture follows the tag: no tag gives normal, CLICK gives selected,
  // and a disabled tab stays disabled.
  EXPECT_EQ(RestingPicture({QString(), true, kTabHover}), kTabNormal);
  EXPECT_EQ(RestingPicture({QStringLiteral("CLICK"), true, kTabHover}), kTabSelected);
  EXPECT_EQ(RestingPicture({QStringLiteral("DISABLE"), false, kTabDisabled}), kTabDisabled);
}

// Builds two hint groups with rows indexed from 1. Group 1 has three rows, each with a priority,
// an order and a word group; group 2 has one row with no order. Group 2 also holds a second word
// group beyond its row count, which the text must not show.
DebugState TwoGroups() {
  DebugState s;
  s.nodeKey = "QUIZ_E1Q3";
  s.hintNote = "note";
  s.maxPriorityCount = 1;  // the last group loaded held one row
  s.maxHintCounts = 2;
  s.maxHintIndex = 4;
  s.totalSentence = 2;
  s.firstSentence = "I like apples.";
  s.lastKeyCode = 32;
  s.lastInputWord = "like";
  s.nowHintWord = "apples";
  s.nowUseSGroup = 1;
  s.quizHintIndex = 2;
  s.rowCount[1] = 3;
  s.rowCount[2] = 1;
  for (int j = 1; j <= 3; ++j) {
    s.priority[1][j] = QString::number(j);
    s.order[1][j] = QString::number(10 + j);
    s.wgroup[1][j] = QStringLiteral("A%1").arg(j);
  }
  s.priority[2][1] = "1";
  s.wgroup[2][1] = "B1";
  s.wgroup[2][2] = "stale";  // a row left from an earlier exercise
  return s;
}

// The expected text uses CRLF line ends and an empty line after each group; a missing order prints
// "(O) " with nothing after it.
TEST(DebugText, GroupsListTheirOwnRows) {
  const QString t = BuildDebugText(TwoGroups());
  const QString crlf = "\r\n";
  EXPECT_TRUE(t.startsWith("note ◎ QUIZ_E1Q3 ◎ giMaxPriorityCount：(1) ◎ giMaxHintCounts：(2) ◎ giMaxHintIndex：(4)"
                           " ◎ engine parameter：()" + crlf));
  EXPECT_TRUE(t.contains(" ◎ giTotalSentence：(2) ◎ gsSentence：I like apples." + crlf));
  EXPECT_TRUE(t.contains(" ◎ Last KeyCode：32 ◎ gsLastInputWord：[like] ◎ gsLastInputCompareWord：[]" + crlf));
  EXPECT_TRUE(t.contains(" ◎ giNowUseSGroup：(1) ◎ giQuizHintIndex：(2)" + crlf + crlf + " ◎ 句型 1" + crlf));
  EXPECT_TRUE(t.contains("(P) 3\t(O) 13\t（A3）（）（）" + crlf + crlf + " ◎ 句型 2" + crlf));
  EXPECT_TRUE(t.endsWith(" ◎ 句型 2" + crlf + "(P) 1\t(O) \t（B1）（）（）" + crlf + crlf));
  EXPECT_FALSE(t.contains("stale"));
}

TEST(DebugText, EmptySetAndLessonPage) {
  DebugState s = TwoGroups();
  // With no sentences the sentence field is printed empty, even though firstSentence still holds
  // text.
  s.totalSentence = 0;
  s.firstSentence = "left from before";
  EXPECT_TRUE(BuildDebugText(s).contains(" ◎ gsSentence：\r\n"));
  s.nodeKey = "E1U2";
  // A node key without the "QUIZ_" prefix gives no text at all.
  EXPECT_EQ(BuildDebugText(s), "");
  // Counts beyond the tables stop at their size.
  s.nodeKey = "QUIZ_X";
  s.maxHintCounts = 50;
  s.rowCount[1] = 300;
  // Fifty hint groups exceed the table, so the number of group headings equals kHintGroups.
  EXPECT_EQ(BuildDebugText(s).count("◎ 句型"), kHintGroups);
}

TEST(GeneralPage, FontStyles) {
  const QString html = "<b>Hi</b> & <i>there</i>";
  // Only style "1" gives the bold 18px text; the HTML goes into the div as given, with its "&"
  // unescaped.
  const QString bold = BuildGeneralPage("1", html);
  EXPECT_TRUE(bold.contains("<div style='font-family: Arial; font-weight: bold; font-size: 18px; color: #0052CC; "
                            "line-height:200%;'><b>Hi</b> & <i>there</i></div>"));
  EXPECT_TRUE(bold.contains("#FFFFFF"));
  EXPECT_TRUE(bold.endsWith("</div></body>\r\n</html>\r\n"));
  // Any other style, even "0", an empty string or "bold", gives the regular 15px text.
  for (const char* style : {"0", "", "2", "bold"}) {
    const QString page = BuildGeneralPage(QString::fromLatin1(style), html);
    EXPECT_TRUE(page.contains("<div style='font-family: Arial; font-size: 15px; color: #0052CC; line-height:200%;'>"
                              "<b>Hi</b> & <i>there</i></div>"))
        << style;
    EXPECT_FALSE(page.contains("18px")) << style;
  }
}

}  // namespace
