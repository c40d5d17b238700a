#pragma once
// The text of the debug window: the hint tracking and the accepted
// sentences of the open exercise, built from a snapshot of that state.
#include "exercise/hints.h"

#include <QString>

struct DebugState {
  QString nodeKey;  // key of the selected tree node
  QString hintNote;
  int maxPriorityCount = 0, maxHintCounts = 0, maxHintIndex = 0;
  int totalSentence = 0;
  QString firstSentence;  // gsSentence(1)
  int lastKeyCode = 0;
  QString lastInputWord, lastInputCompareWord;
  QString nowHintWord, pastHintWord, pastHintWordUnit;
  int nowUseSGroup = 0, quizHintIndex = 0;
  // Hint tables [group 1..10][item 1..20] and the rows stored per group.
  HintTable order, priority, wgroup, part, last;
  std::array<short, kHintGroups + 1> rowCount{};
};

// The state as the exercise globals hold it now.
DebugState CurrentDebugState(const QString& nodeKey, int lastKeyCode);
// Empty for a node that is not an exercise. Lines end with CR LF.
QString BuildDebugText(const DebugState& s);
