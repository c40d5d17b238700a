#pragma once
// Geometry of the main window, in twips, as plain functions so the rules
// can be checked without a window.
#include <QString>
#include <QVector>
#include <array>

struct TwRect {
  int left = 0, top = 0, width = 0, height = 0;
  bool operator==(const TwRect&) const = default;
};

// Smallest outer size of the main window.
constexpr int kMinMainWidth = 12000;
constexpr int kMinMainHeight = 8250;
// Bare window surface between the panes; it is the splitter.
constexpr int kSplitterGap = 40;
// Neither pane is laid out narrower than this.
constexpr int kMinPaneWidth = 400;
constexpr double kStartRatio = 0.3;
constexpr double kMinRatio = 0.2;
constexpr double kMaxRatio = 0.4;

// Exercise panes, fixed heights.
constexpr int kAnsAreaHeight = 1200;
constexpr int kHintAreaHeight = 1200;
constexpr int kStructAreaHeight = 600;
constexpr int kQuizAreaHeight = 900;
// The hint pane leaves room for its title bar under the hint page.
constexpr int kHintBarReserve = 250;
// The strip's background picture ends here; an extension continues it.
constexpr int kCapExtendLeft = 18000;
constexpr int kInfoTabGap = 50;

struct OuterLayoutIn {
  bool minimised = false;
  int outerWidth = 0, outerHeight = 0;  // whole window
  int innerWidth = 0, innerHeight = 0;  // client area under the menu bar
  int stripHeight = 0;                  // inner height of picMenu
  int statusHeight = 0;                 // stbStatus
  double ratio = kStartRatio;
};

struct OuterLayoutOut {
  enum class Action { Nothing, EnlargeWidth, EnlargeHeight, Layout };
  Action action = Action::Nothing;
  int newOuterWidth = 0, newOuterHeight = 0;  // for the Enlarge actions
  TwRect strip, left;
  bool placeRight = false;  // false: the right pane keeps its old place
  TwRect right;
};

// The outer layout: strip, left pane, right pane. A window below the
// minimum size is first enlarged (one dimension per call; the size change
// brings another call).
OuterLayoutOut ComputeOuterLayout(const OuterLayoutIn& in);

// Splitter drag: the pointer's x over the inner width gives the ratio,
// kept within 0.2 and 0.4. A zero width keeps the given ratio.
double SplitRatioFromPointer(int x, int innerWidth, double current);

struct RightLayoutIn {
  int paneWidth = 0, paneHeight = 0;  // picRight
  bool exercise = false;              // exercise panes visible
  int stripWidth = 0;                 // picMenu
  std::array<int, 4> tabWidths{};     // picInfoMenu(0..3)
  int webMainTop = 0;
  int txtInputLeft = 0, txtInputTop = 0;
  int windowOuterWidth = 0;
};

struct RightLayoutOut {
  TwRect info, quiz, strct, hint, ans;  // quiz..ans only meaningful in exercise layout
  TwRect webMain, webHint, txtInput;
  int lineWidth = 0;                    // linStructLabel
  int barWidth = 0;                     // imgAreaBarExtend(0..2)
  TwRect capExtend;                     // imgMainCapExtend (left, width)
  std::array<int, 4> tabLeft{};
};

// The layout inside the right pane, for both the page and the exercise layout.
RightLayoutOut ComputeRightLayout(const RightLayoutIn& in);

// The page pane's height when the right-pane style is switched without a
// full re-layout: the whole pane for pages, the pane minus the current
// heights of the four exercise panes otherwise.
int InfoAreaHeightWithoutResize(bool exercise, int paneHeight, const std::array<int, 4>& exerciseHeights);

// The menu bar: every item, its caption, shortcut and in which editions it
// is shown.
enum class MenuShown { Yes, Hidden, NotInLXC, HiddenAtLoad };
struct MenuItemDef {
  QString name;     // control name, e.g. "mnuFileOpen"
  QString parent;   // "" for a top-level menu
  QString caption;  // "-" for a separator
  QString shortcut; // "Ctrl+S" or ""
  MenuShown shown;
  QString iconKey;  // pop-up-menu icon key ("OPEN", ...), or ""
};
const QVector<MenuItemDef>& MenuBarItems();
// Whether the item shows in the menu of this edition at load.
bool MenuItemVisible(const MenuItemDef& item, const QString& edition);
