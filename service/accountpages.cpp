// Organisation and import accounts of the stand-in service.
//
// The organisation edition finds its organisation server by login name:
// "org/p_server_get.asp" (the lookup server, gsOrgServerURL) answers
// "OK_<host:port>/school" for a known login. The organisation server is
// this service again under the folder "school/" (and its fallback
// "school/serverside/"): every page of the root answers there too, so the
// program works unchanged once it has moved its traffic. A fault switch on
// "school/p_getconn.asp" makes the first address fail so the program
// retries under "/serverside".
//
// Tables:
//   org_accounts (login PRIMARY KEY, password, orgname): an empty password
//     is set by the first login, which then answers "SET_#<org>#...".
//   import_accounts (pno PRIMARY KEY, login, password, courses): accounts
//     whose records another account may import; courses is "ENG101,..."
//
// Demo data: organisation logins "stu01" / "demo" and "stu02" (no password
// yet) of "示範中學"; import account "DEMO02", login "d02@demo.tw",
// password "demo02", course ENG101, with a few records of its own.
#include "service/records.h"

#include <QDateTime>
#include <QStringList>

namespace service {

namespace {

constexpr const char* kKey = "quillmarigold";
const QString kSchool = QStringLiteral("school");

bool KeyOk(const Request& r) { return r.value(QStringLiteral("key")) == QLatin1String(kKey); }

void CreateTablesAndDemoData(Service& s) {
  std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
  s.db().execScript(QStringLiteral(
      "CREATE TABLE IF NOT EXISTS org_accounts (login TEXT PRIMARY KEY COLLATE NOCASE, password TEXT, orgname TEXT);"
      "CREATE TABLE IF NOT EXISTS import_accounts (pno TEXT PRIMARY KEY COLLATE NOCASE, login TEXT COLLATE NOCASE,"
      " password TEXT, courses TEXT);"));
  const QString org = QStringLiteral("示範中學");
  s.db().exec(QStringLiteral("INSERT OR IGNORE INTO org_accounts VALUES (?, ?, ?)"), {QStringLiteral("stu01"), QStringLiteral("demo"), org});
  s.db().exec(QStringLiteral("INSERT OR IGNORE INTO org_accounts VALUES (?, ?, ?)"), {QStringLiteral("stu02"), QString(""), org});
  const bool fresh = s.db().exec(QStringLiteral("INSERT OR IGNORE INTO import_accounts VALUES (?, ?, ?, ?)"),
                                 {QStringLiteral("DEMO02"), QStringLiteral("d02@demo.tw"), QStringLiteral("demo02"),
                                  QStringLiteral("ENG101")}) &&
                     s.db().changes() > 0;
  s.db().exec(QStringLiteral("INSERT OR IGNORE INTO accounts(pno, password, name) VALUES(?, ?, ?)"),
              {QStringLiteral("DEMO02"), QStringLiteral("demo02"), QStringLiteral("第二示範帳號")});
  if (!fresh) return;
  // The second account's own work, for the first to import.
  const QDateTime when = QDateTime(QDate(2026, 11, 20), QTime(9, 30, 0));
  const QString c = QStringLiteral("ENG101");
  StoreAttempt(s, "DEMO02", c, "E1Q1", "3", "0", "I am a student.", when);
  StoreAttempt(s, "DEMO02", c, "E1Q2", "3", "0", "Mr. Wang is our English teacher.", when.addSecs(60));
  StoreAttempt(s, "DEMO02", c, "E1Q4", "2", "031003", "She are a nurse.", when.addSecs(120));
}

QString LookupReply(Service& s, const QString& regId) {
  std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
  Recordset rs = Recordset::Query(s.db(), QStringLiteral("SELECT 1 FROM org_accounts WHERE login = ?"), {regId.trimmed()});
  if (rs.EOF_()) return QStringLiteral("ERR_NOTFOUND");
  return QStringLiteral("OK_127.0.0.1:%1/").arg(s.port()) + kSchool;
}

QString LoginReply(Service& s, const QString& login, const QString& password) {
  std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
  Recordset rs = Recordset::Query(s.db(), QStringLiteral("SELECT password, orgname FROM org_accounts WHERE login = ?"),
                                  {login.trimmed()});
  if (rs.EOF_()) return QStringLiteral("ERR_NOTFOUND");
  const QString stored = rs.Field(0), org = rs.Field(1);
  if (stored.isEmpty()) {
    if (password.isEmpty()) return QStringLiteral("ERR_WRONG_PASSWORD");
    s.db().exec(QStringLiteral("UPDATE org_accounts SET password = ? WHERE login = ?"), {password, login.trimmed()});
    return QStringLiteral("SET_#") + org + u'#' + login.trimmed() + u'#';
  }
  if (stored != password) return QStringLiteral("ERR_WRONG_PASSWORD");
  return QStringLiteral("OK_#") + org + u'#' + login.trimmed() + u'#';
}

QString ImportReply(Service& s, const Request& r) {
  std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
  const QString pno = r.value(QStringLiteral("pno")), user = r.value(QStringLiteral("user"));
  Recordset rs = Recordset::Query(s.db(), QStringLiteral("SELECT login, password, courses FROM import_accounts WHERE pno = ?"),
                                  {pno});
  if (rs.EOF_()) return QStringLiteral("ERR_NOTFOUND");
  const QString login = rs.Field(0);
  // Accounts that log in by e-mail take no other name.
  if (login.contains(u'@') && !user.contains(u'@')) return QStringLiteral("ERR_ACCOUNT_MUST_EMAIL");
  if (login.compare(user, Qt::CaseInsensitive) != 0 || rs.Field(1) != r.value(QStringLiteral("password")))
    return QStringLiteral("ERR_WRONG_USERPASS");
  const QStringList courses = rs.Field(2).split(u',', Qt::SkipEmptyParts);
  if (!courses.contains(r.value(QStringLiteral("courseId")), Qt::CaseInsensitive))
    return QStringLiteral("ERR_WRONG_COURSE");
  return QStringLiteral("OK");
}

}  // namespace

void RegisterAccountPages(Service& s) {
  CreateTablesAndDemoData(s);
  s.addMount(kSchool + u'/');
  s.addMount(kSchool + QStringLiteral("/serverside/"));

  s.addPage(QStringLiteral("org/p_server_get.asp"), [&s](const Request& r) {
    if (!KeyOk(r)) return Reply::Text(QStringLiteral("ERR_KEY"));
    return Reply::Text(LookupReply(s, r.value(QStringLiteral("regId"))));
  });
  s.addPage(QStringLiteral("p_getlogin.asp"), [&s](const Request& r) {
    if (!KeyOk(r)) return Reply::Text(QStringLiteral("ERR_KEY"));
    return Reply::Text(LoginReply(s, r.value(QStringLiteral("login")), r.value(QStringLiteral("password"))));
  });
  s.addPage(QStringLiteral("p_all_import_login.asp"), [&s](const Request& r) {
    if (!KeyOk(r)) return Reply::Text(QStringLiteral("ERR_KEY"));
    return Reply::Text(ImportReply(s, r));
  });
  // _admin/orgaccount?login=L&password=P&org=O adds or replaces an
  // organisation login (an empty password waits for the first login).
  s.addPage(QStringLiteral("_admin/orgaccount"), [&s](const Request& r) {
    std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
    s.db().exec(QStringLiteral("INSERT OR REPLACE INTO org_accounts VALUES (?, ?, ?)"),
                {r.value(QStringLiteral("login")), r.value(QStringLiteral("password")), r.value(QStringLiteral("org"))});
    return Reply::Text(QStringLiteral("OK"));
  });
}

}  // namespace service
