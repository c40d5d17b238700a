/*
 * Snapshots the exercise hint globals into a DebugState and renders that snapshot as the debug
 * window's text. CurrentDebugState reads the globals at the moment of the call. BuildDebugText
 * then reads only the snapshot, so the text can be built later or from a hand-made state. The text
 * is a few header lines of counters and the last input, then one block per hint group listing its
 * rows. Group and row indices start at 1, and both counts are clamped to the table sizes before
 * any index is used.
 */
#include "mainwindow/debugtext.h"

#include "foundation/globals.h"
#include "exercise/sentenceset.h"

#include <algorithm>

// Every field is taken from the globals as they stand now. gsSentence is read at index 1 whether
// or not the set holds a sentence; BuildDebugText decides whether to show it.
DebugState CurrentDebugState(const QString& nodeKey, int lastKeyCode) {
  DebugState s;
  s.nodeKey = nodeKey;
  s.hintNote = msHintNote;
  s.maxPriorityCount = giMaxPriorityCount;
  s.maxHintCounts = giMaxHintCounts;
  s.maxHintIndex = giMaxHintIndex;
  s.totalSentence = giTotalSentence;
  s.firstSentence = gsSentence[1];
  s.lastKeyCode = lastKeyCode;
  s.lastInputWord = gsLastInputWord;
  s.lastInputCompareWord = gsLastInputCompareWord;
  s.nowHintWord = gsNowHintWord;
  s.pastHintWord = gsPastHintWord;
  s.pastHintWordUnit = gsPastHintWordUnit;
  s.nowUseSGroup = giNowUseSGroup;
  s.quizHintIndex = giQuizHintIndex;
  s.order = gsHintOrder;
  s.priority = gsHintPriority;
  s.wgroup = gsHintWGroup;
  s.part = gsHintPart;
  s.last = gsHintLast;
  s.rowCount = giHintRowCount;
  return s;
}

QString BuildDebugText(const DebugState& s) {
  // The test is case-sensitive: only node keys containing "QUIZ" get text, and every other node
  // gives an empty string.
  if (!s.nodeKey.contains(QLatin1String("QUIZ"))) return QString();
  const QString crlf = QStringLiteral("\r\n");
  // label puts a name between the marker and a colon, and paren adds the value in brackets. The
  // "engine parameter" entry passes an empty value, so it always shows "()".
  auto label = [](const char* name) { return QStringLiteral(" ◎ ") + QString::fromUtf8(name) + QStringLiteral("："); };
  auto paren = [&](const char* name, const QString& v) { return label(name) + "(" + v + ")"; };
  auto num = [](int v) { return QString::number(v); };
  QString t;
  t += s.hintNote + QStringLiteral(" ◎ ") + s.nodeKey;
  t += paren("giMaxPriorityCount", num(s.maxPriorityCount)) + paren("giMaxHintCounts", num(s.maxHintCounts)) +
       paren("giMaxHintIndex", num(s.maxHintIndex)) + paren("engine parameter", QString()) + crlf;
  // An empty set has no first sentence to show.
  t += paren("giTotalSentence", num(s.totalSentence)) + label("gsSentence") +
       (s.totalSentence >= 1 ? s.firstSentence : QString()) + crlf;
  t += label("Last KeyCode") + num(s.lastKeyCode) + label("gsLastInputWord") + "[" + s.lastInputWord + "]" +
       label("gsLastInputCompareWord") + "[" + s.lastInputCompareWord + "]" + crlf;
  t += paren("gsNowHintWord", s.nowHintWord) + paren("gsPastHintWord", s.pastHintWord) +
       paren("gsPastHintWordUnit", s.pastHintWordUnit) + crlf;
  t += paren("giNowUseSGroup", num(s.nowUseSGroup)) + paren("giQuizHintIndex", num(s.quizHintIndex)) + crlf + crlf;
  // A negative group count gives no blocks, and a count above kHintGroups stops at kHintGroups.
  // For example, maxHintCounts 12 prints 10 blocks if kHintGroups is 10, so the loop never indexes
  // past the tables.
  const int groups = std::clamp(s.maxHintCounts, 0, kHintGroups);
  for (int i = 1; i <= groups; ++i) {
    t += QStringLiteral(" ◎ 句型 ") + num(i) + crlf;
    // Each group lists its own rows, whatever the last group loaded held.
    const int items = std::clamp(static_cast<int>(s.rowCount[i]), 0, kHintItems);
    for (int j = 1; j <= items; ++j)
      t += QStringLiteral("(P) ") + s.priority[i][j] + "\t" + QStringLiteral("(O) ") + s.order[i][j] + "\t" +
           QStringLiteral("（") + s.wgroup[i][j] + QStringLiteral("）") + QStringLiteral("（") + s.part[i][j] +
           QStringLiteral("）") + QStringLiteral("（") + s.last[i][j] + QStringLiteral("）") + crlf;
    // Every group ends with a blank line, even one with no rows.
    t += crlf;
  }
  return t;
}
