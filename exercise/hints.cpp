/*
 * Loads the writing hints of the open exercise from writhint into per-pattern tables, lays them
 * out as a label strip, and moves a position through the units as the learner types.
 * ShowQuizHintInit must run first: it fills the tables, the row counts and the cache of hint
 * texts, and sets position 1 in group 1. StartInputProcess then works out, at each blank or
 * punctuation mark, the pattern group and the position. It rebuilds the strip through
 * ShowQuizHintArrange when the group changes and shows that unit's hints through
 * ShowQuizProcessHint. GetBreakLastHintIndex steps back one unit, and tmrHintFlash_Timer blinks
 * the labels at the current position.
 */
#include "exercise/hints.h"

#include "exercise/sentenceset.h"
#include "exercise/sentencetext.h"
#include "foundation/dbconn.h"
#include "foundation/globals.h"
#include "foundation/htmltext.h"
#include "platform/db.h"
#include "platform/trace.h"

#include <algorithm>

HintTable gsHintOrder;
HintTable gsHintPriority;
HintTable gsHintWGroup;
HintTable gsHintPart;
HintTable gsHintLast;
std::array<short, kHintGroups + 1> giHintRowCount{};
short giMaxHintCounts = 0;
short giMaxPriorityCount = 0;
short giMaxHintIndex = 0;
QString gsNowHintWord;
QString gsPastHintWord;
QString gsPastHintWordUnit;
std::array<QString, kHintUnits + 1> gsHintWordUnit;
QString gsLastInputWord;
QString gsLastInputCompareWord;
bool gbWordBoundary = false;
bool gbHintChanged = false;
QString msHintNote;

namespace exercise {
namespace {

// The hint rows of the open exercise in table order, read once when it
// opens; the pane looks a unit's hints up here on every move.
struct HintText {
  QString order, hint1, hint2;
};
struct HintCache {
  QString qcode;
  QVector<HintText> rows;
  // The list items last built by ShowQuizProcessHint, returned by LastHintItems.
  QString lastItems;
};
HintCache& Cache() {
  static HintCache c;
  return c;
}

bool ValidGroup(int g) { return g >= 1 && g <= kHintGroups; }

bool IsBoundaryChar(QChar c) {
  const char16_t u = c.unicode();
  return u == '.' || u == ',' || u == '?' || u == '!' || u == ';' || u == ' ';
}

// The node key with every "QUIZ_" removed, used as the qcode of every writhint query.
QString QuestionCode() { return QString(gsNowNodeKey).remove(QStringLiteral("QUIZ_")); }

bool TreeVisible() {
  const auto& h = HintHooks();
  // With no treeVisible hook set, the tree counts as visible and the hints are built.
  return !h.treeVisible || h.treeVisible();
}

void StripChanged() {
  if (HintHooks().stripChanged) HintHooks().stripChanged();
}

void FocusInput() {
  if (HintHooks().focusInput) HintHooks().focusInput();
}

void SetFlash(bool on) {
  if (HintHooks().hintFlash) HintHooks().hintFlash(on);
}

int LabelWidth(const QString& caption) {
  if (HintHooks().labelWidthTw) return HintHooks().labelWidthTw(caption);
  // Fallback width when no hook measures captions: 8 * 15 per character, so "go" gives 240.
  return static_cast<int>(caption.size()) * 8 * 15;
}

// A caption that begins with a one-byte character gets one blank of room
// after it; a Chinese caption does not.
int GapAfter(const QString& caption) {
  if (caption.isEmpty()) return 0;
  const char16_t c = caption.at(0).unicode();
  // Under the fallback, "to" begins with 't' and gets a gap of 120 added after its label.
  return (c >= 1 && c <= 254) ? LabelWidth(QStringLiteral(" ")) : 0;
}

void StepBack() {
  // The position never drops below 1; the past and current words are then read again for it.
  if (giQuizHintIndex > 1) --giQuizHintIndex;
  GetNowHintWord();
}

}  // namespace

HintStrip& Strip() {
  static HintStrip s;
  return s;
}

HintHooks_& HintHooks() {
  static HintHooks_ h;
  return h;
}

QString LastHintItems() { return Cache().lastItems; }

}  // namespace exercise

using namespace exercise;

void ShowQuizHintInit() {
  if (!TreeVisible()) return;
  const QString q = QuestionCode();
  gsLastInputWord.clear();
  gsLastInputCompareWord.clear();
  for (HintTable* t : {&gsHintOrder, &gsHintPriority, &gsHintWGroup, &gsHintPart, &gsHintLast})
    for (auto& g : *t)
      for (QString& s : g) s.clear();
  giHintRowCount.fill(0);
  for (QString& s : gsHintWordUnit) s.clear();
  gsPastHintWordUnit.clear();
  msHintNote.clear();

  HintCache& cache = Cache();
  cache.qcode = q;
  cache.rows.clear();
  Recordset all = Recordset::Open(gsConnCourse, QStringLiteral("select * from writhint where qcode = ?"), {q});
  for (; all.ok() && !all.EOF_(); all.MoveNext())
    cache.rows.append({TrimBlanks(all.Field("show_order")), TrimBlanks(all.Field("hint1")), TrimBlanks(all.Field("hint2"))});

  const QString countPriority1 = QStringLiteral("select count(*) from writhint where qcode = ? and priority = ?");
  // This count picks the grouping below: exactly one priority-1 row means a single pattern, any
  // other count means one group per sgroup letter.
  const short priority1 = GetSqlCount(countPriority1, gsConnCourse, {q, QStringLiteral("1")});
  if (priority1 > 1) {
    // Rewinds the recordset that filled the cache; the note is only written when its first row has
    // no sgroup.
    all.MoveFirst();
    if (all.ok() && !all.EOF_() && TrimBlanks(all.Field("sgroup")).isEmpty()) {
      const QString line(47, u'=');
      msHintNote = line + "\r\n" + QStringLiteral("  此題有一組句型組合以上, sgroup 資料尚未完整") + "\r\n" + line +
                   "\r\n\r\n";
    }
  }

  giMaxHintCounts = 0;
  for (int n = 1; n <= kHintGroups; ++n) {
    QString filter = QStringLiteral("from writhint where qcode = ?");
    SqlParams params{q};
    if (priority1 == 1) {
      // One pattern: all rows form group 1, whatever their letters.
      if (giMaxHintCounts >= 1) break;
    } else {
      filter += QStringLiteral(" and sgroup = ?");
      // Group n reads the rows whose sgroup is the letter 64 + n: 1 gives "A", 2 gives "B".
      params << QString(QChar(char16_t(64 + n)));
    }
    // An empty group keeps a row count of 0, so its index stays unused while giMaxHintCounts
    // counts only the groups that have rows.
    if (GetSqlCount("select count(*) " + filter, gsConnCourse, params) <= 0) continue;
    ++giMaxHintCounts;
    Recordset rs = Recordset::Open(gsConnCourse, "select * " + filter + " order by priority", params);
    short row = 0;
    for (; rs.ok() && !rs.EOF_(); rs.MoveNext()) {
      if (row >= kHintItems) {
        // The table holds 20 units per pattern; the rest are left out.
        msHintNote += QStringLiteral("sgroup %1: more than %2 rows, the rest not shown\r\n")
                          .arg(QChar(char16_t(64 + n)))
                          .arg(kHintItems);
        break;
      }
      ++row;
      const QString order = TrimBlanks(rs.Field("show_order"));
      // An empty show_order becomes "0", which no position (1 or more) ever matches.
      gsHintOrder[n][row] = order.isEmpty() ? QStringLiteral("0") : order;
      gsHintPriority[n][row] = TrimBlanks(rs.Field("priority"));
      gsHintWGroup[n][row] = TrimBlanks(rs.Field("wgroup"));
      gsHintPart[n][row] = TrimBlanks(rs.Field("ptn_part"));
      // Blanks become '@', which StartInputProcess splits on: "in on" becomes "in@on", and either
      // "in" or "on" closes the unit.
      gsHintLast[n][row] = TrimBlanks(rs.Field("hintlast")).replace(u' ', u'@');
    }
    giHintRowCount[n] = row;
    // Both maxima take the row count of the last group read; ShowQuizHintArrange later sets
    // giMaxHintIndex to the highest show order.
    giMaxHintIndex = row;
    giMaxPriorityCount = row;
  }
  giQuizHintIndex = 1;
  giNowUseSGroup = 1;
  GetNowHintWord();
}

void ShowQuizHintArrange() {
  if (!TreeVisible()) return;
  HintStrip& strip = Strip();
  const int g = giNowUseSGroup;
  const int rows = ValidGroup(g) ? giHintRowCount[g] : 0;
  // Slot 0 stays empty so that label i matches table row i; the blink timer relies on quiz[i] and
  // structs[i] being the same row.
  strip.quiz = QVector<HintLabel>(rows + 1);
  strip.structs = QVector<HintLabel>(rows + 1);
  int maxOrder = 0;
  for (int r = 1; r <= rows; ++r) {
    maxOrder = std::max(maxOrder, gsHintOrder[g][r].toInt());
    strip.structs[r] = {gsHintPart[g][r], gsHintLast[g][r], 0, true, false};
    strip.quiz[r] = {gsHintWGroup[g][r], gsHintOrder[g][r], 0, true, false};
  }
  // The position past the last unit is one more than this, so the end test in StartInputProcess
  // uses it.
  giMaxHintIndex = static_cast<short>(maxOrder);

  // Pattern parts in show order, unit captions in row order.
  int x = 90;
  // Rows with show orders 2 and 1 put row 2 first at x = 90; a row whose order is 0 or above the
  // maximum is never placed and keeps left 0.
  for (int k = 1; k <= giMaxHintIndex; ++k) {
    for (int i = 1; i <= rows; ++i) {
      if (strip.quiz[i].tag != QString::number(k)) continue;
      strip.structs[i].left = x;
      x += LabelWidth(strip.structs[i].caption) + GapAfter(strip.structs[i].caption);
    }
  }
  x = 90;
  for (int i = 1; i <= rows; ++i) {
    strip.quiz[i].left = x;
    x += LabelWidth(strip.quiz[i].caption) + GapAfter(strip.quiz[i].caption);
  }
  StripChanged();
  ShowQuizProcessHint();
  ShowQuizHintFlashReset();
  SetFlash(true);
}

void ShowQuizProcessHint() {
  HintCache& cache = Cache();
  const QString n = QString::number(giQuizHintIndex);
  QString items;
  for (const auto& row : cache.rows) {
    // Only the first row with the current show order gives hints; a position past the last unit
    // yields an empty list.
    if (row.order != n) continue;
    // Course text: shown as text, never as markup.
    if (!row.hint1.isEmpty()) items += "<li>" + HtmlText(row.hint1) + "</li>";
    if (!row.hint2.isEmpty()) items += "<li>" + HtmlText(row.hint2) + "</li>";
    break;
  }
  cache.lastItems = items;
  if (HintHooks().showHint) HintHooks().showHint(items);
}

void ShowQuizHintFlashReset() {
  for (auto* v : {&Strip().quiz, &Strip().structs})
    for (HintLabel& l : *v) l.red = false;
  StripChanged();
}

void GetNowHintWord() {
  const int g = giNowUseSGroup;
  const int rows = ValidGroup(g) ? giHintRowCount[g] : 0;
  // When no row has the wanted order, the past or current word keeps its earlier value.
  if (giQuizHintIndex > 1) {
    const QString past = QString::number(giQuizHintIndex - 1);
    for (int r = 1; r <= rows; ++r) {
      if (gsHintOrder[g][r] == past) {
        gsPastHintWord = gsHintLast[g][r];
        break;
      }
    }
  } else {
    gsPastHintWord.clear();
  }
  const QString now = QString::number(giQuizHintIndex);
  for (int r = 1; r <= rows; ++r) {
    if (gsHintOrder[g][r] == now) {
      gsNowHintWord = gsHintLast[g][r];
      break;
    }
  }
}

bool GetBreakLastHintIndex(const QString& text) {
  bool back = false;
  // First case: the text ends with the same mark that closed the previous unit.
  if (!text.isEmpty() && IsBoundaryChar(text.back()) && QString(text.back()) == gsPastHintWordUnit) {
    back = true;
  } else {
    // Second case: with the final character dropped, the last word equals the recorded word
    // without its last letter. Recorded "home" and text "go home" give t = "go hom", w = "hom", a
    // match.
    const QString t = text.left(text.size() - 1);
    qsizetype cut = t.size() - 1;
    while (cut >= 0 && !IsBoundaryChar(t.at(cut))) --cut;
    const QString w = TrimBlanks(t.mid(cut + 1)).toLower();
    if (gsPastHintWordUnit.isEmpty() || w.isEmpty()) return false;
    back = w == gsPastHintWordUnit.left(gsPastHintWordUnit.size() - 1);
  }
  if (!back) return false;
  StepBack();
  const int i = giQuizHintIndex - 1;
  // The unit before the new position gives the word to compare on the next step back; outside
  // 1..kHintUnits it is empty.
  gsPastHintWordUnit = (i <= 0 || i > kHintUnits) ? QString() : gsHintWordUnit[i];
  Trace("hint back " + QString::number(giQuizHintIndex));
  return true;
}

void StartInputProcess(const QString& text, int lastKeyCode) {
  // Only a blank or one of . , ? ! ; ends a word and triggers any work.
  if (text.isEmpty() || !IsBoundaryChar(text.back())) return;
  const QChar last = text.back();
  {
    const QString body = text.left(text.size() - 1);
    qsizetype cut = body.size() - 1;
    while (cut >= 0 && !IsBoundaryChar(body.at(cut))) --cut;
    gsLastInputWord = body.mid(cut + 1);
    gsLastInputCompareWord = last == u' ' ? gsLastInputWord : QString(last);
  }
  const QString t = TrimBlanks(text);
  const QString tokens = TokenizeSentence(t).toLower();

  // The group of the first accepted sentence that begins with the text.
  bool groupChanged = false;
  const int g = exercise::SentenceGroupOf(t);
  if (ValidGroup(g) && g != giNowUseSGroup) {
    giNowUseSGroup = g;
    groupChanged = true;
    gbHintChanged = true;
  } else {
    gbHintChanged = false;
  }

  // The position: past every unit whose closing word stands in the text,
  // counted again from the beginning each time.
  const int grp = giNowUseSGroup;
  const int rows = ValidGroup(grp) ? giHintRowCount[grp] : 0;
  // p is where the next search in tokens starts and k the unit sought. Units 1 "I" and 2 "go"
  // against "i go" pass both, leaving k = 3.
  int p = 1, k = 1;
  while (true) {
    int r = 1;
    const QString want = QString::number(k);
    while (r <= rows && TrimBlanks(gsHintOrder[grp][r]) != want) ++r;
    if (r > rows) break;
    bool passed = false;
    for (const QString& piece : gsHintLast[grp][r].split(u'@', Qt::SkipEmptyParts)) {
      const int at = FindWordPosition(p, tokens, TrimBlanks(piece.toLower()));
      if (at >= 1) {
        p = at + 1;
        // k follows the row's own order plus one, so it does not depend on where the row stands in
        // the table.
        k = gsHintOrder[grp][r].toInt() + 1;
        passed = true;
        break;
      }
    }
    if (!passed) break;
  }
  if (k != giQuizHintIndex) {
    giQuizHintIndex = k;
    gbHintChanged = true;
  }
  // A new group rebuilds the strip for its rows before the position's hints are shown.
  if (groupChanged) ShowQuizHintArrange();
  if (gbHintChanged) {
    ShowQuizHintFlashReset();
    if (giQuizHintIndex <= giMaxHintIndex) GetNowHintWord();
    // Key codes 8 and 46 leave the recorded words alone; any other key stores the word that closed
    // the unit just passed, for GetBreakLastHintIndex.
    if (lastKeyCode != 8 && lastKeyCode != 46) {
      gsPastHintWordUnit = gsLastInputCompareWord;
      const int i = giQuizHintIndex - 1;
      if (i >= 0 && i <= kHintUnits) gsHintWordUnit[i] = gsLastInputCompareWord;
    }
    ShowQuizProcessHint();
    Trace(QStringLiteral("hint %1 %2 %3").arg(giNowUseSGroup).arg(giQuizHintIndex).arg(gsNowHintWord));
    FocusInput();
  }
  gbHintChanged = false;
  // A sentence ended with ".", "," or "?" past the last unit stops the blinking and refreshes the
  // hints, which are then empty.
  if ((gsLastInputCompareWord == "." || gsLastInputCompareWord == "," || gsLastInputCompareWord == "?") &&
      giQuizHintIndex > giMaxHintIndex) {
    SetFlash(false);
    ShowQuizProcessHint();
    FocusInput();
  }
}

void tmrHintFlash_Timer() {
  HintStrip& s = Strip();
  const QString now = QString::number(giQuizHintIndex);
  bool changed = false;
  // Each quiz label tagged with the current position is toggled, along with the pattern label of
  // the same row.
  for (int i = 1; i < s.quiz.size(); ++i) {
    if (s.quiz[i].tag != now) continue;
    const bool red = !s.quiz[i].red;
    s.quiz[i].red = red;
    if (i < s.structs.size()) s.structs[i].red = red;
    changed = true;
  }
  if (changed) StripChanged();
}
