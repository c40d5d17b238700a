#pragma once
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

struct sqlite3;
struct sqlite3_stmt;

// SQLite access in the style the program uses: one recordset per
// statement, rows walked in order, columns read by name. Every value
// reaches SQL as a bound parameter ("?"), never as text pasted into the
// statement.
//
// Recordset::Open and ExecuteSql name their database by connection string
// but do not open a connection each: every thread keeps one connection per
// database file (Database::Shared), with its prepared statements, and opens
// it again once the file at that path is another one (replaced by an
// install, a rebuild, or set aside) or was changed by anyone else.
//
// Dates are stored as text "YYYY-MM-DD HH:MM:SS" (see SqlDate).
//
// A connection may carry a time limit: a statement that runs longer, from
// its first step to its end, is stopped (it fails as any failed statement
// does). Files that come from outside (a course) get one, so a database
// built to run for ever cannot freeze the program.

using SqlParams = QVariantList;

// The file path named in a connection string ("Data Source=" or "DBQ=");
// a string without either key is taken as a path.
QString DbPathFromConnString(const QString& conn);

// The agreed text form of a date in SQL: "YYYY-MM-DD HH:MM:SS". A date
// without a time is written at 00:00:00.
QString SqlDate(const QDateTime& dt);
QString SqlDate(const QDate& d);
// The agreed form of a date written as text the way the program and the
// server write dates ("2013/5/3", "2013/5/3 8:05:09", "2013-05-03 08:05:09",
// "#...#" around any of them). Empty when the text is not a date.
QString ToSqlDate(const QString& text);

class Database {
 public:
  // Opens an existing database for reading and writing. A missing file is
  // an error: it is never created here.
  static std::unique_ptr<Database> Open(const QString& connOrPath, QString* error = nullptr);
  // Opens an existing database for reading only (nothing in it changes,
  // a journal left beside it is not rolled back).
  static std::unique_ptr<Database> OpenReadOnly(const QString& connOrPath, QString* error = nullptr);
  // Creates (or opens) a database file; for build tools and tests.
  static std::unique_ptr<Database> Create(const QString& path, QString* error = nullptr);
  // This thread's kept connection to the existing database named by
  // connOrPath, opened on first use and opened again when the file at the
  // path is no longer the one it was opened on (another inode or device)
  // or was changed since this thread last used it (size or modification
  // time). A missing file is an error, as for Open; the kept connection is
  // then dropped. Never hold one across a transaction of another connection.
  static std::shared_ptr<Database> Shared(const QString& connOrPath, QString* error = nullptr);
  // Drops the kept connections of every thread (each thread lets go of its
  // own at its next use). For the code that deletes or replaces database
  // files; the file check above catches the rest.
  static void ReleaseShared();
  // Every connection opened from now on (Open, OpenReadOnly, Shared) on the
  // file named by connOrPath gets the time limit ms (0: none); kept
  // connections to it are opened again.
  static void LimitQueries(const QString& connOrPath, int ms);
  // How many statements on the file named by connOrPath were stopped by
  // their time limit since the program started.
  static int StoppedQueries(const QString& connOrPath);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* handle() const { return db_; }
  QString lastError() const;
  // Runs one statement with bound parameters; false on error.
  bool exec(const QString& sql, const SqlParams& params = {}, QString* error = nullptr);
  // Runs a script of statements without parameters (schemas).
  bool execScript(const QString& sql, QString* error = nullptr);
  long long lastInsertRowId() const;
  int changes() const;
  // This connection's time limit per statement in ms (0: none).
  void setTimeLimit(int ms);
  int timeLimit() const { return limitMs_; }
  // True once a statement of this connection was stopped by its limit.
  bool stoppedByLimit() const { return stopped_.load() > 0; }

 private:
  friend class Statement;
  Database(sqlite3* db, const QString& path);
  static std::unique_ptr<Database> OpenWith(const QString& connOrPath, int flags, QString* error);
  static int OnProgress(void* self);
  // A statement begins or ends its run (the first of several at once
  // starts the clock).
  void beginTimed();
  void endTimed();
  // A prepared statement for sql from this connection's cache, reset and
  // unbound; nullptr when it is in use already (the caller prepares its
  // own) or the cache is full.
  sqlite3_stmt* takeCached(const QString& sql);
  void giveBack(sqlite3_stmt* stmt);
  struct Cached {
    sqlite3_stmt* stmt = nullptr;
    bool inUse = false;
  };
  sqlite3* db_ = nullptr;
  QString path_;
  int limitMs_ = 0;
  std::atomic<int> running_{0};
  std::atomic<long long> deadlineNs_{0};
  std::atomic<int> stopped_{0};
  std::atomic<bool> tripped_{false};
  // A connection may be shared by threads (SQLite serialises the calls),
  // so the cache has a lock of its own.
  std::mutex cacheLock_;
  QHash<QString, Cached> cache_;
};

// A prepared statement that finalises itself, or, when made with cached,
// one kept by the connection for the next use of the same text.
class Statement {
 public:
  Statement(Database& db, const QString& sql, bool cached = false);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  bool ok() const { return stmt_ != nullptr; }
  QString error() const { return error_; }
  // Binds params in order to the "?" placeholders.
  bool bind(const SqlParams& params);
  // Steps once: true when a row is available.
  bool next();
  // Makes the statement ready to run again with new bindings.
  void reset();
  // True after the statement ran to the end without error.
  bool done() const { return done_; }
  int columnCount() const;
  QString columnName(int i) const;
  // Column as text; NULL reads as empty.
  QString text(int i) const;
  // The same column as its UTF-8 bytes, without a copy: valid only until
  // the next step, reset or read of another form of this column. For
  // loops over many rows that need no QString of each.
  QByteArrayView utf8(int i) const;
  bool isNull(int i) const;

 private:
  Database& db_;
  sqlite3_stmt* stmt_ = nullptr;
  QString error_;
  bool done_ = false;
  bool cached_ = false;
  bool timed_ = false;  // counted as running on the connection
  void stopTiming();
};

// Begins a transaction; rolls it back in the destructor unless committed.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  bool active() const { return active_; }
  bool commit();

 private:
  Database& db_;
  bool active_ = false;
};

// The rows of one query, read whole, walked with EOF / MoveNext.
class Recordset {
 public:
  // Opens the database named by conn, runs sql with params and reads all
  // rows. ok() is false when the database or the statement failed.
  static Recordset Open(const QString& conn, const QString& sql, const SqlParams& params = {});
  static Recordset Query(Database& db, const QString& sql, const SqlParams& params = {});

  bool ok() const { return ok_; }
  QString error() const { return error_; }
  bool EOF_() const { return pos_ >= rows_.size(); }
  void MoveNext() { ++pos_; }
  void MoveFirst() { pos_ = 0; }
  int RecordCount() const { return static_cast<int>(rows_.size()); }
  // Field of the current row by column name (case-insensitive); NULL and
  // unknown columns read as empty.
  QString Field(const QString& name) const;
  QString Field(int index) const;
  QStringList columns() const { return columns_; }

 private:
  bool ok_ = false;
  QString error_;
  QStringList columns_;
  QVector<QStringList> rows_;
  qsizetype pos_ = 0;
};

// The key under which SQLite's NOCASE collation finds text equal: ASCII
// letters folded to lower case, every other character as it is.
QString NoCaseKey(const QString& text);

// Runs one data-changing statement on the database named by conn.
// Returns the number of changed rows, or -1 on error.
int ExecuteSql(const QString& conn, const QString& sql, const SqlParams& params = {}, QString* error = nullptr);
