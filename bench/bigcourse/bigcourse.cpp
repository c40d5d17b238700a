/*
 * Builds a repeatable big course as three databases, written in a fixed order: the course tree
 * with its answers, then the error list, then the learner's records. Each one is created empty by
 * Fresh with its schema and an open transaction. Rows go in through reused prepared statements via
 * Insert, and each database ends with a COMMIT. The one Lcg seeded in Make feeds the course's
 * visited marks first and then the user records. Adding or moving a draw therefore changes every
 * later value.
 */
#include "bench/bigcourse/bigcourse.h"

#include "platform/db.h"

#include <QDir>
#include <QFile>

namespace bigcourse {
namespace {

const char* const kCourseSchema = R"SQL(
CREATE TABLE unittree (UNITID TEXT COLLATE NOCASE PRIMARY KEY, PARENT TEXT COLLATE NOCASE,
  TEXT TEXT COLLATE NOCASE, isexercise TEXT COLLATE NOCASE, teachnotes TEXT COLLATE NOCASE,
  VISITED TEXT COLLATE NOCASE);
CREATE INDEX unittree_parent ON unittree (PARENT);
CREATE TABLE writ_ans (qcode TEXT COLLATE NOCASE, answer TEXT COLLATE NOCASE, sgroup TEXT COLLATE NOCASE);
CREATE INDEX writ_ans_qcode ON writ_ans (qcode);
)SQL";

const char* const kUserSchema = R"SQL(
CREATE TABLE UserSntn (id TEXT COLLATE NOCASE, qcode TEXT COLLATE NOCASE, Sentence TEXT COLLATE NOCASE,
  date TEXT COLLATE NOCASE);
CREATE TABLE errsentence (id TEXT COLLATE NOCASE, sentence TEXT COLLATE NOCASE, errcode TEXT COLLATE NOCASE,
  date TEXT COLLATE NOCASE, fromserver TEXT COLLATE NOCASE);
CREATE TABLE mistakes (Errcode TEXT COLLATE NOCASE, times INTEGER);
)SQL";

const char* const kErrSchema = R"SQL(
CREATE TABLE errtype (errtype_id TEXT COLLATE NOCASE PRIMARY KEY, errtype TEXT COLLATE NOCASE);
CREATE TABLE errmain (errcode TEXT COLLATE NOCASE PRIMARY KEY, outline TEXT COLLATE NOCASE);
)SQL";

// A fixed pseudo-random sequence (the same on every machine).
struct Lcg {
  quint32 s;
  // Steps the 32-bit state, which wraps modulo 2^32, then drops the low 8 bits, the least random
  // ones of such a generator. The result is always below 2^24.
  quint32 next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
};

// Removing the old file makes Create start from an empty database. The BEGIN is left open, so
// every later insert joins one transaction that the caller must COMMIT.
bool Fresh(const QString& path, const char* schema, std::unique_ptr<Database>* db, QString* error) {
  QFile::remove(path);
  *db = Database::Create(path, error);
  return *db && (*db)->execScript(QString::fromUtf8(schema), error) && (*db)->execScript("BEGIN", error);
}

// Resetting first lets one prepared statement serve row after row. The row counts as written only
// when stepping ends in done().
bool Insert(Statement& st, const SqlParams& params, QString* error) {
  st.reset();
  if (!st.bind(params)) {
    if (error) *error = st.error();
    return false;
  }
  while (st.next()) {
  }
  if (!st.done() && error) *error = st.error();
  return st.done();
}

// The type maps to t*10+1 in three digits, followed by the code in three digits. For example, type
// 2 with code 5 gives "021005".
QString ErrCode(int type, int code) {
  return QStringLiteral("%1%2").arg(type * 10 + 1, 3, 10, QChar('0')).arg(code, 3, 10, QChar('0'));
}

}  // namespace

QString RootId() { return QStringLiteral("BIG0001"); }

QString ExerciseId(int chapter, int unit, int exercise) {
  // For example, (3, 7, 2) gives "CH03U007Q2". The exercise number is not padded.
  return QStringLiteral("CH%1U%2Q%3").arg(chapter, 2, 10, QChar('0')).arg(unit, 3, 10, QChar('0')).arg(exercise);
}

bool Make(const QString& folder, const QString& errListPath, const Shape& shape, QString* error) {
  QDir().mkpath(folder);
  // The fixed seed makes each run draw the same sequence.
  Lcg rnd{20261212u};
  std::unique_ptr<Database> course, user, errs;
  if (!Fresh(folder + "/Lexorin.mdb", kCourseSchema, &course, error)) return false;
  {
    Statement unit(*course, "INSERT INTO unittree VALUES (?, ?, ?, ?, ?, ?)");
    Statement ans(*course, "INSERT INTO writ_ans VALUES (?, ?, 'A')");
    if (!Insert(unit, {RootId(), QString(), QStringLiteral("大型課程"), "0", QString(), "1"}, error)) return false;
    for (int c = 1; c <= shape.chapters; ++c) {
      const QString ch = QStringLiteral("CH%1").arg(c, 2, 10, QChar('0'));
      if (!Insert(unit, {ch, RootId(), QStringLiteral("第 %1 章").arg(c), "0", QString(), "1"}, error)) return false;
      // A unit of notes without exercises: a row without a bar.
      if (!Insert(unit, {ch + "N00", ch, QStringLiteral("第 %1 章 說明").arg(c), "0", QString(), "1"}, error))
        return false;
      for (int u = 1; u <= shape.unitsPerChapter; ++u) {
        const QString id = ch + QStringLiteral("U%1").arg(u, 3, 10, QChar('0'));
        const int exercises = shape.exercisesPerUnit;
        if (!Insert(unit, {id, ch, QStringLiteral("單元 %1-%2 日常生活").arg(c).arg(u), "0", QString(), "1"}, error))
          return false;
        for (int q = 1; q <= exercises; ++q) {
          const QString qid = ExerciseId(c, u, q);
          // Gives a visited mark of 1, 2 or 3.
          const QString visited = QString::number(rnd.next() % 3 + 1);
          if (!Insert(unit, {qid, id, QStringLiteral("請翻譯：我每天早上七點起床 %1").arg(qid), "1", "p" + qid, visited},
                      error) ||
              !Insert(ans, {qid, QStringLiteral("I get up at seven every morning number %1.").arg(qid)}, error))
            return false;
        }
      }
    }
  }
  if (!course->execScript("COMMIT", error)) return false;

  if (!Fresh(errListPath, kErrSchema, &errs, error)) return false;
  {
    Statement type(*errs, "INSERT INTO errtype VALUES (?, ?)");
    Statement code(*errs, "INSERT INTO errmain VALUES (?, ?)");
    for (int t = 0; t < shape.errorTypes; ++t) {
      if (!Insert(type, {QStringLiteral("%1").arg(t * 10 + 1, 3, 10, QChar('0')), QStringLiteral("錯誤類別 %1").arg(t)},
                  error))
        return false;
      for (int k = 0; k < shape.codesPerType; ++k) {
        // One code in seven has no description.
        const QVariant outline = k % 7 == 3 ? QVariant() : QVariant(QStringLiteral("錯誤說明 %1-%2").arg(t).arg(k));
        if (!Insert(code, {ErrCode(t, k), outline}, error)) return false;
      }
    }
  }
  if (!errs->execScript("COMMIT", error)) return false;

  if (!Fresh(folder + "/userData.mdb", kUserSchema, &user, error)) return false;
  {
    // With the default shape this is 20 * 100 * 5 = 10,000 exercises.
    const int exercises = shape.chapters * shape.unitsPerChapter * shape.exercisesPerUnit;
    Statement sn(*user, "INSERT INTO UserSntn VALUES (?, ?, ?, ?)");
    for (int i = 0; i < shape.sentences; ++i) {
      // Picks one exercise at random and splits its index into chapter, unit and exercise. For
      // example, e = 1234 with the default shape gives c = 1234 / 500 + 1 = 3, u = 246 % 100 + 1 =
      // 47 and exercise 1234 % 5 + 1 = 5, so "CH03U047Q5".
      const int e = static_cast<int>(rnd.next() % static_cast<quint32>(exercises));
      const int c = e / (shape.unitsPerChapter * shape.exercisesPerUnit) + 1;
      const int u = e / shape.exercisesPerUnit % shape.unitsPerChapter + 1;
      if (!Insert(sn, {QString::number(100000 + i), ExerciseId(c, u, e % shape.exercisesPerUnit + 1),
                       QStringLiteral("I get up at seven, record %1.").arg(i), "2026-11-01 00:00:00"},
                  error))
        return false;
    }
    // The last type and the last codes of each type get no record, so
    // the page leaves some out.
    Statement er(*user, "INSERT INTO errsentence VALUES (?, ?, ?, ?, ?)");
    // With the defaults this is 9 types and 18 codes. The max keeps each divisor at least 1 for
    // tiny shapes.
    const int types = std::max(1, shape.errorTypes - 1);
    const int codes = std::max(1, shape.codesPerType - 2);
    for (int i = 0; i < shape.errors; ++i) {
      const quint32 r = rnd.next();
      // The type comes from the low bits of r, while r / 16 takes other bits for the code, so the
      // two are not locked together.
      const QString code = ErrCode(static_cast<int>(r % types), static_cast<int>(r / 16 % codes));
      // Rows 0, 4, 8 and so on are marked "Y", and the rest "N".
      if (!Insert(er, {QString::number(500000 + i), QStringLiteral("She like apples, record %1.").arg(i), code,
                       "2026-11-02 00:00:00", i % 4 ? "N" : "Y"},
                  error))
        return false;
    }
  }
  // The result of this last COMMIT is Make's result.
  return user->execScript("COMMIT", error);
}

}  // namespace bigcourse
