#include "exercise/localchecks.h"

#include "exercise/sentencetext.h"
#include "foundation/dbconn.h"
#include "foundation/globals.h"
#include "platform/db.h"

namespace exercise {
namespace {

bool IsCapital(QChar c) { return c.unicode() >= 'A' && c.unicode() <= 'Z'; }

// A word as a like pattern that matches only itself: the list is looked up
// whole and without regard to case, so "%" or "_" in a typed word must not
// act as wildcards.
QString LikeLiteral(const QString& w) {
  QString out;
  for (QChar c : w) {
    if (c == u'\\' || c == u'%' || c == u'_') out += u'\\';
    out += c;
  }
  return out;
}

LocalCheck Fail(const QString& id) { return {false, id}; }

}  // namespace

LocalCheck RunLocalChecks(const QString& text) {
  const QString s = TrimBlanks(text);
  if (s.isEmpty()) return {};
  if (s.at(0) == s.at(0).toLower()) return Fail(QStringLiteral("err_000003"));
  const QChar last = s.back();
  if (last != u'.' && last != u'?' && last != u'!') return Fail(QStringLiteral("1001"));

  // The first model answer, tokenised, read once for every word. An
  // exercise without a model answer has no capitals to follow: the word is
  // then taken as absent from it.
  const QString q = QString(gsNowNodeKey).remove(QStringLiteral("QUIZ_"));
  Recordset ans = Recordset::Open(gsConnCourse, QStringLiteral("select * from writ_ans where qcode = ? order by sgroup"), {q});
  const QString tokens = (ans.ok() && !ans.EOF_()) ? TokenizeSentence(TrimBlanks(ans.Field("answer"))) : QString();
  const QString tokensLower = tokens.toLower();

  QString spaced = s;
  for (QChar m : {u'.', u',', u'?', u'!', u';'}) spaced.replace(m, u' ');
  const QStringList pieces = spaced.split(u' ');
  const QString like = QStringLiteral(" from chkuplowerr where word like ? escape '\\' or word like ? escape '\\' ");
  int wordNo = 0;
  for (const QString& piece : pieces) {
    ++wordNo;
    const QString w = TrimBlanks(piece);
    if (w.isEmpty()) continue;
    if (w == QStringLiteral("I")) continue;
    if (w == QStringLiteral("i")) return Fail(QStringLiteral("err_000028"));

    bool exempt = false;
    const SqlParams params{LikeLiteral(w), LikeLiteral(w) + u'.'};
    if (GetSqlCount("select count(*)" + like, gsConnCourse, params) > 0) {
      Recordset rs = Recordset::Open(gsConnCourse, "select *" + like, params);
      if (rs.ok() && !rs.EOF_()) {
        const QString listed = TrimBlanks(rs.Field("word"));
        const QString code = TrimBlanks(rs.Field("errcode"));
        exempt = true;
        if (listed.isEmpty() || listed.at(0) != w.at(0)) {
          if (FindWordPosition(1, tokens, w) == 0) return Fail("err_" + code);
        }
      }
    }

    if (!tokens.isEmpty() && FindWordPosition(1, tokensLower, w.toLower()) > 0) {
      const qsizetype p = tokensLower.indexOf(w.toLower() + u'@') + 1;
      if (p > 1 && IsCapital(tokens.at(p - 1))) {
        exempt = true;
        if (w.at(0) != tokens.at(p - 1)) return Fail(QStringLiteral("err_021011"));
      }
    }

    if (wordNo != 1 && !exempt && IsCapital(w.at(0))) return Fail(QStringLiteral("err_000029"));
  }
  return {true, QString()};
}

}  // namespace exercise
