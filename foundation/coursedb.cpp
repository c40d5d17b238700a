/*
 * Checks a course database file before the program reads it, and reads a course title from its
 * root unit. CheckCourseDatabase goes from the file system to the opened database: existence and
 * file type, then an open held to kCourseQueryLimitMs, SQLite's quick_check, the schema test in
 * SchemaProblem and last a root unit. The first failing step ends the check and leaves its reason
 * in problem.
 */
#include "foundation/coursedb.h"

#include "platform/db.h"

#include <QFileInfo>
#include <QStringList>
#include <string_view>

namespace {

// The tables and columns the program reads from a course database.
struct ReadTable {
  const char* name;
  QStringList columns;
};
// An Installed check requires only unittree; a Package check requires every table listed here.
const ReadTable kReadTables[] = {
    {"unittree", {"UNITID", "PARENT", "TEXT", "isexercise", "teachnotes", "VISITED"}},
    {"writ_ans", {"qcode", "answer", "sgroup"}},
    {"ansequal", {"qcode", "w_order", "word", "equal"}},
    {"writhint", {"qcode", "priority", "ptn_part", "sgroup", "show_order", "wgroup", "hintlast", "hint1", "hint2"}},
    {"writtran", {"qcode", "recite"}},
    {"chkuplowerr", {"word", "errcode"}},
};

// Under SQL LIKE this matches any UNITID ending in 0001.
const QString kRootPattern = QStringLiteral("%0001");

std::unique_ptr<Database> OpenBounded(const QString& path, bool readOnly, QString* error) {
  auto db = readOnly ? Database::OpenReadOnly(path, error) : Database::Open(path, error);
  // Every query on this handle runs under the limit, and stoppedByLimit later tells a timeout from
  // another failure.
  if (db) db->setTimeLimit(kCourseQueryLimitMs);
  return db;
}

// What is wrong with the schema (empty when nothing): only plain tables
// and their indexes, holding what the program reads.
QString SchemaProblem(Database& db, CourseDbUse use) {
  Recordset schema = Recordset::Query(db, QStringLiteral("select type, name, sql from sqlite_master"));
  if (!schema.ok()) return schema.error();
  QStringList tables;
  for (; !schema.EOF_(); schema.MoveNext()) {
    const QString type = schema.Field(0).toLower();
    const QString name = schema.Field(1);
    if (type == QLatin1String("view") || type == QLatin1String("trigger"))
      return QStringLiteral("the database holds a %1 (%2)").arg(type, name);
    if (type == QLatin1String("table")) {
      // simplified() collapses white space, so an oddly spaced "CREATE  VIRTUAL" is still caught.
      if (schema.Field(2).simplified().startsWith(QLatin1String("create virtual"), Qt::CaseInsensitive))
        return QStringLiteral("the database holds a virtual table (%1)").arg(name);
      // Names are lower-cased on both sides, because SQLite matches table and column names without
      // regard to letter case.
      tables << name.toLower();
    }
  }
  for (const ReadTable& t : kReadTables) {
    if (use == CourseDbUse::Installed && t.name != std::string_view("unittree")) continue;
    const QString table = QString::fromLatin1(t.name);
    if (!tables.contains(table)) return QStringLiteral("no table %1").arg(table);
    // table_xinfo, unlike table_info, also lists hidden columns, so computed ones can be refused.
    Recordset cols = Recordset::Query(db, QStringLiteral("select name, hidden from pragma_table_xinfo(?)"), {table});
    if (!cols.ok()) return cols.error();
    QStringList names;
    for (; !cols.EOF_(); cols.MoveNext()) {
      // Hidden columns are computed (or belong to a virtual table).
      if (cols.Field(1).toInt() != 0) return QStringLiteral("computed column %1.%2").arg(table, cols.Field(0));
      names << cols.Field(0).toLower();
    }
    for (const QString& c : t.columns)
      if (!names.contains(c.toLower())) return QStringLiteral("no column %1.%2").arg(table, c);
  }
  return QString();
}

}  // namespace

CourseDbCheck CheckCourseDatabase(const QString& path, CourseDbUse use) {
  CourseDbCheck r;
  const QFileInfo fi(path);
  // A dangling symlink fails exists() but passes isSymLink(), so it is reported as not a file
  // rather than missing.
  if (!fi.exists() && !fi.isSymLink()) {
    r.missing = true;
    r.problem = QStringLiteral("no course database");
    return r;
  }
  if (!fi.isFile()) {
    r.problem = QStringLiteral("the course database is not a file");
    return r;
  }
  QString err;
  // Only a Package database is opened read-only.
  auto db = OpenBounded(path, use == CourseDbUse::Package, &err);
  if (!db) {
    r.problem = err;
    return r;
  }
  // Each failure after the open also records whether the time limit stopped a query.
  auto failed = [&](const QString& why) {
    r.problem = why;
    r.stopped = db->stoppedByLimit();
    return r;
  };
  // The argument 1 caps the report at one row, which is "ok" when nothing is wrong.
  Recordset quick = Recordset::Query(*db, QStringLiteral("PRAGMA quick_check(1)"));
  if (!quick.ok()) return failed(quick.error());
  if (quick.Field(0) != QLatin1String("ok")) return failed(QStringLiteral("quick check: ") + quick.Field(0));
  if (const QString why = SchemaProblem(*db, use); !why.isEmpty()) return failed(why);
  Recordset root =
      Recordset::Query(*db, QStringLiteral("select 1 from unittree where UNITID like ? limit 1"), {kRootPattern});
  if (!root.ok()) return failed(root.error());
  if (root.EOF_()) return failed(QStringLiteral("no root unit"));
  r.ok = true;
  return r;
}

QString CourseTitleFromDatabase(const QString& path) {
  if (!QFileInfo(path).isFile()) return QString();
  auto db = OpenBounded(path, true, nullptr);
  // Any failure, including a schema that fails the Installed check, gives an empty title.
  if (!db || !SchemaProblem(*db, CourseDbUse::Installed).isEmpty()) return QString();
  Recordset rs = Recordset::Query(
      *db, QStringLiteral("select TEXT from unittree where UNITID like ? order by UNITID limit 1"), {kRootPattern});
  return rs.ok() ? rs.Field(0).trimmed() : QString();
}
