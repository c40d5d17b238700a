#pragma once
// The hint panel: the sentence pattern of the open exercise as a strip of
// labels (pattern part above, unit caption below), the unit the learner
// has reached flashing red, and that unit's hints in the hint pane. The
// tracking follows the typing at every word boundary.
//
// Everything here is window-free: the strip is a model (Strip()) that the
// main window draws, and the window side is reached through HintHooks().
#include <QString>
#include <QVector>
#include <array>
#include <functional>

constexpr int kHintGroups = 10;  // sentence groups "A".."J"
constexpr int kHintItems = 20;   // rows per group
constexpr int kHintUnits = 10;   // remembered boundary texts (positions 0..10)

using HintTable = std::array<std::array<QString, kHintItems + 1>, kHintGroups + 1>;
// [group 1..10][item 1..20]
extern HintTable gsHintOrder;
extern HintTable gsHintPriority;
extern HintTable gsHintWGroup;
extern HintTable gsHintPart;
extern HintTable gsHintLast;
// Rows stored per group; every loop over a group's items stops here.
extern std::array<short, kHintGroups + 1> giHintRowCount;
extern short giMaxHintCounts;
extern short giMaxPriorityCount;
extern short giMaxHintIndex;
extern QString gsNowHintWord;
extern QString gsPastHintWord;
extern QString gsPastHintWordUnit;
extern std::array<QString, kHintUnits + 1> gsHintWordUnit;
extern QString gsLastInputWord;
extern QString gsLastInputCompareWord;
extern bool gbWordBoundary;
extern bool gbHintChanged;
// Note for the course author (shown first in the debug window).
extern QString msHintNote;

namespace exercise {

struct HintLabel {
  QString caption;
  QString tag;
  int left = 0;  // twips
  bool visible = false;
  bool red = false;
};
// Element 0 stands for the design-time label and is never used.
struct HintStrip {
  QVector<HintLabel> quiz;     // lblQuizLabel: unit captions, Tag = show_order
  QVector<HintLabel> structs;  // lblStructLabel: pattern parts, Tag = closing words
};
HintStrip& Strip();

struct HintHooks_ {
  std::function<bool()> treeVisible;                   // unset: visible
  std::function<int(const QString&)> labelWidthTw;     // width of a caption (font size 11)
  std::function<void()> stripChanged;                  // redraw from Strip()
  std::function<void(const QString& items)> showHint;  // "<li>..</li>" items for the hint pane
  std::function<void(bool)> hintFlash;                 // start / stop tmrHintFlash
  std::function<void()> focusInput;
};
HintHooks_& HintHooks();

// The hint items last shown ("<li>..</li>"), for tests and the debug window.
QString LastHintItems();

}  // namespace exercise

void ShowQuizHintInit();
void ShowQuizHintArrange();
void ShowQuizProcessHint();
void ShowQuizHintFlashReset();
void GetNowHintWord();
// text: the answer box's text when the key went down.
bool GetBreakLastHintIndex(const QString& text);
// The tracking step on the answer box's text; lastKeyCode as miLastKeyCode.
void StartInputProcess(const QString& text, int lastKeyCode);
void tmrHintFlash_Timer();
