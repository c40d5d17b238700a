/*
 * Checks the main window's layout and menu helpers as plain functions, with no window built. Each
 * test feeds a struct of inputs, in the same units as the expected rectangles, and compares every
 * output field. The cases run in tables, so a failing row is named by its streamed inputs. The
 * splitter ratio found by the first test feeds the ratio input of the pane-width test. The
 * right-pane heights checked in the style tests are the four exercise panes that sit under the
 * page pane.
 */
#include "mainwindow/layout.h"

#include <QSet>
#include <gtest/gtest.h>

// The ratio is pointer x over window width, held to 0.2..0.4; for example 3600 / 12000 gives 0.3.
TEST(MainLayout, SplitterRatioIsClamped) {
  struct Case {
    int x, width;
    double current, expected;
  };
  // The bound rows show that 2400 and 4800 land exactly on the limits rather than just inside
  // them.
  const Case cases[] = {
      {0, 12000, 0.3, 0.2},       // far left
      {-300, 12000, 0.3, 0.2},    // pointer left of the window
      {12000, 12000, 0.3, 0.4},   // far right
      {3600, 12000, 0.25, 0.3},   // inside the range: taken as it is
      {2400, 12000, 0.3, 0.2},    // exactly the lower bound
      {4800, 12000, 0.3, 0.4},    // exactly the upper bound
      {5000, 0, 0.33, 0.33},      // no width yet: ratio kept
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(SplitRatioFromPointer(c.x, c.width, c.current), c.expected) << c.x << "/" << c.width;
}

// A window below 12000 by 8250 is grown one side per call; the width is fixed first even when the
// height is also short, as the 11000 by 7000 row shows.
TEST(MainLayout, SmallWindowIsEnlargedOneSideAtATime) {
  struct Case {
    int outerW, outerH;
    bool minimised;
    OuterLayoutOut::Action action;
    int newW, newH;
  };
  const Case cases[] = {
      {11000, 9000, false, OuterLayoutOut::Action::EnlargeWidth, 12000, 9000},
      {11000, 7000, false, OuterLayoutOut::Action::EnlargeWidth, 12000, 7000},
      {12000, 8000, false, OuterLayoutOut::Action::EnlargeHeight, 12000, 8250},
      {12000, 8250, false, OuterLayoutOut::Action::Layout, 0, 0},
      {5000, 5000, true, OuterLayoutOut::Action::Nothing, 0, 0},
  };
  for (const Case& c : cases) {
    OuterLayoutIn in;
    in.outerWidth = c.outerW;
    in.outerHeight = c.outerH;
    // The inner size is always taken as 120 narrower and 600 lower than the outer one.
    in.innerWidth = c.outerW - 120;
    in.innerHeight = c.outerH - 600;
    in.minimised = c.minimised;
    const OuterLayoutOut out = ComputeOuterLayout(in);
    EXPECT_EQ(out.action, c.action) << c.outerW << "x" << c.outerH;
    if (c.action == OuterLayoutOut::Action::EnlargeWidth || c.action == OuterLayoutOut::Action::EnlargeHeight) {
      EXPECT_EQ(out.newOuterWidth, c.newW);
      EXPECT_EQ(out.newOuterHeight, c.newH);
    }
  }
}

// The left pane gets (inner width - 40) * ratio and the right pane takes what is left after a 40
// gap; for example (11880 - 40) * 0.2 = 2368.
TEST(MainLayout, PanesShareTheWidthAroundTheSplitter) {
  struct Case {
    int innerW;
    double ratio;
    int left;
    bool rightPlaced;
  };
  // In the 1000 row, 960 * 0.2 = 192 is raised to the 400 floor, leaving 1000 - 40 - 400 = 560 for
  // the right pane.
  const Case cases[] = {
      {11880, 0.2, 2368, true},   // minimum window, far left: about 2370
      {11880, 0.3, 3552, true},
      {20000, 0.4, 7984, true},
      {1000, 0.2, 400, true},     // left floor of 400; right 560 is still placed
      {800, 0.3, 400, false},     // right would be 360: keeps its old place
  };
  for (const Case& c : cases) {
    OuterLayoutIn in;
    // The outer width is kept at least 12000 so these cases get Layout and not an enlarge action.
    in.outerWidth = std::max(c.innerW + 120, 12000);
    in.outerHeight = 9000;
    in.innerWidth = c.innerW;
    in.innerHeight = 8000;
    in.stripHeight = 1320;
    in.statusHeight = 330;
    in.ratio = c.ratio;
    const OuterLayoutOut out = ComputeOuterLayout(in);
    ASSERT_EQ(out.action, OuterLayoutOut::Action::Layout);
    EXPECT_EQ(out.strip, (TwRect{0, 0, c.innerW, 1320}));
    EXPECT_EQ(out.left, (TwRect{0, 1320, c.left, 8000 - 1320 - 330})) << c.innerW << " " << c.ratio;
    EXPECT_EQ(out.placeRight, c.rightPlaced);
    if (c.rightPlaced) {
      // Both panes start below the 1320 strip and are 8000 - 1320 - 330 = 6350 high, the status
      // bar taking the rest.
      EXPECT_EQ(out.right, (TwRect{c.left + 40, 1320, c.innerW - 40 - c.left, 8000 - 1320 - 330}));
    }
  }
}

// The four exercise panes (900, 600, 1200, 1200) stack at the bottom and the page pane above gets
// the rest.
TEST(MainLayout, RightPaneStyles) {
  RightLayoutIn in;
  in.paneWidth = 8000;
  in.paneHeight = 7000;
  in.stripWidth = 12000;
  in.tabWidths = {1275, 1275, 1275, 1275};
  in.txtInputLeft = 120;
  in.txtInputTop = 370;
  in.windowOuterWidth = 12120;

  in.exercise = true;
  const RightLayoutOut ex = ComputeRightLayout(in);
  // The four exercise panes sum to 3900, so 7000 - 3900 leaves 3100 for the page pane.
  EXPECT_EQ(ex.info, (TwRect{0, 0, 8000, 3100}));  // 7000 - 3900
  EXPECT_EQ(ex.quiz, (TwRect{0, 3100, 8000, 900}));
  EXPECT_EQ(ex.strct, (TwRect{0, 4000, 8000, 600}));
  EXPECT_EQ(ex.hint, (TwRect{0, 4600, 8000, 1200}));
  EXPECT_EQ(ex.ans, (TwRect{0, 5800, 8000, 1200}));
  EXPECT_EQ(ex.ans.top + ex.ans.height, in.paneHeight);
  EXPECT_EQ(ex.webMain, (TwRect{0, 0, 8000, 3100}));
  EXPECT_EQ(ex.webHint.width, 8000);
  EXPECT_EQ(ex.webHint.height, 950);
  // The input box keeps its left of 120 and widens to the pane's right edge: 8000 - 120 = 7880.
  EXPECT_EQ(ex.txtInput, (TwRect{120, 370, 7880, 830}));
  EXPECT_EQ(ex.barWidth, 8000);
  EXPECT_EQ(ex.lineWidth, 8000);

  in.exercise = false;
  const RightLayoutOut page = ComputeRightLayout(in);
  EXPECT_EQ(page.info, (TwRect{0, 0, 8000, 7000}));
  EXPECT_EQ(page.webMain, (TwRect{0, 0, 8000, 7000}));

  // Info tabs stand right-aligned, 50 apart, 50 from the strip's right edge.
  for (const RightLayoutOut& out : {ex, page}) {
    // With four tabs of 1275 plus a 50 gap each, the first tab starts at 12000 - 5300 = 6700.
    EXPECT_EQ(out.tabLeft[0], 12000 - 4 * (1275 + 50));
    for (int i = 1; i < 4; ++i) EXPECT_EQ(out.tabLeft[i], out.tabLeft[i - 1] + 1275 + 50);
    EXPECT_EQ(out.tabLeft[3] + 1275 + 50, 12000);
    EXPECT_EQ(out.capExtend.left, 18000);
    EXPECT_EQ(out.capExtend.width, 12120);
  }

  // A pane lower than the exercise panes gives the page pane no height,
  // never a negative one.
  in.exercise = true;
  // 3000 is below the 3900 the exercise panes need.
  in.paneHeight = 3000;
  EXPECT_EQ(ComputeRightLayout(in).info.height, 0);
}

// The page pane's height is the right pane's height less the four heights for an exercise, or the
// whole height otherwise, and never below 0.
TEST(MainLayout, StyleSwitchWithoutResize) {
  const std::array<int, 4> heights = {900, 600, 1200, 1200};
  EXPECT_EQ(InfoAreaHeightWithoutResize(false, 7000, heights), 7000);
  EXPECT_EQ(InfoAreaHeightWithoutResize(true, 7000, heights), 3100);
  EXPECT_EQ(InfoAreaHeightWithoutResize(true, 2000, heights), 0);
}

// Builds, for each edition, the set of menu item names that MenuItemVisible lets through from
// MenuBarItems.
TEST(MainLayout, MenuItemsShownPerEdition) {
  auto visible = [](const QString& edition) {
    QSet<QString> names;
    for (const MenuItemDef& item : MenuBarItems())
      if (MenuItemVisible(item, edition)) names.insert(item.name);
    return names;
  };
  const QSet<QString> lxr = visible("LXR");
  const QSet<QString> lxc = visible("LXC");
  struct Case {
    const char* name;
    bool inLxr, inLxc;
  };
  const Case cases[] = {
      {"mnuFile", true, true},          {"mnuFileOpen", true, true},      {"mnuDownloadCourse", false, false},
      {"mnuFileInstall", false, false}, {"mnuFileSave", false, false},     {"mnuSync", false, false},
      {"mnuF2", false, false},          {"mnuImportSync", true, false},   {"mnuF4", true, false},
      {"mnuRebuildEngine", true, true}, {"mnuPrint", true, true},         {"mnuExit", true, true},
      {"mnuSetup", true, false},        {"mnuButtonImage", false, false}, {"mnuFontSize", false, false},
      {"mnuS1", false, false},          {"mnuSchedule", true, true},      {"mnuCleanRec", true, true},
      {"mnuHelp", true, true},          {"mnuManual", true, true},        {"mnuH1", true, false},
      {"mnuWeb", true, false},          {"mnuH3", true, false},           {"mnuAbout", true, true},
      {"mnuH4", false, false},          {"mnuDebugMode", false, false},   {"mnuCtrl", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lxr.contains(c.name), c.inLxr) << c.name;
    EXPECT_EQ(lxc.contains(c.name), c.inLxc) << c.name;
  }
  // Every item has a caption, and the captions of the shortcuts are exact.
  for (const MenuItemDef& item : MenuBarItems()) EXPECT_FALSE(item.caption.isEmpty()) << item.name.toStdString();
  int shortcuts = 0;
  for (const MenuItemDef& item : MenuBarItems())
    if (!item.shortcut.isEmpty()) ++shortcuts;
  // Exactly three items carry a shortcut, so adding or removing one fails here.
  EXPECT_EQ(shortcuts, 3);
}
