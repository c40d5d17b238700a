#pragma once
// The accepted-sentence set of an exercise and the local verdict.
//
// Opening an exercise builds every sentence that counts as a correct
// answer: the model answers, plus every sentence that arises from one by
// replacing words with their listed equals, in every combination. The set
// serves the hint tracking (which group the learner is writing) and the
// verdict on a finished sentence: "OK|<count>|<best>" when the sentence is
// in the set, else "NG|<count>|<best>", where <best> is the accepted
// sentence whose leading words agree longest with it and <count> is the
// number of those words.
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <functional>

constexpr int kMaxSentences = 3000;  // entries 1..3000 of gsSentence
constexpr int kMaxEqualPairs = 50;
constexpr int kMaxCapitalWords = 20;
// From this many pairs on the build shows its wait notice.
constexpr int kPairsForNotice = 13;

// The set built by the last CalcCorrectSentence (entries 1..giTotalSentence;
// entry 0 is unused) and the sentence group of each entry (1 for "A").
extern std::array<QString, kMaxSentences + 1> gsSentence;
extern std::array<short, kMaxSentences + 1> giSentenceGroup;
extern short giTotalSentence;
// Result of the last judging call.
extern QString gsBestSentence;
extern short giBestMatchCount;
extern short giMatchCount;

namespace exercise {

struct AnswerRow {
  QString answer;
  QString sgroup;
};
struct EqualRow {
  QString word;
  QString equal;
};

// What a build produces, before it is put into the globals.
struct SentenceSetBuild {
  QStringList sentences;   // in set order
  QVector<short> groups;   // same order
  QStringList fileLines;   // the variants as written to tmpSentence.txt
  QStringList pairs;       // "word = equal", in the order they are applied
  QString verdict;         // "OK|<count>|<best>" or "NG|<count>|<best>"
  QString best;
  int bestCount = 0;
  bool ok = false;
  // A fixed table size stopped the build short (pairs, capital words or
  // sentences beyond the limit were left out).
  bool limitReached = false;
};

// The equal-pair list as applied: distinct "word = equal" entries in row
// order (lower-cased when lower is set), at most kMaxEqualPairs, then
// reordered: a pair whose equal contains the word of an earlier pair
// trades places with the first such pair.
QStringList PrepareEqualPairs(const QVector<EqualRow>& rows, bool lower, bool* limitReached = nullptr);

// Applies one pair to s: every whole-word occurrence of w becomes e,
// left to right. Nothing happens when e already begins the sentence as a
// whole word. A search never restarts inside or before text it just
// inserted, nor at or before a match it just rejected, so a pair such as
// "a = one" or "a = b a" always ends.
QString ApplyEqualPair(const QString& s, const QString& w, const QString& e);

// Builds the set and judges input against it. Same list, order, groups,
// file lines and verdict as trying every subset of the pairs on every
// model answer, but it goes pair by pair over the distinct sentences met
// so far, so the work follows the number of distinct sentences instead of
// 2^pairs. maxSentences is the table size (tests pass smaller ones).
SentenceSetBuild BuildSentenceSet(const QVector<AnswerRow>& answers, const QVector<EqualRow>& equals,
                                  const QString& input, bool lower, int maxSentences = kMaxSentences);

// Judges pSentence (always lower-cased) against a list of accepted
// sentences; sets gsBestSentence, giBestMatchCount and giMatchCount.
QString JudgeAgainst(const QStringList& sentences, const QString& pSentence);

// Puts a build into gsSentence / giSentenceGroup / giTotalSentence.
void StoreSentenceSet(const SentenceSetBuild& b);

// Sentence group of the first accepted sentence that begins with typed
// (letter case ignored); 0 when none does.
int SentenceGroupOf(const QString& typed);

// Window side of a build: the main window is disabled while it runs and the
// hint flash stops; both are hooks so the logic runs without a window.
struct SentenceSetHooks {
  std::function<void(bool)> enableMain;  // false at the start, true at the end
  std::function<void(bool)> hintFlash;   // false at the start, true after an NG
};
SentenceSetHooks& SentenceHooks();

// Path of tmpSentence.txt.
QString TmpSentenceFile();

}  // namespace exercise

// Builds the set for the exercise of gsNowNodeKey from the course database
// and judges pSentence; always builds the complete set. Writes the variants
// to tmpSentence.txt. Shows the wait notice "6001" from kPairsForNotice
// pairs on when pShowMessage is set.
QString CalcCorrectSentence(const QString& pSentence, bool pLowerCaseCompare, bool pShowMessage);
// Judges pSentence against the set of the last CalcCorrectSentence.
QString CalcCorrectSentCheckOnly(const QString& pSentence);
