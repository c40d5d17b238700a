/*
 * Build trims each model answer, collects its capitalised words and the unique pairs, and reorders
 * the pairs. For each answer it then enumerates every on/off combination of the pairs with a
 * binary counter and applies the pairs that are on through ApplyPair. New sentences are added to
 * the list; their capitals are restored for the file lines; and each candidate updates the longest
 * leading word match used in the verdict. CheckOnly repeats just the verdict walk over a set that
 * is already built.
 */
#pragma once
// The accepted-sentence set built the slow, literal way: every model
// answer through every combination of the pairs in counting order, a
// linear duplicate scan, the verdict walked pass by pass. The fast builder
// must give the same list, groups, file lines and verdict.
#include "exercise/sentenceset.h"
#include "exercise/sentencetext.h"
#include "foundation/helpers.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace reference {

// sentences holds each original followed by its combinations, with groups running parallel to it.
// fileLines holds only the new combinations, with capitals restored. pairs is the list after
// reordering, and verdict is "OK|n|best" or "NG|n|best".
struct Result {
  QStringList sentences;
  QVector<short> groups;
  QStringList fileLines;
  QStringList pairs;
  QString verdict;
};

// An empty split gives an empty list rather than a list of one empty word.
inline QStringList Words(const QString& s) {
  const QString f = SplitSentence(s, "|");
  if (f.isEmpty()) return {};
  return f.split('|');
}

// An index past the last piece gives an empty string.
inline QString PieceOf(const QString& s, const QString& sep, int i) {
  const QStringList p = s.split(sep);
  return i < p.size() ? p[i] : QString();
}

// One pair on s, as the step-by-step rule reads, with the restart guard.
inline QString ApplyPair(QString s, const QString& w, const QString& e) {
  // Positions are 1-based. Example: s="i can swim.", w="can", e="be able to". The match at 3 is a
  // whole word, so s becomes "i be able to swim.", guard becomes 13 and p becomes 12. The next
  // search starts at 14, finds nothing, and the loop ends.
  if (w.isEmpty()) return s;
  int p = 1, guard = 1;
  while (p > 0) {
    // The loop stops as soon as s begins with the replacement as a word.
    if (IsWordAt(s, 1, e)) break;
    int from = p == 1 ? 1 : p + int(w.size()) - 1;
    // The guard keeps the search past the text just written, so a replacement that contains w is
    // not replaced again.
    from = std::max(from, guard);
    p = int(s.indexOf(w, from - 1)) + 1;
    if (p == 0) break;
    if (IsWordAt(s, p, w)) {
      s = ReplaceAt(s, p, w, e);
      guard = p + std::max(int(e.size()), 1);
      p = p + int(e.size()) - 1;
    } else {
      // A match inside a longer word is skipped, and the search moves on past it.
      guard = p + 1;
      p = p + int(w.size()) - 1;
    }
  }
  return s;
}

inline Result Build(const QVector<exercise::AnswerRow>& answers, const QVector<exercise::EqualRow>& equals,
                    const QString& input, bool lower) {
  Result r;
  // With lower set, the input and the candidates are compared in lower case.
  const QStringList inWords = Words(lower ? input.toLower() : input);
  QString best;
  int bestCount = 0;
  bool stopped = false;
  // Counts how many trimmed words of the input match the candidate from the start. Only a strictly
  // longer match replaces best, so the first candidate with the top count wins; nothing changes
  // once a verdict is set.
  auto leading = [&](const QString& cand) {
    if (stopped) return;
    const QStringList cw = Words(lower ? cand.toLower() : cand);
    int n = 0;
    for (int i = 0; i < inWords.size(); ++i) {
      if (i >= cw.size() || TrimBlanks(inWords[i]) != TrimBlanks(cw[i])) break;
      ++n;
    }
    if (n > bestCount) {
      bestCount = n;
      best = cand;
    }
  };
  auto verdict = [&](bool ok) { return QString(ok ? "OK|" : "NG|") + QString::number(bestCount) + "|" + best; };
  // Only ASCII A–Z counts as a capital.
  auto isCapital = [](const QString& t) { return !t.isEmpty() && t[0] >= 'A' && t[0] <= 'Z'; };

  QStringList pairs, caps, org;
  QVector<short> orgGroup;
  bool iFlag = false;
  for (const auto& row : answers) {
    const QString ans = TrimBlanks(row.answer);
    const QString grp = TrimBlanks(row.sgroup);
    caps.clear();
    iFlag = false;
    QString spaced = ans;
    // A blank is put before each mark so that a capitalised word followed by a mark stays a token
    // on its own. Token 0 is skipped because it is the sentence's first word.
    for (QString m : {".", ",", "?", "!", ";"}) spaced.replace(m, " " + m);
    const QStringList tokens = spaced.split(' ');
    for (int i = 1; i < tokens.size(); ++i) {
      if (TrimBlanks(tokens[i]).isEmpty() || !isCapital(tokens[i])) continue;
      if (tokens[i].toUpper() == "I") iFlag = true;
      else if (caps.size() < 20) caps << tokens[i];
    }
    leading(ans);
    QString a = ans, in = input;
    a.remove(' ');
    in.remove(' ');
    // Blanks are removed from both sides, so spacing alone cannot make an original answer fail.
    if (!stopped && TrimBlanks(in) == TrimBlanks(a)) {
      r.verdict = verdict(true);
      stopped = true;
    }
    org << ans;
    // The group letter maps A to 1 and B to 2; an empty group gives 1.
    orgGroup << short(grp.isEmpty() ? 1 : grp[0].unicode() - 64);
    // Every equal row is added for every answer. A duplicate entry is skipped, and no more than 50
    // pairs are kept.
    for (const auto& eq : equals) {
      const QString e = TrimBlanks(eq.equal);
      if (isCapital(e) && caps.size() < 20) caps << e;
      QString entry = TrimBlanks(eq.word) + " = " + e;
      if (lower) entry = TrimBlanks(eq.word).toLower() + " = " + e.toLower();
      if (!pairs.contains(entry) && pairs.size() < 50) pairs << entry;
    }
  }
  const int n = int(pairs.size());
  // Walking from the last pair to the second, pair i is swapped with the lowest earlier pair whose
  // word occurs in i's replacement. The pair whose output holds that word then comes earlier, and
  // the other pair can act on its output.
  for (int i = n; i >= 2; --i) {
    const QString cur = pairs[i - 1];
    const QString E = TrimBlanks(PieceOf(cur, "=", 1));
    int bestJ = 9999;
    for (int j = i - 1; j >= 1; --j) {
      if (E.contains(TrimBlanks(PieceOf(pairs[j - 1], "=", 0)))) bestJ = j;
    }
    if (bestJ != 9999) {
      pairs[i - 1] = pairs[bestJ - 1];
      pairs[bestJ - 1] = cur;
    }
  }
  r.pairs = pairs;

  // Re-capitalises each collected word wherever its lower-case form stands as a whole word. When
  // "I" was seen, it upper-cases every standalone "i" and joins the words with single blanks.
  auto restore = [&](QString s) {
    for (const QString& c : caps) {
      const QString low = c.toLower();
      if (low == c) continue;
      for (qsizetype i = s.indexOf(low); i >= 0; i = s.indexOf(low, i + c.size())) {
        if (IsWordAt(s, int(i) + 1, low)) s = ReplaceAt(s, int(i) + 1, low, c);
      }
    }
    if (iFlag) {
      QStringList ps = s.split(' ', Qt::SkipEmptyParts);
      for (QString& p : ps) {
        if (p.toUpper() == "I") p = "I";
      }
      s = TrimBlanks(ps.join(' '));
    }
    return s;
  };

  for (int k = 0; k < org.size(); ++k) {
    const QString base = lower ? org[k].toLower() : org[k];
    r.sentences << base;
    r.groups << orgGroup[k];
    if (n == 0) continue;
    // flag[1..n] is a binary counter; each pass adds 1 at flag[1] and carries on 2. For n=2 the
    // passes give (1,0), (0,1) and (1,1): three combinations plus the original. more stays true
    // while any flag is 0, so the all-ones pass is the last, and flag[n+1] takes the carry out of
    // flag[n].
    QVector<int> flag(n + 2, 0);
    bool more = true;
    while (more) {
      QString s = base;
      more = false;
      flag[1] += 1;
      for (int b = 1; b <= n; ++b) {
        if (flag[b] == 2) {
          flag[b] = 0;
          flag[b + 1] += 1;
        }
        if (flag[b] == 1) {
          s = ApplyPair(s, PieceOf(pairs[b - 1], " = ", 0), PieceOf(pairs[b - 1], " = ", 1));
        } else {
          more = true;
        }
      }
      bool dup = false;
      // The scan covers every sentence so far, those from other answers included.
      for (const QString& x : r.sentences) {
        if (x == s) {
          dup = true;
          break;
        }
      }
      if (!dup) {
        r.sentences << s;
        r.groups << orgGroup[k];
        s = restore(s);
        r.fileLines << s;
      }
      // A duplicate still counts toward the leading match and the verdict.
      leading(s);
      // Combinations are compared word by word in lower case, unlike the blank-stripped comparison
      // of the originals.
      if (!stopped && SplitSentence(input.toLower(), " ") == SplitSentence(s.toLower(), " ")) {
        r.verdict = verdict(true);
        stopped = true;
      }
    }
  }
  if (!stopped) r.verdict = verdict(false);
  return r;
}

// The verdict on a finished sentence against a built set, literally.
inline QString CheckOnly(const QStringList& set, const QString& input) {
  const QStringList inWords = Words(input.toLower());
  QString best;
  int bestCount = 0;
  for (const QString& cand : set) {
    const QStringList cw = Words(cand.toLower());
    int n = 0;
    for (int i = 0; i < inWords.size(); ++i) {
      if (i >= cw.size() || inWords[i] != cw[i]) break;
      ++n;
    }
    if (n > bestCount) {
      bestCount = n;
      best = cand;
    }
    if (SplitSentence(input.toLower(), " ") == SplitSentence(cand.toLower(), " "))
      return "OK|" + QString::number(bestCount) + "|" + best;
  }
  return "NG|" + QString::number(bestCount) + "|" + best;
}

}  // namespace reference
