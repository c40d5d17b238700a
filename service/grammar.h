#pragma once
// The stand-in engine's grammar rules: a small, honest set of checks that
// each look at neighbouring words. A sentence passes when no rule finds
// anything; it is not proof that the sentence is good English.
#include <QList>
#include <QString>

namespace grammar {

// One rule of the table: its name, the error code it reports (a row of the
// error list) and the learner-facing explanation in Traditional Chinese.
struct Rule {
  QString name;
  QString code;
  QString title;
  QString explanation;
};

// Every rule the engine knows, in the order they are tried.
const QList<Rule>& Rules();
// The rule that reports code; nullptr when none does.
const Rule* RuleForCode(const QString& code);

struct Finding {
  QString rule;   // Rule::name
  QString code;   // Rule::code
  int word = 0;   // index of the first word involved
  QString words;  // the words involved, as typed
};

struct Verdict {
  // 0: no rule found an error; 1: exactly one error; 2: two or more.
  int cls = 0;
  QList<Finding> findings;  // in the order of the words
  QString code() const { return findings.isEmpty() ? QString() : findings.first().code; }
};

Verdict CheckSentence(const QString& sentence);

}  // namespace grammar
