/*
 * Wraps SQLite for the program: parsing connection strings and date text, opening connections with
 * an optional per-file time limit, keeping one connection per file per thread, caching prepared
 * statements per connection, and the Statement, Transaction and Recordset types built on them.
 * Recordset::Open and ExecuteSql get their connection from Database::Shared, run a cached
 * Statement, then AfterUse takes the file's new stamp when the statement wrote to it. Time limits
 * live in one process-wide table keyed by cleaned path: OpenWith reads it, and LimitQueries writes
 * it and then empties every thread's pool. Statement::next starts the connection's clock on its
 * first step and stopTiming ends it, while OnProgress interrupts whatever runs past the deadline.
 */
#include "platform/db.h"

#include "platform/files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The key may stand at the start or after any semicolon, in any case, with spaces around "="; its
// value runs to the next semicolon, so "Provider=x; Data Source = /a/b.db ;" gives "/a/b.db". A
// string with neither key is returned whole, trimmed.
QString DbPathFromConnString(const QString& conn) {
  static const QRegularExpression re(QStringLiteral("(?:^|;)\\s*(?:Data Source|DBQ)\\s*=\\s*([^;]*)"),
                                     QRegularExpression::CaseInsensitiveOption);
  auto m = re.match(conn);
  if (m.hasMatch()) return m.captured(1).trimmed();
  return conn.trimmed();
}

QString SqlDate(const QDateTime& dt) { return dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }

QString SqlDate(const QDate& d) { return SqlDate(QDateTime(d, QTime(0, 0, 0))); }

// Separators may be mixed ("2013-5/3"), seconds may be left out, and a missing capture reads as 0,
// so "2013/5/3 8:05" gives "2013-05-03 08:05:00". The regex accepts "2013/2/30", but QDate rejects
// it and the result is empty.
QString ToSqlDate(const QString& text) {
  static const QRegularExpression re(QStringLiteral(
      "^\\s*#?\\s*(\\d{4})[/-](\\d{1,2})[/-](\\d{1,2})(?:[ T]+(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?)?\\s*#?\\s*$"));
  const auto m = re.match(text);
  if (!m.hasMatch()) return QString();
  const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  const QTime t = m.captured(4).isEmpty()
                      ? QTime(0, 0, 0)
                      : QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
  if (!d.isValid() || !t.isValid()) return QString();
  return SqlDate(QDateTime(d, t));
}

namespace {
// A database that found the disk full is told as every file write is.
void NoteFull(int rc, const QString& path) {
  // Extended result codes are switched on in OpenRaw, so the low byte is masked off to find the
  // primary code SQLITE_FULL.
  if ((rc & 0xff) == SQLITE_FULL) NoteDiskFull(path);
}

// On failure SQLite may still hand back a handle that carries the message; it is read and then
// closed. Any busy file is waited on for up to 3 s before SQLITE_BUSY.
std::unique_ptr<sqlite3, int (*)(sqlite3*)> OpenRaw(const QString& path, int flags, QString* error) {
  sqlite3* db = nullptr;
  // The database's own name is never followed as a link.
  int rc = sqlite3_open_v2(path.toUtf8().constData(), &db, flags | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (rc != SQLITE_OK) {
    if (error) *error = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QStringLiteral("cannot open database");
    sqlite3_close(db);
    return {nullptr, sqlite3_close};
  }
  sqlite3_busy_timeout(db, 3000);
  sqlite3_extended_result_codes(db, 1);
  return {db, sqlite3_close};
}
}  // namespace

namespace {

// Only compared with deadlines built from the same clock, so changes to the wall clock never move
// a limit.
long long SteadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The time limits given to files, and how often each stopped a statement.
struct Limits {
  // Guards both hashes, which threads read and write at once.
  std::mutex lock;
  QHash<QString, int> ms;
  QHash<QString, int> stopped;
};
Limits& FileLimits() {
  static Limits limits;
  return limits;
}
// Connection strings and paths that clean to the same text share one limit and one stopped count.
QString LimitKey(const QString& connOrPath) { return QDir::cleanPath(DbPathFromConnString(connOrPath)); }

}  // namespace

Database::Database(sqlite3* db, const QString& path) : db_(db), path_(path) {}

// The limit is copied under the lock and applied after it is released, so setTimeLimit never runs
// with the table locked.
std::unique_ptr<Database> Database::OpenWith(const QString& connOrPath, int flags, QString* error) {
  const QString path = DbPathFromConnString(connOrPath);
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    if (error) *error = QStringLiteral("database not found: ") + path;
    return nullptr;
  }
  auto raw = OpenRaw(path, flags, error);
  if (!raw) return nullptr;
  // path_ holds the cleaned key, used for the stopped count and for NoteFull.
  std::unique_ptr<Database> db(new Database(raw.release(), LimitKey(path)));
  int ms = 0;
  {
    Limits& l = FileLimits();
    std::lock_guard<std::mutex> guard(l.lock);
    ms = l.ms.value(db->path_);
  }
  db->setTimeLimit(ms);
  return db;
}

std::unique_ptr<Database> Database::Open(const QString& connOrPath, QString* error) {
  return OpenWith(connOrPath, SQLITE_OPEN_READWRITE, error);
}

std::unique_ptr<Database> Database::OpenReadOnly(const QString& connOrPath, QString* error) {
  return OpenWith(connOrPath, SQLITE_OPEN_READONLY, error);
}

// Unlike OpenWith, this takes no limit from the table; the connection runs without one unless
// setTimeLimit is called.
std::unique_ptr<Database> Database::Create(const QString& path, QString* error) {
  // The file is made new (never through a link), or found as a regular
  // file of the user's own with one name, before the database uses it.
  QString why;
  const int fd = OpenOwnFile(path, O_RDWR | O_CREAT, 0644, &why);
  if (fd < 0) {
    if (error) *error = why;
    return nullptr;
  }
  ::close(fd);
  auto raw = OpenRaw(path, SQLITE_OPEN_READWRITE, error);
  if (!raw) return nullptr;
  return std::unique_ptr<Database>(new Database(raw.release(), LimitKey(path)));
}

// A negative limit counts as 0. Setting the handler replaces any earlier one, and passing 0
// removes it.
void Database::setTimeLimit(int ms) {
  limitMs_ = ms > 0 ? ms : 0;
  // SQLite calls back every thousand steps of its machine: a check of the
  // clock costs nothing beside them.
  if (limitMs_ > 0)
    sqlite3_progress_handler(db_, 1000, &Database::OnProgress, this);
  else
    sqlite3_progress_handler(db_, 0, nullptr, nullptr);
}

// A nonzero answer makes SQLite interrupt the running statement. With no timed statement running,
// it never interrupts, so untimed work such as execScript keeps going.
int Database::OnProgress(void* self) {
  auto* db = static_cast<Database*>(self);
  if (db->running_.load() <= 0 || SteadyNs() < db->deadlineNs_.load()) return 0;
  // Counted once per run that overran, however often SQLite asks again.
  if (!db->tripped_.exchange(true)) {
    db->stopped_.fetch_add(1);
    Limits& l = FileLimits();
    std::lock_guard<std::mutex> guard(l.lock);
    ++l.stopped[db->path_];
  }
  return 1;
}

// fetch_add returns the earlier count, so only the step from 0 to 1 resets tripped_ and sets the
// deadline: a limit of 2000 ms gives now + 2 000 000 000 ns. Statements that overlap share that
// deadline.
void Database::beginTimed() {
  if (running_.fetch_add(1) == 0) {
    tripped_.store(false);
    deadlineNs_.store(SteadyNs() + static_cast<long long>(limitMs_) * 1000000LL);
  }
}

void Database::endTimed() { running_.fetch_sub(1); }

// Setting the same value again does nothing, which keeps the pools intact. ReleaseShared runs
// after the lock is released.
void Database::LimitQueries(const QString& connOrPath, int ms) {
  const QString key = LimitKey(connOrPath);
  {
    Limits& l = FileLimits();
    std::lock_guard<std::mutex> guard(l.lock);
    if (l.ms.value(key) == ms) return;
    if (ms > 0)
      l.ms.insert(key, ms);
    else
      l.ms.remove(key);
  }
  ReleaseShared();
}

// Counted by path rather than by connection, so the count survives reopening and ReleaseShared.
int Database::StoppedQueries(const QString& connOrPath) {
  Limits& l = FileLimits();
  std::lock_guard<std::mutex> guard(l.lock);
  return l.stopped.value(LimitKey(connOrPath));
}

// Cached statements are finalised first, because sqlite3_close refuses a connection that still has
// unfinalised statements.
Database::~Database() {
  for (const Cached& c : std::as_const(cache_)) sqlite3_finalize(c.stmt);
  if (db_) sqlite3_close(db_);
}

namespace {

// What tells one file at a path from another: a replaced file has another
// inode (or device); a file written by anyone else has another size or
// modification time.
struct FileStamp {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  qint64 mtimeNs = 0;
  // Two stamps are equal only when all four fields match.
  bool operator==(const FileStamp&) const = default;
};

// stat follows links; a missing path or one that is not a regular file gives false and leaves out
// untouched.
bool StampOf(const QString& path, FileStamp* out) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  out->dev = st.st_dev;
  out->ino = st.st_ino;
  out->size = st.st_size;
  out->mtimeNs = static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
  return true;
}

struct Kept {
  std::shared_ptr<Database> db;
  FileStamp stamp;
};

// A thread's kept connections, by file path. A handful of files are ever
// in use at once (course, user, error list, queue); beyond that the pool
// starts over rather than keep files of courses long closed.
struct Pool {
  quint64 generation = 0;
  QHash<QString, Kept> kept;
};
// When eight are kept and another file is asked for, all eight are dropped, not just one.
constexpr int kMaxKept = 8;
// Raising this makes every thread's pool empty itself on its next ThisThreadPool call.
std::atomic<quint64> gReleaseGeneration{0};

Pool& ThisThreadPool() {
  // A new pool starts at generation 0, the counter's first value, so it is not emptied for
  // nothing. Emptying drops only the pool's references, and callers still holding a connection
  // keep it alive.
  thread_local Pool pool;
  const quint64 g = gReleaseGeneration.load();
  if (pool.generation != g) {
    pool.kept.clear();
    pool.generation = g;
  }
  return pool;
}

// After a statement on a kept connection: when it changed the file, the
// new size and time are this connection's own doing, not a reason to
// open it again.
void AfterUse(const QString& path, Database& db, long long changesBefore) {
  // The count did not change, so this connection wrote nothing and the old stamp stays.
  if (sqlite3_total_changes64(db.handle()) == changesBefore) return;
  Pool& pool = ThisThreadPool();
  auto it = pool.kept.find(path);
  // Acts only when the pool still holds this very connection for the path; it may have been
  // emptied or replaced while the statement ran.
  if (it == pool.kept.end() || it->db.get() != &db) return;
  if (!StampOf(path, &it->stamp)) pool.kept.erase(it);
}

}  // namespace

// The stamp is taken before the file is opened, so a change between the two steps shows as a
// mismatch at the next call and the file is opened again. Opening goes through Open, so the file's
// time limit applies.
std::shared_ptr<Database> Database::Shared(const QString& connOrPath, QString* error) {
  const QString path = DbPathFromConnString(connOrPath);
  Pool& pool = ThisThreadPool();
  FileStamp stamp;
  if (path.isEmpty() || !StampOf(path, &stamp)) {
    pool.kept.remove(path);
    if (error) *error = QStringLiteral("database not found: ") + path;
    return nullptr;
  }
  auto it = pool.kept.find(path);
  if (it != pool.kept.end()) {
    if (it->stamp == stamp) return it->db;
    pool.kept.erase(it);
  }
  std::shared_ptr<Database> db(Open(path, error).release());
  if (!db) return nullptr;
  if (pool.kept.size() >= kMaxKept) pool.kept.clear();
  pool.kept.insert(path, Kept{db, stamp});
  return db;
}

void Database::ReleaseShared() {
  // The calling thread drops its own connections at once; other threads drop theirs at their next
  // use.
  ++gReleaseGeneration;
  ThisThreadPool();
}

// At most 64 texts are cached per connection; beyond that, and while an entry is in use (nested or
// concurrent use of the same text), Statement prepares a private copy. A text that fails to
// prepare is never cached, and Statement's own prepare then reports the error.
sqlite3_stmt* Database::takeCached(const QString& sql) {
  constexpr int kMaxCached = 64;
  std::lock_guard<std::mutex> lock(cacheLock_);
  auto it = cache_.find(sql);
  if (it != cache_.end()) {
    if (it->inUse) return nullptr;
    it->inUse = true;
    return it->stmt;
  }
  if (cache_.size() >= kMaxCached) return nullptr;
  const QByteArray text = sql.toUtf8();
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, text.constData(), static_cast<int>(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                         nullptr) != SQLITE_OK ||
      !stmt) {
    sqlite3_finalize(stmt);
    return nullptr;
  }
  cache_.insert(sql, Cached{stmt, true});
  return stmt;
}

void Database::giveBack(sqlite3_stmt* stmt) {
  // The reset happens outside the lock, but the entry stays marked in use until the end, so no
  // other thread can take the statement half reset.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  std::lock_guard<std::mutex> lock(cacheLock_);
  for (auto it = cache_.begin(); it != cache_.end(); ++it)
    if (it->stmt == stmt) {
      it->inUse = false;
      return;
    }
}

QString Database::lastError() const { return QString::fromUtf8(sqlite3_errmsg(db_)); }

// The rows are stepped through and thrown away, and done() tells the end apart from an error.
bool Database::exec(const QString& sql, const SqlParams& params, QString* error) {
  Statement st(*this, sql, true);
  if (!st.ok() || !st.bind(params)) {
    if (error) *error = st.error();
    return false;
  }
  while (st.next()) {
  }
  if (!st.done()) {
    if (error) *error = st.error();
    return false;
  }
  return true;
}

// SQLite runs the statements one after another and stops at the first error, leaving the earlier
// ones applied. No statement here is counted as timed, so the time limit never stops a script.
bool Database::execScript(const QString& sql, QString* error) {
  char* msg = nullptr;
  int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &msg);
  if (rc != SQLITE_OK) {
    NoteFull(rc, path_);
    if (error) *error = QString::fromUtf8(msg ? msg : "error");
    sqlite3_free(msg);
    return false;
  }
  return true;
}

long long Database::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }
int Database::changes() const { return sqlite3_changes(db_); }

// Text with no statement in it prepares without error but gives a null handle, so ok() is false
// and error() is empty.
Statement::Statement(Database& db, const QString& sql, bool cached) : db_(db) {
  if (cached && (stmt_ = db.takeCached(sql))) {
    cached_ = true;
    return;
  }
  QByteArray text = sql.toUtf8();
  if (sqlite3_prepare_v2(db.handle(), text.constData(), static_cast<int>(text.size()), &stmt_, nullptr) != SQLITE_OK) {
    error_ = db.lastError();
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

Statement::~Statement() {
  // Comes first so that a statement dropped before its last row still gives up its place in the
  // connection's running count.
  stopTiming();
  if (!stmt_) return;
  if (cached_)
    db_.giveBack(stmt_);
  else
    sqlite3_finalize(stmt_);
}

bool Statement::bind(const SqlParams& params) {
  if (!stmt_) return false;
  // The count must match exactly: "a=? AND b=?" with one value fails before anything is bound.
  if (params.size() != sqlite3_bind_parameter_count(stmt_)) {
    error_ = QStringLiteral("wrong number of parameters");
    return false;
  }
  for (int i = 0; i < params.size(); ++i) {
    const QVariant& v = params.at(i);
    int rc = SQLITE_OK;
    const int idx = i + 1;
    // A null QString is not bound as NULL; it reaches the default case and binds as empty text.
    if (v.isNull() && v.typeId() != QMetaType::QString) {
      rc = sqlite3_bind_null(stmt_, idx);
    } else {
      switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Bool:
          rc = sqlite3_bind_int64(stmt_, idx, v.toLongLong());
          break;
        case QMetaType::Double:
        case QMetaType::Float:
          rc = sqlite3_bind_double(stmt_, idx, v.toDouble());
          break;
        case QMetaType::QDateTime:
          // SQLITE_TRANSIENT makes SQLite copy the text, since the temporary QByteArray dies at
          // the end of this statement.
          rc = sqlite3_bind_text(stmt_, idx, SqlDate(v.toDateTime()).toUtf8().constData(), -1, SQLITE_TRANSIENT);
          break;
        case QMetaType::QDate:
          rc = sqlite3_bind_text(stmt_, idx, SqlDate(v.toDate()).toUtf8().constData(), -1, SQLITE_TRANSIENT);
          break;
        default: {
          QByteArray s = v.toString().toUtf8();
          rc = sqlite3_bind_text(stmt_, idx, s.constData(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
        }
      }
    }
    if (rc != SQLITE_OK) {
      error_ = db_.lastError();
      return false;
    }
  }
  return true;
}

bool Statement::next() {
  if (!stmt_ || done_) return false;
  // The clock keeps running across rows, so time the caller spends between steps also counts
  // toward the limit.
  if (!timed_ && db_.limitMs_ > 0) {
    timed_ = true;
    db_.beginTimed();
  }
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  stopTiming();
  if (rc == SQLITE_DONE) {
    done_ = true;
  } else {
    error_ = db_.lastError();
    // A statement stopped by its limit ends here, with SQLite's interrupt message as its error.
    NoteFull(rc, db_.path_);
  }
  return false;
}

void Statement::stopTiming() {
  if (!timed_) return;
  timed_ = false;
  db_.endTimed();
}

// After a reset, the next run starts the clock afresh.
void Statement::reset() {
  stopTiming();
  if (!stmt_) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  done_ = false;
}

int Statement::columnCount() const { return stmt_ ? sqlite3_column_count(stmt_) : 0; }

QString Statement::columnName(int i) const { return QString::fromUtf8(sqlite3_column_name(stmt_, i)); }

QString Statement::text(int i) const {
  const unsigned char* t = sqlite3_column_text(stmt_, i);
  if (!t) return QString();
  // The byte count is read after the text, in the order SQLite requires, and it keeps any embedded
  // NUL.
  return QString::fromUtf8(reinterpret_cast<const char*>(t), sqlite3_column_bytes(stmt_, i));
}

QByteArrayView Statement::utf8(int i) const {
  const unsigned char* t = sqlite3_column_text(stmt_, i);
  if (!t) return QByteArrayView();
  return QByteArrayView(reinterpret_cast<const char*>(t), sqlite3_column_bytes(stmt_, i));
}

bool Statement::isNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }

// IMMEDIATE takes the write lock at once, waiting out the busy timeout. If it fails, active() is
// false, commit returns false and the destructor does nothing.
Transaction::Transaction(Database& db) : db_(db) { active_ = db_.execScript(QStringLiteral("BEGIN IMMEDIATE")); }

Transaction::~Transaction() {
  if (active_) db_.execScript(QStringLiteral("ROLLBACK"));
}

bool Transaction::commit() {
  if (!active_) return false;
  // Cleared first so that after a failed COMMIT and its ROLLBACK the destructor does not roll back
  // again.
  active_ = false;
  if (db_.execScript(QStringLiteral("COMMIT"))) return true;
  db_.execScript(QStringLiteral("ROLLBACK"));
  return false;
}

Recordset Recordset::Open(const QString& conn, const QString& sql, const SqlParams& params) {
  QString err;
  std::shared_ptr<Database> db = Database::Shared(conn, &err);
  // A Recordset with ok() false and no rows, carrying Shared's message.
  if (!db) {
    Recordset rs;
    rs.error_ = err;
    return rs;
  }
  const long long before = sqlite3_total_changes64(db->handle());
  Recordset rs = Query(*db, sql, params);
  AfterUse(DbPathFromConnString(conn), *db, before);
  return rs;
}

// Every value is read into memory as text. If a step fails partway, the rows already read are
// dropped.
Recordset Recordset::Query(Database& db, const QString& sql, const SqlParams& params) {
  Recordset rs;
  Statement st(db, sql, true);
  if (!st.ok() || !st.bind(params)) {
    rs.error_ = st.error();
    return rs;
  }
  const int n = st.columnCount();
  for (int i = 0; i < n; ++i) rs.columns_ << st.columnName(i);
  while (st.next()) {
    QStringList row;
    row.reserve(n);
    for (int i = 0; i < n; ++i) row << st.text(i);
    rs.rows_.push_back(row);
  }
  if (!st.done()) {
    rs.error_ = st.error();
    rs.rows_.clear();
    return rs;
  }
  rs.ok_ = true;
  return rs;
}

QString Recordset::Field(const QString& name) const {
  if (EOF_()) return QString();
  for (int i = 0; i < columns_.size(); ++i)
    if (columns_.at(i).compare(name, Qt::CaseInsensitive) == 0) return rows_.at(pos_).at(i);
  return QString();
}

QString Recordset::Field(int index) const {
  if (EOF_() || index < 0 || index >= columns_.size()) return QString();
  return rows_.at(pos_).at(index);
}

// The count is read right after exec, so it covers this statement only; any failure, including a
// missing database, gives -1.
int ExecuteSql(const QString& conn, const QString& sql, const SqlParams& params, QString* error) {
  std::shared_ptr<Database> db = Database::Shared(conn, error);
  if (!db) return -1;
  const long long before = sqlite3_total_changes64(db->handle());
  const bool ok = db->exec(sql, params, error);
  const int changed = db->changes();
  AfterUse(DbPathFromConnString(conn), *db, before);
  return ok ? changed : -1;
}

QString NoCaseKey(const QString& text) {
  QString key = text;
  for (QChar& c : key)
    if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
  return key;
}
