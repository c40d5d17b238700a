// The demo courses as teaching material: every accepted sentence must be
// reachable through its hint strip and must pass the local capitalisation
// rules, and the demo course must hold the cases the exercise code is
// built around (two sentence groups, chained and one-letter equal pairs,
// a question with many pairs, the capitalisation error codes, unit ids
// that are prefixes of one another).
#include "foundation/helpers.h"
#include "tests/support/testenv.h"
#include "tools/coursetool/course.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <gtest/gtest.h>

using coursetool::Course;
using coursetool::Exercise;

namespace {

Course Load(const QString& id) {
  Course c;
  QString error;
  EXPECT_TRUE(coursetool::LoadCourse(testenv::SourceDir() + "/data/courses/" + id, &c, &error)) << error.toStdString();
  return c;
}

QList<Course> AllCourses() { return {Load("ENG101"), Load("ENG102")}; }

// The hint tracking's view of a sentence: "@"-separated tokens, each
// punctuation mark a token of its own.
QString Tokenize(QString t) {
  t = t.trimmed().replace(' ', '@');
  for (const char* m : {",", ".", ";", "?", "!"}) t.replace(m, QString("@") + m + "@");
  for (int n = 2; n <= 10; ++n) t.replace(QString(n, '@'), "@");
  return t;
}

int FindToken(int start, const QString& s, const QString& word) {
  int p = start;
  for (const QString& piece : s.mid(start - 1).trimmed().split('@')) {
    if (piece.isEmpty()) {
      ++p;
    } else if (piece == word) {
      return p;
    } else {
      p += piece.size() + 1;
    }
  }
  return 0;
}

// Every whole-word occurrence of w becomes e, left to right, never
// looking inside inserted text.
QString ApplyPair(QString s, const QString& w, const QString& e) {
  if (IsWordAt(s, 1, e)) return s;
  int from = 0;
  for (;;) {
    const int i = s.indexOf(w, from);
    if (i < 0) return s;
    if (IsWordAt(s, i + 1, w)) {
      s = ReplaceAt(s, i + 1, w, e);
      from = i + e.size();
    } else {
      from = i + 1;
    }
  }
}

struct Accepted {
  QString sentence;  // as the learner would type it
  QString group;
};

// The accepted sentences of an exercise: each model answer and every
// combination of its equal pairs, built on lower-cased text with the
// capitals of the answer restored afterwards, as the program builds them.
QList<Accepted> AcceptedSentences(const Exercise& ex) {
  QList<QPair<QString, QString>> pairs;
  for (const auto& p : ex.equals) {
    const QPair<QString, QString> lp{p.word.toLower(), p.equal.toLower()};
    if (!pairs.contains(lp)) pairs.append(lp);
  }
  // A pair whose equal holds an earlier pair's word goes first.
  for (int i = pairs.size() - 1; i >= 1; --i) {
    int best = -1;
    for (int j = i - 1; j >= 0; --j)
      if (pairs[i].second.contains(pairs[j].first)) best = j;
    if (best >= 0) std::swap(pairs[i], pairs[best]);
  }
  QList<Accepted> out;
  QSet<QString> seen;
  for (const auto& a : ex.answers) {
    QStringList capitals;
    bool iFlag = false;
    QString spaced = a.answer;
    for (const char* m : {".", ",", "?", "!", ";"}) spaced.replace(m, QString(" ") + m);
    const QStringList tokens = spaced.split(' ');
    for (int t = 1; t < tokens.size(); ++t) {
      const QString tok = tokens[t].trimmed();
      if (tok.isEmpty() || tok[0] < 'A' || tok[0] > 'Z') continue;
      if (tok.toUpper() == "I") iFlag = true;
      else capitals << tok;
    }
    for (const auto& p : ex.equals)
      if (p.equal[0] >= 'A' && p.equal[0] <= 'Z') capitals << p.equal;
    const QString lower = a.answer.toLower();
    for (int mask = 0; mask < (1 << pairs.size()); ++mask) {
      QString s = lower;
      for (int b = 0; b < pairs.size(); ++b)
        if (mask & (1 << b)) s = ApplyPair(s, pairs[b].first, pairs[b].second);
      for (const QString& c : capitals) s.replace(c.toLower(), c);
      if (iFlag) {
        QStringList words = s.split(' ', Qt::SkipEmptyParts);
        for (QString& w : words)
          if (w == "i") w = "I";
        s = words.join(' ');
      }
      s[0] = s[0].toUpper();
      if (!seen.contains(s)) {
        seen.insert(s);
        out.append({s, a.sgroup});
      }
    }
  }
  return out;
}

// Types the whole sentence and returns the hint position reached, and
// the number of units of the strip of its group.
QPair<int, int> HintWalk(const Exercise& ex, const QString& sentence, const QString& group) {
  int firstRows = 0;
  for (const auto& h : ex.hints) firstRows += h.priority == 1;
  QMap<int, QString> lastByOrder;
  for (const auto& h : ex.hints)
    if (firstRows == 1 || h.sgroup == group) lastByOrder[h.showOrder] = h.hintLast;
  const QString tokens = Tokenize(sentence).toLower();
  int p = 1, k = 1;
  while (lastByOrder.contains(k)) {
    bool passed = false;
    for (const QString& piece : lastByOrder[k].split(' ', Qt::SkipEmptyParts)) {
      const int at = FindToken(p, tokens, piece.toLower().trimmed());
      if (at >= 1) {
        p = at + 1;
        ++k;
        passed = true;
        break;
      }
    }
    if (!passed) break;
  }
  return {k, lastByOrder.isEmpty() ? 0 : lastByOrder.lastKey()};
}

// The local capitalisation and end-mark rules; the error code of the
// first rule that fails, or "" when the sentence passes.
QString CapitalCheck(const Course& c, const Exercise& ex, const QString& s) {
  if (s[0] == s[0].toLower()) return "000003";
  if (!QString(".?!").contains(s.back())) return "1001";
  // The first model answer in group order (answers are loaded group A first).
  const QString first = ex.answers[0].answer;
  const QString tok = Tokenize(first);
  QString words = s;
  for (const char* m : {".", ",", "?", "!", ";"}) words.replace(m, " ");
  int number = 0;
  for (const QString& piece : words.split(' ')) {
    ++number;
    const QString w = piece.trimmed();
    if (w.isEmpty() || w == "I") continue;
    if (w == "i") return "000028";
    bool exempt = false;
    for (const auto& r : c.capitals) {
      if (r.word.compare(w, Qt::CaseInsensitive) != 0 && r.word.compare(w + ".", Qt::CaseInsensitive) != 0) continue;
      exempt = true;
      if (r.word[0] != w[0] && FindToken(1, tok, w) == 0) return r.errcode;
      break;
    }
    if (FindToken(1, tok.toLower(), w.toLower()) > 0) {
      const int p = tok.toLower().indexOf(w.toLower() + "@") + 1;
      if (p > 1 && tok[p - 1] >= 'A' && tok[p - 1] <= 'Z') {
        exempt = true;
        if (w[0] != tok[p - 1]) return "021011";
      }
    }
    if (number != 1 && !exempt && w[0] >= 'A' && w[0] <= 'Z') return "000029";
  }
  return QString();
}

TEST(DemoContent, EveryAcceptedSentenceWalksThroughItsHintStrip) {
  for (const Course& c : AllCourses())
    for (const auto& u : c.units)
      for (const Exercise& ex : u.exercises)
        for (const Accepted& a : AcceptedSentences(ex)) {
          const auto [reached, units] = HintWalk(ex, a.sentence, a.group);
          EXPECT_GE(units, 2) << ex.id.toStdString();
          EXPECT_EQ(reached, units + 1) << ex.id.toStdString() << " stops at unit " << reached << ": "
                                        << a.sentence.toStdString();
        }
}

TEST(DemoContent, EveryAcceptedSentencePassesTheCapitalisationRules) {
  for (const Course& c : AllCourses())
    for (const auto& u : c.units)
      for (const Exercise& ex : u.exercises)
        for (const Accepted& a : AcceptedSentences(ex))
          EXPECT_EQ(CapitalCheck(c, ex, a.sentence).toStdString(), "") << ex.id.toStdString() << ": " << a.sentence.toStdString();
}

TEST(DemoContent, CapitalisationRulesCatchTypicalSlips) {
  const Course c = Load("ENG101");
  QMap<QString, const Exercise*> byId;
  for (const auto& u : c.units)
    for (const Exercise& ex : u.exercises) byId[ex.id] = &ex;
  const struct {
    const char* qcode;
    const char* sentence;
    const char* code;
  } cases[] = {
      {"E1Q3", "Today is friday.", "000012"},
      {"E1Q2", "mr. Wang is our English teacher.", "000003"},
      {"E1Q2", "The mr. Wang is our English teacher.", "021003"},
      {"E1Q6", "I love you, mom.", "021009"},
      {"E1Q8", "Mrs. Chen will go to taipei tomorrow.", "021011"},
      {"E1Q12", "My cousin lives in Tokyo, japan.", "021011"},
      {"E1Q1", "I am a Student.", "000029"},
      {"E1Q7", "i can swim.", "000003"},
      {"E1Q7", "Yes, i can swim.", "000028"},
  };
  for (const auto& t : cases)
    EXPECT_EQ(CapitalCheck(c, *byId[t.qcode], t.sentence).toStdString(), t.code) << t.sentence;
}

TEST(DemoContent, HoldsTheCasesTheExerciseCodeIsBuiltAround) {
  const Course c = Load("ENG101");
  QList<const Exercise*> all;
  for (const auto& u : c.units)
    for (const Exercise& ex : u.exercises) all << &ex;

  bool twoGroups = false, oneLetterPair = false, chainedPair = false;
  int mostApplicable = 0;
  for (const Exercise* ex : all) {
    QSet<QString> groups;
    for (const auto& a : ex->answers) groups.insert(a.sgroup);
    if (groups.size() >= 2) {
      QSet<QString> hintGroups;
      for (const auto& h : ex->hints) hintGroups.insert(h.sgroup);
      twoGroups = twoGroups || hintGroups == groups;
    }
    int applicable = 0;
    for (int i = 0; i < ex->equals.size(); ++i) {
      const auto& p = ex->equals[i];
      if (p.word.size() == 1) oneLetterPair = true;
      for (int j = 0; j < i; ++j)
        if (p.equal.contains(ex->equals[j].word)) chainedPair = true;
      for (const auto& a : ex->answers) {
        const QString s = a.answer.toLower();
        const int at = s.indexOf(p.word.toLower());
        if (at >= 0 && IsWordAt(s, at + 1, p.word.toLower())) {
          ++applicable;
          break;
        }
      }
    }
    mostApplicable = std::max(mostApplicable, applicable);
  }
  EXPECT_TRUE(twoGroups) << "an exercise with two sentence groups, each with its hint strip";
  EXPECT_TRUE(oneLetterPair) << "a pair such as a = one";
  EXPECT_TRUE(chainedPair) << "a pair whose equal holds an earlier pair's word";
  EXPECT_GE(mostApplicable, 13) << "an exercise with at least 13 applicable pairs";

  // Exercise ids where one is the start of another (U1 inside U10).
  bool prefixClash = false;
  for (const Exercise* a : all)
    for (const Exercise* b : all)
      if (a != b && b->id.startsWith(a->id)) prefixClash = true;
  EXPECT_TRUE(prefixClash);

  // Capitalisation rows with the codes the error list knows.
  QFile errList(testenv::SourceDir() + "/data/engine/err4list.sql");
  ASSERT_TRUE(errList.open(QIODevice::ReadOnly));
  const QString known = QString::fromUtf8(errList.readAll());
  QMap<QString, QString> codeOf;
  for (const auto& r : c.capitals) {
    codeOf[r.word] = r.errcode;
    EXPECT_TRUE(known.contains("'" + r.errcode + "'")) << r.errcode.toStdString();
  }
  EXPECT_EQ(codeOf.value("Sunday"), "000012");
  EXPECT_EQ(codeOf.value("Mr."), "021003");
  EXPECT_EQ(codeOf.value("Mom"), "021009");
  EXPECT_EQ(codeOf.value("Taipei"), "021011");
  // Words that are also everyday words would flag correct sentences.
  EXPECT_FALSE(codeOf.contains("May"));
  EXPECT_FALSE(codeOf.contains("Miss"));
}

TEST(DemoContent, AcceptedSetsFitTheSentenceTable) {
  int largest = 0;
  for (const Course& c : AllCourses())
    for (const auto& u : c.units)
      for (const Exercise& ex : u.exercises) largest = std::max<int>(largest, AcceptedSentences(ex).size());
  EXPECT_GT(largest, 500) << "the many-pair exercise is meant to be heavy";
  EXPECT_LE(largest, 3000);
}

}  // namespace
