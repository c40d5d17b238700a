#pragma once
// Sentence text forms used by the exercise logic.
//
// SplitSentence is the normal form every comparison of a typed sentence
// with an accepted one uses. TokenizeSentence and FindWordPosition serve
// the hint tracking, which follows the typing token by token. The two forms
// differ on purpose (marks, blank runs) and are not interchangeable.
#include <QString>
#include <QStringList>

// Blanks only (not tabs or other white space), as the course texts pad
// with blanks.
QString TrimBlanks(const QString& s);

// Trimmed; one blank put before every . , ? ; ! (in that order); runs of
// blanks collapsed the way a descending 50..2 replace collapses them;
// blanks replaced by pChar; one trailing pChar removed.
// "I can swim ,too!" with "|" gives "I|can|swim|,too|!".
QString SplitSentence(const QString& pSentence, const QString& pChar);

// The words of a sentence for the leading-word count: SplitSentence with
// "|", split at "|". An empty text has no words.
QStringList SentenceWords(const QString& s);

// Trimmed, blanks to "@", each of , . ; ? ! made a token of its own,
// runs of "@" collapsed by an ascending 2..10 replace (so a run of 3 or 4
// stays "@@"). "I can swim." gives "I@can@swim@.@".
QString TokenizeSentence(const QString& s);

// 1-based position in the token string s at which a whole token equal to
// word (case-sensitive) begins, searching from position start; 0 when none.
int FindWordPosition(int start, const QString& s, const QString& word);
