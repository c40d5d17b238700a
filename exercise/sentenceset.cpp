#include "exercise/sentenceset.h"

#include "exercise/sentencetext.h"
#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "foundation/msgbox.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/pump.h"
#include "platform/trace.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <bit>
#include <limits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

std::array<QString, kMaxSentences + 1> gsSentence;
std::array<short, kMaxSentences + 1> giSentenceGroup;
short giTotalSentence = 0;
QString gsBestSentence;
short giBestMatchCount = 0;
short giMatchCount = 0;

namespace exercise {
namespace {

constexpr quint64 kNoMask = std::numeric_limits<quint64>::max();

// How common a character is in English text, for choosing which
// character of a word to look for first: higher is more common.
struct CommonnessTable {
  unsigned char rank[128] = {};
  constexpr CommonnessTable() {
    constexpr char kByUse[] = " etaoinshrdlcumwfgypbvkjxqz";
    for (int i = 0; kByUse[i]; ++i) {
      rank[static_cast<unsigned char>(kByUse[i])] = static_cast<unsigned char>(64 - i);
      if (kByUse[i] >= 'a') rank[static_cast<unsigned char>(kByUse[i] - 'a' + 'A')] = static_cast<unsigned char>(64 - i);
    }
  }
};
int Commonness(char16_t c) {
  static constexpr CommonnessTable kTable;
  return c < 128 ? kTable.rank[c] : 0;
}

// The text scans below look at eight characters at a time where the
// processor allows; the result is the same as a plain character loop.
#if defined(__SSE2__)
// Two bits per character of the eight at d: set where d[i] equals c.
inline unsigned Equal8(const char16_t* d, char16_t c) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_set1_epi16(static_cast<short>(c)))));
}
#endif

// Position of the first c in d[from, n), or -1.
qsizetype FindChar(const char16_t* d, qsizetype n, qsizetype from, char16_t c) {
  qsizetype i = from;
#if defined(__SSE2__)
  for (; i + 8 <= n; i += 8)
    if (const unsigned m = Equal8(d + i, c)) return i + std::countr_zero(m) / 2;
#endif
  for (; i < n; ++i)
    if (d[i] == c) return i;
  return -1;
}

// Position of the first exact occurrence of needle (not empty) in hay at
// or after from, as QString::indexOf gives it. The needle's least common
// character is looked for first and the rest compared around it: on
// sentences this beats the general string search, which steps through
// every character.
qsizetype FindText(QStringView hay, QStringView needle, qsizetype from) {
  const qsizetype m = needle.size();
  const qsizetype last = hay.size() - m;
  if (from > last) return -1;
  const char16_t* h = hay.utf16();
  const char16_t* n = needle.utf16();
  qsizetype anchor = 0;
  for (qsizetype k = 1, best = Commonness(n[0]); k < m && best > 0; ++k) {
    const int c = Commonness(n[k]);
    if (c < best) best = c, anchor = k;
  }
  const qsizetype end = last + anchor + 1;  // the anchor lies before this
  for (qsizetype i = from;;) {
    const qsizetype p = FindChar(h, end, i + anchor, n[anchor]);
    if (p < 0) return -1;
    i = p - anchor;
    qsizetype k = 0;
    while (k < m && h[i + k] == n[k]) ++k;
    if (k == m) return i;
    ++i;
  }
}

// True when s has a blank at either end or two blanks in a row.
bool HasStrayBlanks(QStringView s) {
  const qsizetype n = s.size();
  if (n == 0) return false;
  const char16_t* d = s.utf16();
  if (d[0] == u' ' || d[n - 1] == u' ') return true;
  qsizetype i = 1;
#if defined(__SSE2__)
  for (; i + 8 <= n; i += 8)
    if (Equal8(d + i, u' ') & Equal8(d + i - 1, u' ')) return true;
#endif
  for (; i < n; ++i)
    if (d[i] == u' ' && d[i - 1] == u' ') return true;
  return false;
}

// Writes every lone "i" (or dotless "ı", whose capital is also "I") of s
// as "I".
void CapitaliseLoneI(QString& s) {
  const qsizetype n = s.size();
  const auto fix = [&](qsizetype i) {
    const char16_t* d = QStringView(s).utf16();
    if ((i == 0 || d[i - 1] == u' ') && (i + 1 == n || d[i + 1] == u' ')) s[i] = u'I';
  };
  qsizetype i = 0;
#if defined(__SSE2__)
  for (; i + 8 <= n; i += 8) {
    const char16_t* d = QStringView(s).utf16();
    unsigned m = Equal8(d + i, u'i') | Equal8(d + i, u'\u0131');
    while (m) {
      const int bit = std::countr_zero(m);
      fix(i + bit / 2);
      m &= ~(3u << bit);
    }
  }
#endif
  for (; i < n; ++i) {
    const char16_t c = QStringView(s).utf16()[i];
    if (c == u'i' || c == u'\u0131') fix(i);
  }
}

// True when s holds nothing but blanks (TrimBlanks would leave nothing).
bool OnlyBlanks(QStringView s) {
  for (QChar c : s)
    if (c != u' ') return false;
  return true;
}

// Number of leading words of inputWords equal to the words of a
// candidate given in its normal form with blanks (a sentence holding "|"
// itself has other words; the caller passes its words then).
int LeadingWords(const QStringList& inputWords, QStringView candNormal) {
  int n = 0;
  qsizetype pos = 0;
  const qsizetype len = candNormal.size();
  if (len == 0) return 0;
  for (const QString& w : inputWords) {
    if (pos > len) break;
    qsizetype end = candNormal.indexOf(u' ', pos);
    if (end < 0) end = len;
    if (candNormal.mid(pos, end - pos) != w) break;
    ++n;
    pos = end + 1;
  }
  return n;
}
int LeadingWords(const QStringList& inputWords, const QStringList& candWords) {
  int n = 0;
  const qsizetype m = std::min(inputWords.size(), candWords.size());
  while (n < m && inputWords.at(n) == candWords.at(n)) ++n;
  return n;
}

// The leading-word count and the exact-sentence test of one judging run.
class Judge {
 public:
  Judge(const QString& input, bool lowerWords)
      : lower_(lowerWords),
        words_(SentenceWords(lowerWords ? input.toLower() : input)),
        normal_(SplitSentence(input.toLower(), QStringLiteral(" "))) {}

  bool done() const { return done_; }
  void finish() { done_ = true; }

  // Counts the leading words the input shares with the candidate; a
  // strictly higher count makes it the best (ties keep the earlier one).
  void count(const QString& candidate) {
    if (done_) return;
    int n = 0;
    if (!words_.isEmpty()) {
      const QString c = lower_ ? candidate.toLower() : candidate;
      if (c.contains(u'|')) n = LeadingWords(words_, SentenceWords(c));
      else n = LeadingWords(words_, SplitSentence(c, QStringLiteral(" ")));
    }
    Offer(candidate, n);
  }
  // The input and the candidate have the same normal form (lower-cased).
  bool sameSentenceAs(const QString& candidate) const {
    if (normal_.isEmpty()) return OnlyBlanks(candidate);
    return normal_ == SplitSentence(candidate.toLower(), QStringLiteral(" "));
  }

  QString result(bool ok) const {
    return (ok ? QStringLiteral("OK|") : QStringLiteral("NG|")) + QString::number(bestCount_) + u'|' + best_;
  }
  // Without words every count is 0: the best stays as it is, whatever the
  // order in which candidates come.
  bool countsNothing() const { return words_.isEmpty(); }
  const QString& best() const { return best_; }
  int bestCount() const { return bestCount_; }
  int lastCount() const { return last_; }

 private:
  void Offer(const QString& candidate, int n) {
    last_ = n;
    if (n > bestCount_) {
      bestCount_ = n;
      best_ = candidate;
    }
  }

  bool lower_;
  QStringList words_;
  QString normal_;
  QString best_;
  int bestCount_ = 0;
  int last_ = 0;
  bool done_ = false;
};

// Piece i (from 0) of s split at sep; empty when there are fewer pieces.
QString Piece(const QString& s, const QString& sep, int i) {
  const QStringList parts = s.split(sep);
  return i < parts.size() ? parts.at(i) : QString();
}

bool StartsWithCapital(const QString& s) {
  return !s.isEmpty() && s.at(0).unicode() >= 'A' && s.at(0).unicode() <= 'Z';
}

short GroupNumber(const QString& sgroup) {
  const QString g = TrimBlanks(sgroup);
  // An answer row without a group letter belongs to the first pattern.
  if (g.isEmpty()) return 1;
  return static_cast<short>(g.at(0).unicode() - 64);
}

// Capital words of a model answer (every token after the first that begins
// with A..Z) and whether it holds a non-initial "I".
void ScanCapitals(const QString& ans, QStringList* caps, bool* iFlag, bool* limit) {
  QString spaced = ans;
  for (const char* m : {".", ",", "?", "!", ";"}) spaced.replace(QLatin1String(m), QStringLiteral(" ") + QLatin1String(m));
  const QStringList tokens = spaced.split(u' ');
  for (qsizetype i = 1; i < tokens.size(); ++i) {
    const QString& t = tokens.at(i);
    if (TrimBlanks(t).isEmpty() || !StartsWithCapital(t)) continue;
    if (t.toUpper() == QStringLiteral("I")) {
      *iFlag = true;
    } else if (caps->size() < kMaxCapitalWords) {
      caps->append(t);
    } else {
      *limit = true;
    }
  }
}

// Gives generated variants their capitals back: each remembered capital
// word replaces its lower-cased form where that stands as a whole word
// (a plain substring replace would turn "a" into "A" everywhere for a word
// like "A", or "annual" into "Annual" for "Ann"), and a lone "i" becomes "I"
// when the answer has a non-initial "I".
// The capital words that differ from their lower-cased form, each with
// that form, worked out once per build.
struct CapitalWords {
  QStringList caps, lows;
  bool iFlag = false;
  CapitalWords(const QStringList& words, bool i) : iFlag(i) {
    for (const QString& c : words) {
      const QString low = c.toLower();
      if (low == c || low.isEmpty()) continue;
      caps.append(c);
      lows.append(low);
    }
  }
};

QString RestoreCapitals(const QString& s0, const CapitalWords& words) {
  const bool iFlag = words.iFlag;
  if (words.caps.isEmpty() && !iFlag) return s0;
  QString s = s0;
  for (qsizetype k = 0; k < words.caps.size(); ++k) {
    const QString& c = words.caps.at(k);
    const QString& low = words.lows.at(k);
    qsizetype from = 0;
    while (true) {
      const qsizetype i = FindText(s, low, from);
      if (i < 0) break;
      if (IsWordAt(s, static_cast<int>(i + 1), low)) s.replace(i, low.size(), c);
      from = i + c.size();
    }
  }
  if (iFlag) {
    // The words joined by single blanks, each lone "i" written "I". A
    // sentence already in that form only has its lone "i"s changed.
    if (!HasStrayBlanks(s)) {
      CapitaliseLoneI(s);
      return s;
    }
    QString out;
    out.reserve(s.size());
    for (QStringView piece : QStringView(s).split(u' ', Qt::SkipEmptyParts)) {
      if (!out.isEmpty()) out += u' ';
      if (piece.size() == 1 && piece.at(0).toUpper() == u'I') out += u'I';
      else out += piece;
    }
    s = out;
  }
  return s;
}

// Lower-cased words and normal form of each entry, for the verdict on a
// finished sentence, kept beside the set so a verdict needs no text work
// on the set.
struct CheckCache {
  QStringList source;
  QStringList lower;
  QStringList normal;      // lower-cased normal form with blanks
  QVector<bool> otherWords;  // holds "|": words taken with SentenceWords
};
CheckCache& Cache() {
  static CheckCache c;
  return c;
}

void FillCache(int total) {
  CheckCache& c = Cache();
  c.source.clear();
  c.lower.clear();
  c.normal.clear();
  c.otherWords.clear();
  c.source.reserve(total);
  c.normal.reserve(total);
  c.otherWords.reserve(total);
  for (int i = 1; i <= total; ++i) {
    const QString low = gsSentence[i].toLower();
    c.source.append(gsSentence[i]);
    c.lower.append(low);
    c.normal.append(SplitSentence(low, QStringLiteral(" ")));
    c.otherWords.append(low.contains(u'|'));
  }
}

bool CacheValid() {
  const CheckCache& c = Cache();
  if (c.source.size() != giTotalSentence) return false;
  for (int i = 1; i <= giTotalSentence; ++i) {
    if (c.source.at(i - 1) != gsSentence[i]) return false;
  }
  return true;
}

}  // namespace

QStringList PrepareEqualPairs(const QVector<EqualRow>& rows, bool lower, bool* limitReached) {
  QStringList pairs;
  for (const EqualRow& r : rows) {
    QString entry = TrimBlanks(r.word) + QStringLiteral(" = ") + TrimBlanks(r.equal);
    if (lower) entry = TrimBlanks(r.word).toLower() + QStringLiteral(" = ") + TrimBlanks(r.equal).toLower();
    if (pairs.contains(entry)) continue;
    if (pairs.size() >= kMaxEqualPairs) {
      if (limitReached) *limitReached = true;
      continue;
    }
    pairs.append(entry);
  }
  // A pair whose equal contains the word of an earlier pair trades places
  // with the lowest such pair, so that pair's word is not replaced inside
  // the equal just inserted.
  const qsizetype n = pairs.size();
  for (qsizetype i = n - 1; i >= 1; --i) {
    const QString cur = pairs.at(i);
    const QString e = TrimBlanks(Piece(cur, QStringLiteral("="), 1));
    qsizetype best = -1;
    for (qsizetype j = i - 1; j >= 0; --j) {
      const QString w = TrimBlanks(Piece(pairs.at(j), QStringLiteral("="), 0));
      if (e.contains(w)) best = j;
    }
    if (best >= 0) {
      pairs[i] = pairs.at(best);
      pairs[best] = cur;
    }
  }
  return pairs;
}

QString ApplyEqualPair(const QString& s0, const QString& w, const QString& e) {
  if (w.isEmpty()) return s0;
  QString s = s0;
  const int lw = static_cast<int>(w.size());
  const int le = static_cast<int>(e.size());
  int p = 1;
  int minStart = 1;
  while (p > 0) {
    if (IsWordAt(s, 1, e)) break;
    int start = (p == 1) ? 1 : p + lw - 1;
    if (start < minStart) start = minStart;
    const qsizetype found = FindText(s, w, start - 1);
    p = found < 0 ? 0 : static_cast<int>(found) + 1;
    if (p == 0) break;
    if (IsWordAt(s, p, w)) {
      // Built anew: one copy, where replacing in a shared text copies it
      // and then moves its tail.
      QString r;
      r.reserve(s.size() - lw + le);
      r.append(QStringView(s).left(p - 1)).append(e).append(QStringView(s).mid(p - 1 + lw));
      s = std::move(r);
      minStart = p + std::max(le, 1);
      p = p + le - 1;
    } else {
      minStart = p + 1;
      p = p + lw - 1;
    }
  }
  return s;
}

SentenceSetBuild BuildSentenceSet(const QVector<AnswerRow>& answers, const QVector<EqualRow>& equals,
                                  const QString& input, bool lower, int maxSentences) {
  SentenceSetBuild out;
  Judge judge(input, lower);

  // The capital words are those of the last answer row, then the equals
  // that begin with a capital; the pairs exist only when answers do.
  QStringList caps;
  bool iFlag = false;
  QStringList pairs;
  if (!answers.isEmpty()) {
    ScanCapitals(TrimBlanks(answers.constLast().answer), &caps, &iFlag, &out.limitReached);
    for (const EqualRow& r : equals) {
      const QString eq = TrimBlanks(r.equal);
      if (!StartsWithCapital(eq)) continue;
      if (caps.size() < kMaxCapitalWords) caps.append(eq);
      else out.limitReached = true;
    }
    pairs = PrepareEqualPairs(equals, lower, &out.limitReached);
  }
  out.pairs = pairs;
  const CapitalWords capitals(caps, iFlag);
  QStringList ws, es;
  for (const QString& p : pairs) {
    ws.append(Piece(p, QStringLiteral(" = "), 0));
    es.append(Piece(p, QStringLiteral(" = "), 1));
  }
  const int n = static_cast<int>(pairs.size());

  // The model answers are judged first, each also by the exact test.
  QString inputNoBlanks = input;
  inputNoBlanks.remove(u' ');
  for (const AnswerRow& row : answers) {
    const QString ans = TrimBlanks(row.answer);
    judge.count(ans);
    if (!judge.done()) {
      QString a = ans;
      a.remove(u' ');
      if (inputNoBlanks == a) {
        out.ok = true;
        judge.finish();
      }
    }
  }

  QSet<QString> inSet;
  inSet.reserve(std::min<qsizetype>(maxSentences, 4096));
  struct Entry {
    QString v;
    quint64 m1;  // smallest combination number giving v
    quint64 m2;  // the next smallest one, kNoMask when none
    bool isNew;  // v was not in the set before this answer's variants
  };
  for (qsizetype k = 0; k < answers.size(); ++k) {
    const short grp = GroupNumber(answers.at(k).sgroup);
    const QString ans = TrimBlanks(answers.at(k).answer);
    const QString s0 = lower ? ans.toLower() : ans;
    if (out.sentences.size() >= maxSentences) {
      out.limitReached = true;
      break;
    }
    out.sentences.append(s0);
    out.groups.append(grp);
    inSet.insert(s0);
    if (n == 0) continue;

    // Room for this answer's variants, keeping a place for every later
    // model answer so each of them stays in the set.
    const qsizetype room = maxSentences - out.sentences.size() - (answers.size() - k - 1);
    QVector<Entry> ents{{s0, 0, kNoMask, false}};
    QHash<QString, int> index{{s0, 1}};
    index.reserve(std::min<qsizetype>(room, maxSentences) + 64);
    ents.reserve(std::min<qsizetype>(room, maxSentences) + 64);
    qsizetype newCount = 0;
    bool full = room <= 0;
    if (full) out.limitReached = true;
    QVector<quint64> snap1, snap2;
    for (int j = 0; j < n && !full; ++j) {
      const quint64 bit = quint64(1) << j;
      const qsizetype count = ents.size();
      snap1.resize(count);
      snap2.resize(count);
      for (qsizetype i = 0; i < count; ++i) {
        snap1[i] = ents[i].m1;
        snap2[i] = ents[i].m2;
      }
      for (qsizetype i = 0; i < count; ++i) {
        const QString& x = ents[i].v;
        QString y = ApplyEqualPair(x, ws[j], es[j]);
        const quint64 c1 = snap1[i] + bit;
        const quint64 c2 = snap2[i] == kNoMask ? kNoMask : snap2[i] + bit;
        // A pair that changes nothing hands back the same text: no lookup.
        // Otherwise one lookup finds the sentence or makes its slot (the
        // slot holds the entry number plus one; 0 is a new slot).
        int target = -1;
        int* slot = nullptr;
        if (y.constData() == x.constData() && y.size() == x.size()) {
          target = static_cast<int>(i);
        } else {
          slot = &index[y];
          target = *slot - 1;
        }
        if (target < 0) {
          // Before this answer the set holds only earlier answers' sentences.
          const bool isNew = k == 0 || !inSet.contains(y);
          *slot = static_cast<int>(ents.size()) + 1;
          ents.append({std::move(y), c1, c2, isNew});
          if (isNew && ++newCount >= room) {
            if (i + 1 < count || j + 1 < n) out.limitReached = true;
            full = true;
            break;
          }
        } else {
          Entry& t = ents[target];
          for (quint64 c : {c1, c2}) {
            if (c < t.m1) {
              t.m2 = t.m1;
              t.m1 = c;
            } else if (c != t.m1 && c < t.m2) {
              t.m2 = c;
            }
          }
        }
      }
    }

    QStringList restored(ents.size());
    for (qsizetype i = 0; i < ents.size(); ++i) {
      if (!ents[i].isNew) continue;
      restored[i] = RestoreCapitals(ents[i].v, capitals);
      out.sentences.append(ents[i].v);
      out.groups.append(grp);
      out.fileLines.append(restored[i]);
      // Only later answers look the set up.
      if (k + 1 < answers.size()) inSet.insert(ents[i].v);
    }

    // The verdict meets this answer's combinations in counting order: a
    // sentence first added to the set is judged in its restored form, a
    // sentence met again as it stands.
    if (judge.done()) continue;
    if (judge.countsNothing()) {
      // No best to find, so the order does not matter: only whether some
      // sentence is the input's.
      for (qsizetype i = 0; i < ents.size() && !judge.done(); ++i) {
        const bool met = ents[i].m1 != 0 || ents[i].m2 != kNoMask;
        if (!met) continue;
        if ((ents[i].m1 != 0 && judge.sameSentenceAs(ents[i].isNew ? restored[i] : ents[i].v)) ||
            (ents[i].m2 != kNoMask && judge.sameSentenceAs(ents[i].v))) {
          out.ok = true;
          judge.finish();
        }
      }
      continue;
    }
    struct Meet {
      quint64 mask;
      int entry;
      bool restoredForm;
    };
    QVector<Meet> meets;
    meets.reserve(ents.size() * 2);
    for (qsizetype i = 0; i < ents.size(); ++i) {
      if (ents[i].m1 != 0) meets.append({ents[i].m1, static_cast<int>(i), ents[i].isNew});
      if (ents[i].m2 != kNoMask) meets.append({ents[i].m2, static_cast<int>(i), false});
    }
    std::sort(meets.begin(), meets.end(), [](const Meet& a, const Meet& b) { return a.mask < b.mask; });
    for (const Meet& m : meets) {
      const QString& cand = m.restoredForm ? restored[m.entry] : ents[m.entry].v;
      judge.count(cand);
      if (judge.sameSentenceAs(cand)) {
        out.ok = true;
        judge.finish();
        break;
      }
    }
  }

  out.verdict = judge.result(out.ok);
  out.best = judge.best();
  out.bestCount = judge.bestCount();
  return out;
}

QString JudgeAgainst(const QStringList& sentences, const QString& pSentence) {
  Judge judge(pSentence, true);
  for (const QString& s : sentences) {
    judge.count(s);
    if (judge.sameSentenceAs(s)) {
      judge.finish();
      gsBestSentence = judge.best();
      giBestMatchCount = static_cast<short>(judge.bestCount());
      giMatchCount = static_cast<short>(judge.lastCount());
      return judge.result(true);
    }
  }
  gsBestSentence = judge.best();
  giBestMatchCount = static_cast<short>(judge.bestCount());
  giMatchCount = static_cast<short>(judge.lastCount());
  return judge.result(false);
}

void StoreSentenceSet(const SentenceSetBuild& b) {
  const int total = static_cast<int>(std::min<qsizetype>(b.sentences.size(), kMaxSentences));
  for (int i = 1; i <= total; ++i) {
    gsSentence[i] = b.sentences.at(i - 1);
    giSentenceGroup[i] = b.groups.at(i - 1);
  }
  for (int i = total + 1; i <= giTotalSentence && i <= kMaxSentences; ++i) {
    gsSentence[i].clear();
    giSentenceGroup[i] = 0;
  }
  giTotalSentence = static_cast<short>(total);
  FillCache(total);
}

int SentenceGroupOf(const QString& typed) {
  if (!CacheValid()) FillCache(giTotalSentence);
  const QString low = typed.toLower();
  const CheckCache& c = Cache();
  for (int i = 0; i < giTotalSentence; ++i) {
    if (c.lower.at(i).startsWith(low)) return giSentenceGroup[i + 1];
  }
  return 0;
}

SentenceSetHooks& SentenceHooks() {
  static SentenceSetHooks h;
  return h;
}

QString TmpSentenceFile() { return gsTmpPath + u'/' + gsAppFolder + QStringLiteral("/tmpSentence.txt"); }

}  // namespace exercise

using namespace exercise;

QString CalcCorrectSentence(const QString& pSentence, bool pLowerCaseCompare, bool pShowMessage) {
  SentenceSetHooks& hooks = SentenceHooks();
  if (hooks.enableMain) hooks.enableMain(false);
  if (hooks.hintFlash) hooks.hintFlash(false);

  const QString q = QString(gsNowNodeKey).remove(QStringLiteral("QUIZ_"));
  const QString file = TmpSentenceFile();

  QVector<AnswerRow> answers;
  QVector<EqualRow> equals;
  Recordset rs = Recordset::Open(gsConnCourse, QStringLiteral("select * from writ_ans where qcode = ? order by sgroup"), {q});
  if (!rs.ok()) Trace("sentence set: " + rs.error());
  for (; rs.ok() && !rs.EOF_(); rs.MoveNext()) answers.append({rs.Field("answer"), rs.Field("sgroup")});
  if (!answers.isEmpty()) {
    Recordset eq = Recordset::Open(gsConnCourse, QStringLiteral("select * from ansequal where qcode = ? order by w_order"), {q});
    if (!eq.ok()) Trace("sentence set: " + eq.error());
    for (; eq.ok() && !eq.EOF_(); eq.MoveNext()) equals.append({eq.Field("word"), eq.Field("equal")});
  }

  bool shown = false;
  if (pShowMessage && PrepareEqualPairs(equals, pLowerCaseCompare).size() >= kPairsForNotice) {
    ProgressMsgBox(QStringLiteral("6001"), 0, QString(), QStringLiteral("0"));
    DoEvents();
    shown = true;
  }

  const SentenceSetBuild b = BuildSentenceSet(answers, equals, pSentence, pLowerCaseCompare);
  StoreSentenceSet(b);
  gsBestSentence = b.best;
  giBestMatchCount = static_cast<short>(b.bestCount);
  giMatchCount = 0;
  // Written once, when the set stands: the answer viewer reads it later,
  // and a lost scratch file is rebuilt by the next exercise opened.
  if (!WriteScratchTextLines(file, b.fileLines)) Trace("sentence set: cannot write " + file);
  Trace(QStringLiteral("sentence set %1 %2%3")
            .arg(q)
            .arg(giTotalSentence)
            .arg(b.limitReached ? QStringLiteral(" limit") : QString()));

  if (!b.ok && hooks.hintFlash) hooks.hintFlash(true);
  if (shown) UnloadMessageBox();
  if (hooks.enableMain) hooks.enableMain(true);
  return b.verdict;
}

QString CalcCorrectSentCheckOnly(const QString& pSentence) {
  if (!CacheValid()) FillCache(giTotalSentence);
  const CheckCache& c = Cache();
  const QString low = pSentence.toLower();
  const QStringList words = SentenceWords(low);
  const QString normal = SplitSentence(low, QStringLiteral(" "));
  QString best;
  int bestCount = 0, last = 0;
  bool ok = false;
  for (int i = 0; i < giTotalSentence; ++i) {
    int n = 0;
    if (!words.isEmpty()) {
      n = c.otherWords.at(i) ? LeadingWords(words, SentenceWords(gsSentence[i + 1].toLower()))
                             : LeadingWords(words, c.normal.at(i));
    }
    last = n;
    if (n > bestCount) {
      bestCount = n;
      best = gsSentence[i + 1];
    }
    if (normal == c.normal.at(i)) {
      ok = true;
      break;
    }
  }
  gsBestSentence = best;
  giBestMatchCount = static_cast<short>(bestCount);
  giMatchCount = static_cast<short>(last);
  return (ok ? QStringLiteral("OK|") : QStringLiteral("NG|")) + QString::number(bestCount) + u'|' + best;
}
