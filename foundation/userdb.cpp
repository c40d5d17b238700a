#include "foundation/userdb.h"

#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/uploadqueue.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/trace.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

const char* const kUserDatabaseSchema = R"SQL(
CREATE TABLE UserSntn (
  id TEXT COLLATE NOCASE,
  qcode TEXT COLLATE NOCASE,
  Sentence TEXT COLLATE NOCASE,
  date TEXT COLLATE NOCASE);
CREATE TABLE errsentence (
  id TEXT COLLATE NOCASE,
  sentence TEXT COLLATE NOCASE,
  errcode TEXT COLLATE NOCASE,
  date TEXT COLLATE NOCASE,
  fromserver TEXT COLLATE NOCASE);
CREATE TABLE mistakes (
  Errcode TEXT COLLATE NOCASE,
  times INTEGER);
)SQL";

bool CreateUserDatabase(const QString& path, QString* error) {
  QString err;
  auto db = Database::Create(path, &err);
  if (!db || !db->execScript(QString::fromLatin1(kUserDatabaseSchema), &err)) {
    if (error) *error = path + ": " + err;
    return false;
  }
  return true;
}

bool DatabaseIntact(const QString& path, QString* detail) {
  if (!FileExists(path)) return true;
  // Opened as the program opens it, so that a journal left by a kill is
  // rolled back first, as every open does: such a file is not damaged.
  sqlite3* db = nullptr;
  const QByteArray name = path.toUtf8();
  int rc = sqlite3_open_v2(name.constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
  QString complaint;
  bool damaged = false;
  if (rc == SQLITE_OK) {
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
      rc = sqlite3_step(st);
      if (rc == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        complaint = QString::fromUtf8(text ? text : "");
        damaged = complaint != QLatin1String("ok");
        rc = SQLITE_OK;
      }
    }
    if (rc != SQLITE_OK) complaint = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(st);
  } else {
    complaint = QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
  }
  // Only what names damage counts: a locked or unreadable file is not
  // mended by a fresh one.
  const int primary = rc & 0xff;
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB) damaged = true;
  sqlite3_close(db);
  if (detail) *detail = damaged ? complaint : QString();
  return !damaged;
}

QString DatabaseFileProblem(const QString& path, qint64 maxBytes) {
  struct stat st {};
  if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0) return QString();
  // A folder, a link or a device at the name is no database of ours, and
  // opening a device or a pipe could wait for ever.
  if (!S_ISREG(st.st_mode)) return QStringLiteral("not a regular file");
  if (maxBytes > 0 && st.st_size > maxBytes) return QStringLiteral("larger than %1 bytes").arg(maxBytes);
  QString detail;
  if (!DatabaseIntact(path, &detail)) return detail.isEmpty() ? QStringLiteral("damaged") : detail;
  return QString();
}

QStringList TableColumns(const QString& path, const QString& table) {
  QStringList out;
  Recordset rs = Recordset::Open(path, QStringLiteral("select name from pragma_table_info(?)"), {table});
  for (; rs.ok() && !rs.EOF_(); rs.MoveNext()) out << rs.Field(0);
  return out;
}

QString UserDatabaseProblem(const QString& path) {
  const QString problem = DatabaseFileProblem(path);
  if (!problem.isEmpty()) return problem;
  // Without the file no attempt can be recorded or synced: it is as lost
  // as a damaged one.
  if (!FileExists(path)) return QStringLiteral("missing");
  // Rows go in by position: each table must have the columns they fill.
  static const QList<QPair<QString, int>> kTables = {
      {QStringLiteral("UserSntn"), 4}, {QStringLiteral("errsentence"), 5}, {QStringLiteral("mistakes"), 2}};
  for (const auto& [table, columns] : kTables) {
    const qsizetype found = TableColumns(path, table).size();
    if (found == 0) return QStringLiteral("no table ") + table;
    if (found != columns) return QStringLiteral("table %1 has %2 columns").arg(table).arg(found);
  }
  return QString();
}

QString SetDamagedFileAside(const QString& path, QString* error) {
  QString aside;
  if (!MoveAside(path, QStringLiteral("damaged"), &aside)) {
    if (error) *error = QStringLiteral("cannot move aside: %1 (%2)").arg(path, QString::fromLocal8Bit(strerror(errno)));
    return QString();
  }
  // A journal left beside the name would be played into the fresh file.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    struct stat st {};
    const QString companion = path + QLatin1String(suffix);
    if (::lstat(QFile::encodeName(companion).constData(), &st) == 0 &&
        !RenameNoReplace(companion, aside + QLatin1String(suffix)))
      Trace("cannot move aside " + companion);
  }
  // No kept connection may go on with the file under its new name.
  Database::ReleaseShared();
  return aside;
}

bool ReplaceDamagedUserDatabase(const QString& connUser, const QString& courseId, QString* keptAs, QString* error) {
  const QString path = DbPathFromConnString(connUser);
  if (path.isEmpty()) return false;
  const QString detail = UserDatabaseProblem(path);
  if (detail.isEmpty()) return false;
  struct stat st {};
  const bool missing = ::lstat(QFile::encodeName(path).constData(), &st) != 0;
  // Without its course folder there is no course to keep records for.
  if (missing && !FolderExists(QFileInfo(path).absolutePath())) return false;
  Trace(missing ? QStringLiteral("user database missing") : "user database damaged: " + detail);
  QString aside;
  if (missing) {
    // A journal left without its file would be played into the fresh one.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
      const QString companion = path + QLatin1String(suffix);
      if (::lstat(QFile::encodeName(companion).constData(), &st) == 0 && !MoveAside(companion, QStringLiteral("damaged")))
        Trace("cannot move aside " + companion);
    }
    // A kept connection would go on reading the removed file.
    Database::ReleaseShared();
  } else {
    // Uploads an earlier version queued in this file may be on no server
    // yet: whatever can still be read of them moves to the queue database.
    QString moveError;
    if (!uploadqueue::MigrateCourseQueue(connUser, &moveError)) Trace("upload queue not moved: " + moveError);
    aside = SetDamagedFileAside(path, error);
    if (aside.isEmpty()) return false;
  }
  QString err;
  if (!CreateUserDatabase(path, &err)) {
    if (error) *error = err;
    return false;
  }
  SetUserRecordsNeedSync(courseId, true);
  if (missing)
    Trace("user database made afresh");
  else
    Trace("user database replaced, damaged file kept as " + aside);
  if (keptAs) *keptAs = aside;
  return true;
}

namespace {
QString SyncMarkKey(const QString& courseId) { return QStringLiteral("resync") + courseId.toUpper(); }
}  // namespace

bool UserRecordsNeedSync(const QString& courseId) {
  return !SetFileValue(gsSetupSetFile, QStringLiteral("R"), SyncMarkKey(courseId), QString()).isEmpty();
}

void SetUserRecordsNeedSync(const QString& courseId, bool on) {
  if (!on && !UserRecordsNeedSync(courseId)) return;
  SetFileValue(gsSetupSetFile, QStringLiteral("W"), SyncMarkKey(courseId), on ? QStringLiteral("1") : QString());
}
