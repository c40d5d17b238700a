/*
 * Computes the main window's geometry in twips from plain input structs, so a caller reads the
 * window's sizes, calls these functions and applies the returned rectangles itself.
 * ComputeOuterLayout either asks for one enlargement or splits the client area into the strip, the
 * left pane and the right pane by the stored ratio, and SplitRatioFromPointer turns a splitter
 * drag into that ratio. ComputeRightLayout stacks the right pane's areas and places the four info
 * tabs, and InfoAreaHeightWithoutResize gives the page area's height when only the style switches.
 * The menu bar's item table and its per-edition visibility rule sit here too.
 */
#include "mainwindow/layout.h"

#include <algorithm>

OuterLayoutOut ComputeOuterLayout(const OuterLayoutIn& in) {
  OuterLayoutOut out;
  // A minimised window gets Action::Nothing with all rectangles left at zero.
  if (in.minimised) return out;
  // Width is checked before height, so a window too small in both ways needs two calls: the first
  // widens it, and the second makes it taller.
  if (in.outerWidth < kMinMainWidth) {
    out.action = OuterLayoutOut::Action::EnlargeWidth;
    out.newOuterWidth = kMinMainWidth;
    out.newOuterHeight = in.outerHeight;
    return out;
  }
  if (in.outerHeight < kMinMainHeight) {
    out.action = OuterLayoutOut::Action::EnlargeHeight;
    out.newOuterWidth = in.outerWidth;
    out.newOuterHeight = kMinMainHeight;
    return out;
  }
  out.action = OuterLayoutOut::Action::Layout;
  const int w = in.innerWidth;
  const int m = in.stripHeight;
  out.strip = {0, 0, w, m};
  // The cast truncates toward zero. For example, an inner width of 12040 at ratio 0.3 gives (12040
  // - 40) * 0.3 = 3600 for the left pane, which leaves r = 12040 - 40 - 3600 = 8400.
  int l = static_cast<int>((w - kSplitterGap) * in.ratio);
  // The left pane keeps its 400 minimum even when that squeezes the right pane.
  if (l < kMinPaneWidth) l = kMinPaneWidth;
  // A negative height is never applied: the pane then gets none.
  const int paneHeight = std::max(0, in.innerHeight - m - in.statusHeight);
  out.left = {0, m, l, paneHeight};
  const int r = w - kSplitterGap - l;
  // With w = 800, l = 760 * 0.3 = 228 is raised to 400, so r = 800 - 40 - 400 = 360. Since r is
  // below 400, placeRight stays false and the right pane is not moved.
  if (r >= kMinPaneWidth) {
    out.placeRight = true;
    out.right = {l + kSplitterGap, m, r, paneHeight};
  }
  return out;
}

double SplitRatioFromPointer(int x, int innerWidth, double current) {
  // A zero or negative width returns current untouched, which avoids a division by zero.
  if (innerWidth <= 0) return current;
  double ratio = static_cast<double>(x) / innerWidth;
  // For example, x = 3000 over 12000 keeps 0.25, x = 6000 gives 0.5, which is cut to 0.4, and a
  // negative x gives 0.2.
  if (ratio < kMinRatio) ratio = kMinRatio;
  if (ratio > kMaxRatio) ratio = kMaxRatio;
  return ratio;
}

RightLayoutOut ComputeRightLayout(const RightLayoutIn& in) {
  RightLayoutOut out;
  const int pw = in.paneWidth;
  out.capExtend = {kCapExtendLeft, 0, in.windowOuterWidth, 0};
  if (in.exercise) {
    // The four fixed panes take 1200 + 900 + 600 + 1200 = 3900. A pane 9000 high gives info 5100,
    // quiz at 5100, struct at 6000, hint at 6600 and the answer area at 7800, ending at 9000.
    // Below 3900, info gets 0 and the stack runs past the pane's bottom.
    const int fixed = kAnsAreaHeight + kQuizAreaHeight + kHintAreaHeight + kStructAreaHeight;
    const int infoHeight = std::max(0, in.paneHeight - fixed);
    int top = 0;
    out.info = {0, top, pw, infoHeight};
    top += infoHeight;
    out.quiz = {0, top, pw, kQuizAreaHeight};
    top += kQuizAreaHeight;
    out.strct = {0, top, pw, kStructAreaHeight};
    top += kStructAreaHeight;
    out.hint = {0, top, pw, kHintAreaHeight};
    top += kHintAreaHeight;
    out.ans = {0, top, pw, kAnsAreaHeight};
    out.lineWidth = pw;
    out.barWidth = pw;
    out.webHint = {0, 0, pw, kHintAreaHeight - kHintBarReserve};
    // The input box fills the answer area to the right of and below its given offset, and each
    // size stops at zero.
    out.txtInput = {in.txtInputLeft, in.txtInputTop, std::max(0, pw - in.txtInputLeft),
                    std::max(0, kAnsAreaHeight - in.txtInputTop)};
  } else {
    // In the page layout, lineWidth, barWidth, webHint and txtInput keep their zero defaults.
    out.info = {0, 0, pw, std::max(0, in.paneHeight)};
    // The exercise panes keep their width even while hidden.
    out.quiz = {0, 0, pw, kQuizAreaHeight};
    out.strct = {0, 0, pw, kStructAreaHeight};
    out.hint = {0, 0, pw, kHintAreaHeight};
    out.ans = {0, 0, pw, kAnsAreaHeight};
  }
  // The start is taken from tab 0's width times four, so the row ends flush with the strip only
  // when all four tabs are equally wide. For example, a strip of 8000 with tabs of 1000 gives
  // lefts 3800, 4850, 5900 and 6950, and the last tab ends at 7950.
  int x = in.stripWidth - (in.tabWidths[0] + kInfoTabGap) * 4;
  for (int i = 0; i < 4; ++i) {
    out.tabLeft[i] = x;
    x += in.tabWidths[i] + kInfoTabGap;
  }
  // The page view spans the info area below webMainTop, and its height stops at zero.
  out.webMain = {0, in.webMainTop, out.info.width, std::max(0, out.info.height - in.webMainTop)};
  return out;
}

int InfoAreaHeightWithoutResize(bool exercise, int paneHeight, const std::array<int, 4>& exerciseHeights) {
  // The page case returns paneHeight as given, without the zero floor. For example, an exercise
  // pane of 6000 with heights 1200, 900, 600 and 1200 gives 2100.
  if (!exercise) return paneHeight;
  int h = paneHeight;
  for (int x : exerciseHeights) h -= x;
  return std::max(0, h);
}

const QVector<MenuItemDef>& MenuBarItems() {
  using S = MenuShown;
  // The table is built once, on the first call, and shared by reference after that. Each child
  // entry comes after the entry named as its parent.
  static const QVector<MenuItemDef> items = {
      {"mnuFile", "", QStringLiteral("檔案(&F)"), "", S::Yes, ""},
      {"mnuFileOpen", "mnuFile", QStringLiteral("載入課程"), "", S::Yes, "OPEN"},
      {"mnuDownloadCourse", "mnuFile", QStringLiteral("下載課程"), "", S::Hidden, ""},
      {"mnuFileInstall", "mnuFile", QStringLiteral("安裝已下載的課程"), "", S::Hidden, ""},
      {"mnuF1", "mnuFile", "-", "", S::Yes, ""},
      {"mnuFileSave", "mnuFile", QStringLiteral("儲存檔案"), "Ctrl+S", S::Hidden, ""},
      {"mnuSync", "mnuFile", QStringLiteral("同步資料"), "", S::Hidden, ""},
      {"mnuF2", "mnuFile", "-", "", S::Hidden, ""},
      {"mnuImportSync", "mnuFile", QStringLiteral("匯入其他帳號資料"), "", S::NotInLXC, ""},
      {"mnuF4", "mnuFile", "-", "", S::NotInLXC, ""},
      {"mnuRebuildEngine", "mnuFile", QStringLiteral("引擎重建"), "", S::Yes, ""},
      {"mnuH2", "mnuFile", "-", "", S::Yes, ""},
      {"mnuPrintSetup", "mnuFile", QStringLiteral("設定列印格式"), "", S::Yes, ""},
      {"mnuPrint", "mnuFile", QStringLiteral("列印"), "Ctrl+P", S::Yes, "PRINT"},
      {"mnuPrintPreview", "mnuFile", QStringLiteral("預覽列印"), "", S::Yes, "PREVIEW"},
      {"mnuF3", "mnuFile", "-", "", S::Yes, ""},
      {"mnuExit", "mnuFile", QStringLiteral("結束離開"), "Ctrl+X", S::Yes, ""},
      {"mnuSetup", "", QStringLiteral("設定(&S)"), "", S::NotInLXC, ""},
      {"mnuButtonImage", "mnuSetup", QStringLiteral("快速按鈕圖示"), "", S::HiddenAtLoad, "BUTTONS"},
      {"mnuButtonImages(0)", "mnuButtonImage", QStringLiteral("大圖示"), "", S::Yes, ""},
      {"mnuButtonImages(1)", "mnuButtonImage", QStringLiteral("小圖示"), "", S::Yes, ""},
      {"mnuButtonImages(2)", "mnuButtonImage", QStringLiteral("無圖示"), "", S::Yes, ""},
      {"mnuFontSize", "mnuSetup", QStringLiteral("問題區字形"), "", S::HiddenAtLoad, "FONT"},
      {"mnuFontSizes(0)", "mnuFontSize", QStringLiteral("大字型"), "", S::Yes, ""},
      {"mnuFontSizes(1)", "mnuFontSize", QStringLiteral("小字型"), "", S::Yes, ""},
      {"mnuS1", "mnuSetup", "-", "", S::HiddenAtLoad, ""},
      {"mnuSchedule", "mnuSetup", QStringLiteral("進度計劃"), "", S::Yes, ""},
      {"mnuS2", "mnuSetup", "-", "", S::Yes, ""},
      {"mnuCleanError", "mnuSetup", QStringLiteral("清空犯錯記錄"), "", S::Yes, ""},
      {"mnuCleanSchedule", "mnuSetup", QStringLiteral("清空學習記錄"), "", S::Yes, ""},
      {"mnuCleanRec", "mnuSetup", QStringLiteral("清空我的造句"), "", S::Yes, ""},
      {"mnuHelp", "", QStringLiteral("幫助(&H)"), "", S::Yes, ""},
      {"mnuManual", "mnuHelp", QStringLiteral("使用手冊"), "", S::Yes, "HELP"},
      {"mnuH0", "mnuHelp", "-", "", S::Yes, ""},
      {"mnuH1", "mnuHelp", "-", "", S::NotInLXC, ""},
      {"mnuWeb", "mnuHelp", QStringLiteral("服務及其他試用"), "", S::NotInLXC, ""},
      {"mnuH3", "mnuHelp", "-", "", S::NotInLXC, ""},
      {"mnuAbout", "mnuHelp", QStringLiteral("關於Lexorin"), "", S::Yes, ""},
      {"mnuH4", "mnuHelp", "-", "", S::Hidden, ""},
      {"mnuDebugMode", "mnuHelp", QStringLiteral("Debug Monitor"), "", S::Hidden, ""},
      {"mnuCtrl", "mnuHelp", QStringLiteral("禁用Clipboard功能"), "", S::Hidden, ""},
  };
  return items;
}

bool MenuItemVisible(const MenuItemDef& item, const QString& edition) {
  switch (item.shown) {
    case MenuShown::Yes:
      return true;
    case MenuShown::Hidden:
    // HiddenAtLoad gives the same answer as Hidden here. NotInLXC hides the item only for the
    // exact, case-sensitive edition "LXC".
    case MenuShown::HiddenAtLoad:
      return false;
    case MenuShown::NotInLXC:
      return edition != QLatin1String("LXC");
  }
  // This is reached only by a value outside the four enumerators.
  return true;
}
