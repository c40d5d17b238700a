// Course, progress, reset, memo and assigned-work pages, with the demo
// account and courses.
#include "service/service.h"

#include <QDate>
#include <QMap>
#include <QStringList>

namespace service {

namespace {

// Pages that check the key answer ERR_KEY when the request's "key" field differs. The _admin pages
// skip this check.
constexpr const char* kKey = "quillmarigold";

// The demo courses. Their ids must match the course packages the service
// offers; change them here only.
struct DemoCourse {
  const char* id;
  const char* name;
  const char* version;
};
// Inserted with INSERT OR IGNORE, so a name or version changed later through _admin/course
// survives the next start.
constexpr DemoCourse kDemoCourses[] = {
    {"ENG101", "英文句型入門", "1.0"},
    {"ENG102", "日常生活英文句型", "1.0"},
};
// Added only when no account "demo01" exists. A password set later by SetAccount is kept.
constexpr const char* kDemoPno = "demo01";
constexpr const char* kDemoPassword = "demo";

Reply BadKey() { return Reply::Text(QStringLiteral("ERR_KEY")); }
bool KeyOk(const Request& r) { return r.value(QStringLiteral("key")) == QLatin1String(kKey); }

// Reset callbacks per service, keyed by the service's address and guarded by ResetMutex rather
// than the database lock.
QMap<Service*, QList<RecordsReset>>& ResetHandlers() {
  static QMap<Service*, QList<RecordsReset>> handlers;
  return handlers;
}
std::mutex& ResetMutex() {
  static std::mutex m;
  return m;
}

// Keys use COLLATE NOCASE, so "ENG101" and "eng101" find the same course, progress or memo row.
void CreateTablesAndDemoData(Service& s) {
  std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
  s.db().execScript(QStringLiteral(
      "CREATE TABLE IF NOT EXISTS accounts (pno TEXT PRIMARY KEY COLLATE NOCASE, password TEXT, name TEXT);"
      "CREATE TABLE IF NOT EXISTS courses (courseid TEXT PRIMARY KEY COLLATE NOCASE, name TEXT, version TEXT);"
      "CREATE TABLE IF NOT EXISTS progress (pno TEXT COLLATE NOCASE, courseid TEXT COLLATE NOCASE,"
      " unitid TEXT COLLATE NOCASE, state TEXT, PRIMARY KEY (pno, courseid, unitid));"
      "CREATE TABLE IF NOT EXISTS memos (pno TEXT COLLATE NOCASE, courseid TEXT COLLATE NOCASE, memo TEXT,"
      " PRIMARY KEY (pno, courseid));"
      "CREATE TABLE IF NOT EXISTS setwork (regid TEXT COLLATE NOCASE, courseid TEXT COLLATE NOCASE,"
      " deadline TEXT, assigned INTEGER, units TEXT, PRIMARY KEY (regid, courseid));"));
  s.db().exec(QStringLiteral("INSERT OR IGNORE INTO accounts(pno, password, name) VALUES(?, ?, ?)"),
              {QString::fromLatin1(kDemoPno), QString::fromLatin1(kDemoPassword), QStringLiteral("示範帳號")});
  for (const DemoCourse& c : kDemoCourses)
    s.db().exec(QStringLiteral("INSERT OR IGNORE INTO courses(courseid, name, version) VALUES(?, ?, ?)"),
                {QString::fromLatin1(c.id), QString::fromUtf8(c.name), QString::fromLatin1(c.version)});
}

}  // namespace

// An upsert: a new account gets an empty name. An existing one keeps its name and only its
// password changes.
void SetAccount(Service& s, const QString& pno, const QString& password) {
  std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
  s.db().exec(QStringLiteral("INSERT INTO accounts(pno, password, name) VALUES(?, ?, '') "
                             "ON CONFLICT(pno) DO UPDATE SET password = excluded.password"),
              {pno, password});
}

// A missing account never matches, not even with an empty password. The comparison is
// case-sensitive.
bool PasswordMatches(Service& s, const QString& pno, const QString& password) {
  std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
  Recordset rs = Recordset::Query(s.db(), QStringLiteral("SELECT password FROM accounts WHERE pno = ?"), {pno});
  return !rs.EOF_() && rs.Field(QStringLiteral("password")) == password;
}

// Matches any name containing "pass" in any case, so "Password", "passwd" and "bypass" count.
// Besides those, only "pwd" counts; "pw" does not.
bool IsPasswordField(const QString& name) {
  const QString n = name.toLower();
  return n.contains(QLatin1String("pass")) || n == QLatin1String("pwd");
}

// One row per account, course and unit. A second call replaces the stored state.
void SetUnitProgress(Service& s, const QString& pno, const QString& courseId, const QString& unitId,
                     const QString& state) {
  std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
  s.db().exec(QStringLiteral("INSERT INTO progress(pno, courseid, unitid, state) VALUES(?, ?, ?, ?) "
                             "ON CONFLICT(pno, courseid, unitid) DO UPDATE SET state = excluded.state"),
              {pno, courseId, unitId, state});
}

// Gives "unitid:state" pairs joined by commas, such as "U1:done,U2:open", in unit order under the
// column's NOCASE collation. Gives an empty string when the account has no progress in the course.
QString ProgressList(Service& s, const QString& pno, const QString& courseId) {
  std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
  Recordset rs = Recordset::Query(
      s.db(), QStringLiteral("SELECT unitid, state FROM progress WHERE pno = ? AND courseid = ? ORDER BY unitid"),
      {pno, courseId});
  QStringList items;
  for (; !rs.EOF_(); rs.MoveNext()) items << rs.Field(QStringLiteral("unitid")) + ":" + rs.Field(QStringLiteral("state"));
  return items.join(QLatin1Char(','));
}

// Appends the callback without checking for duplicates. A callback added twice runs twice on each
// reset.
void OnRecordsReset(Service& s, RecordsReset reset) {
  std::lock_guard<std::mutex> lock(ResetMutex());
  ResetHandlers()[&s].append(std::move(reset));
}

void RegisterCoursePages(Service& s) {
  {
    // A new service may sit where an old one was: drop stale handlers.
    std::lock_guard<std::mutex> lock(ResetMutex());
    // Handlers are keyed by address. Without this, a service created at a freed one's address
    // would run the old service's callbacks.
    ResetHandlers().remove(&s);
  }
  // The tables must exist before any page below can query them.
  CreateTablesAndDemoData(s);

  // Course information: "OK_" and the course name; "ERR_NO_COURSE" for a
  // course the service does not hold.
  s.addPage(QStringLiteral("p_getcourse.asp"), [&s](const Request& r) {
    if (!KeyOk(r)) return BadKey();
    std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
    Recordset rs = Recordset::Query(s.db(), QStringLiteral("SELECT name FROM courses WHERE courseid = ?"),
                                    {r.value(QStringLiteral("courseId"))});
    // Also reached when courseId is absent, because the query then matches no course.
    if (rs.EOF_()) return Reply::Text(QStringLiteral("ERR_NO_COURSE"));
    return Reply::Text("OK_" + rs.Field(QStringLiteral("name")));
  });

  // The course's version, as plain text.
  s.addPage(QStringLiteral("p_all_getcoursever.asp"), [&s](const Request& r) {
    if (!KeyOk(r)) return BadKey();
    std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
    Recordset rs = Recordset::Query(s.db(), QStringLiteral("SELECT version FROM courses WHERE courseid = ?"),
                                    {r.value(QStringLiteral("courseId"))});
    if (rs.EOF_()) return Reply::Text(QStringLiteral("ERR_NO_COURSE"));
    return Reply::Text(rs.Field(QStringLiteral("version")));
  });

  // The progress list, asked with a query string (the body is empty).
  s.addPage(QStringLiteral("p_all_getprogress.asp"), [&s](const Request& r) {
    if (!KeyOk(r)) return BadKey();
    // Asked with no key check beyond the key itself. An unknown account or course gives an empty
    // reply, not an error.
    return Reply::Text(ProgressList(s, r.value(QStringLiteral("pno")), r.value(QStringLiteral("courseid"))));
  });

  // Clears one kind of the account's records of a course.
  s.addPage(QStringLiteral("p_all_proc_reset.asp"), [&s](const Request& r) {
    if (!KeyOk(r)) return BadKey();
    const QString tp = r.value(QStringLiteral("tp"));
    const QString pno = r.value(QStringLiteral("pno"));
    const QString course = r.value(QStringLiteral("courseId"));
    // The type is checked first, so a bad tp with a missing pno answers ERR_TYPE, not ERR_PARAM.
    if (tp != QLatin1String("error") && tp != QLatin1String("sentence") && tp != QLatin1String("progress"))
      return Reply::Text(QStringLiteral("ERR_TYPE"));
    if (pno.isEmpty() || course.isEmpty()) return Reply::Text(QStringLiteral("ERR_PARAM"));
    // Only progress is cleared from a table here. For "error" and "sentence" this page changes
    // nothing itself, and the registered handlers do the work.
    if (tp == QLatin1String("progress")) {
      std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
      s.db().exec(QStringLiteral("DELETE FROM progress WHERE pno = ? AND courseid = ?"), {pno, course});
    }
    // The list is copied under ResetMutex and the handlers are called after the lock is released.
    // A handler may therefore call OnRecordsReset without deadlocking.
    QList<RecordsReset> handlers;
    {
      std::lock_guard<std::mutex> lock(ResetMutex());
      handlers = ResetHandlers().value(&s);
    }
    for (const RecordsReset& h : handlers) h(tp, pno, course);
    return Reply::Text(QStringLiteral("OK"));
  });

  // The plan memo: PUT stores it, GET answers "OK#" and the memo ("0@@"
  // when the account has none for the course).
  s.addPage(QStringLiteral("p_all_setmemo.asp"), [&s](const Request& r) {
    if (!KeyOk(r)) return BadKey();
    // Upper-cased, so "get" and "Get" both work. Anything other than GET or PUT answers ERR_ACT.
    const QString act = r.value(QStringLiteral("act")).toUpper();
    const QString pno = r.value(QStringLiteral("pno"));
    const QString course = r.value(QStringLiteral("courseId"));
    if (pno.isEmpty() || course.isEmpty()) return Reply::Text(QStringLiteral("ERR_PARAM"));
    std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
    if (act == QLatin1String("PUT")) {
      s.db().exec(QStringLiteral("INSERT INTO memos(pno, courseid, memo) VALUES(?, ?, ?) "
                                 "ON CONFLICT(pno, courseid) DO UPDATE SET memo = excluded.memo"),
                  {pno, course, r.value(QStringLiteral("setmemo"))});
      return Reply::Text(QStringLiteral("OK"));
    }
    if (act == QLatin1String("GET")) {
      Recordset rs = Recordset::Query(s.db(), QStringLiteral("SELECT memo FROM memos WHERE pno = ? AND courseid = ?"),
                                      {pno, course});
      // A stored empty memo gives "OK#", which is distinct from "OK#0@@" for an account with no
      // memo row.
      return Reply::Text("OK#" + (rs.EOF_() ? QStringLiteral("0@@") : rs.Field(QStringLiteral("memo"))));
    }
    return Reply::Text(QStringLiteral("ERR_ACT"));
  });

  // Assigned work: "OK_" deadline "#" count "#" units ("|"-separated);
  // "ERR_NO_WORK" when nothing is assigned.
  s.addPage(QStringLiteral("p_getsetwork.asp"), [&s](const Request& r) {
    if (!KeyOk(r)) return BadKey();
    std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
    Recordset rs = Recordset::Query(
        s.db(), QStringLiteral("SELECT deadline, assigned, units FROM setwork WHERE regid = ? AND courseid = ?"),
        {r.value(QStringLiteral("regid")), r.value(QStringLiteral("courseId"))});
    // Units that are empty or only whitespace count as no work, even when a row exists.
    if (rs.EOF_() || rs.Field(QStringLiteral("units")).trimmed().isEmpty())
      return Reply::Text(QStringLiteral("ERR_NO_WORK"));
    return Reply::Text("OK_" + rs.Field(QStringLiteral("deadline")) + "#" + rs.Field(QStringLiteral("assigned")) + "#" +
                       rs.Field(QStringLiteral("units")));
  });

  // Test and demo control: set a course's version, an assignment or a
  // unit's progress without going through the program.
  s.addPage(QStringLiteral("_admin/course"), [&s](const Request& r) {
    const QString id = r.value(QStringLiteral("courseId"));
    if (id.isEmpty()) return Reply::Text(QStringLiteral("ERR_PARAM"));
    std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
    // A field left out keeps its stored value.
    auto given = [&r](const QString& f) { return r.has(f) ? QVariant(r.value(f)) : QVariant(); };
    s.db().exec(QStringLiteral("INSERT INTO courses(courseid, name, version) VALUES(?, ?, ?) "
                               "ON CONFLICT(courseid) DO UPDATE SET name = COALESCE(excluded.name, name), "
                               "version = COALESCE(excluded.version, version)"),
                {id, given(QStringLiteral("name")), given(QStringLiteral("version"))});
    return Reply::Text(QStringLiteral("OK"));
  });
  s.addPage(QStringLiteral("_admin/setwork"), [&s](const Request& r) {
    std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
    // Every field is replaced. A missing or non-numeric "assigned" is stored as 0, and a missing
    // deadline or units as empty text.
    s.db().exec(QStringLiteral("INSERT INTO setwork(regid, courseid, deadline, assigned, units) VALUES(?, ?, ?, ?, ?) "
                               "ON CONFLICT(regid, courseid) DO UPDATE SET deadline = excluded.deadline, "
                               "assigned = excluded.assigned, units = excluded.units"),
                {r.value(QStringLiteral("regid")), r.value(QStringLiteral("courseId")),
                 r.value(QStringLiteral("deadline")), r.value(QStringLiteral("assigned")).toInt(),
                 r.value(QStringLiteral("units"))});
    return Reply::Text(QStringLiteral("OK"));
  });
  s.addPage(QStringLiteral("_admin/progress"), [&s](const Request& r) {
    // No key or field check is made here: empty ids are stored as they come.
    SetUnitProgress(s, r.value(QStringLiteral("pno")), r.value(QStringLiteral("courseId")),
                    r.value(QStringLiteral("unitId")), r.value(QStringLiteral("state")));
    return Reply::Text(QStringLiteral("OK"));
  });
}

}  // namespace service
