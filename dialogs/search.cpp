#include "dialogs/search.h"

#include "platform/db.h"

#include <optional>

QString SearchText(const QString& typed) { return typed.trimmed(); }

int SearchWalk(const QStringList& keys, int startIndex, bool up, const SearchCourse& course) {
  const int count = static_cast<int>(keys.size());
  int i = startIndex;
  if (i < 1 || i > count) i = up ? count + 1 : 0;
  // The answer count does not depend on the node: it is asked once, at
  // the first exercise node, and its answer holds for the whole walk.
  std::optional<bool> answers;
  for (;;) {
    i += up ? -1 : 1;
    if (i < 1 || i > count) return 0;
    const QString& key = keys[i - 1];
    if (!key.startsWith(QLatin1String("QUIZ"))) continue;
    if (course.step) course.step();
    QString unitId = key;
    unitId.remove(QStringLiteral("QUIZ_"));
    const bool textHit = course.unitTextHit && course.unitTextHit(unitId);
    if (!answers) answers = course.anyAnswerHit && course.anyAnswerHit();
    if (textHit || *answers) return i;
  }
}

namespace {
// A count above 0. Read whole, so a count beyond 16 bits still counts.
bool CountAboveZero(const QString& conn, const QString& sql, const SqlParams& params) {
  const Recordset rs = Recordset::Open(conn, sql, params);
  return rs.ok() && !rs.EOF_() && rs.Field(0).toLongLong() > 0;
}
}  // namespace

bool AnyAnswerHit(const QString& conn, const QString& text) {
  return CountAboveZero(conn, QStringLiteral("select count(*) from writ_ans where answer like ?"),
                        {QStringLiteral("%") + text + QStringLiteral("%")});
}

QSet<QString> UnitTextHits(const QString& conn, const QString& text) {
  QSet<QString> hits;
  Recordset rs = Recordset::Open(conn, QStringLiteral("select unitid from unittree where TEXT like ? and unitid is not null"),
                                 {QStringLiteral("%") + text + QStringLiteral("%")});
  for (; rs.ok() && !rs.EOF_(); rs.MoveNext()) hits.insert(NoCaseKey(rs.Field(0)));
  return hits;
}
