// Fuzz target for the upload rows an earlier version queued in a course's
// userData.mdb, which a course load moves into the queue database: a
// table with any of its columns missing and rows of any values and types
// (text that is no UTF-8, numbers, blobs, NULL). The move takes every row
// or none, and each moved row makes a request.
//
// Input: the first byte's bits drop columns; then one row a line, values
// split by "|": "~" NULL, "#n" an integer, "%..." a blob, else text.
#include "foundation/globals.h"
#include "foundation/uploadqueue.h"
#include "platform/db.h"
#include "tools/gizfuzz/fuzzinput.h"

#include <sqlite3.h>

namespace {

const char* const kColumns[] = {"pno", "pass", "courseId", "qcode", "flag", "errcode", "s", "queued"};
constexpr int kMaxRows = 64;

void Bind(sqlite3_stmt* st, int idx, const QByteArray& v) {
  if (v == "~") sqlite3_bind_null(st, idx);
  else if (v.startsWith('#')) sqlite3_bind_int64(st, idx, v.mid(1).toLongLong());
  else if (v.startsWith('%')) sqlite3_bind_blob(st, idx, v.constData() + 1, int(v.size() - 1), SQLITE_TRANSIENT);
  else sqlite3_bind_text(st, idx, v.constData(), int(v.size()), SQLITE_TRANSIENT);
}

int Count(const QString& db, const QString& sql) {
  Recordset rs = Recordset::Open(db, sql);
  return rs.ok() && !rs.EOF_() ? rs.Field(0).toInt() : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  gsTmpPath = fuzzinput::WorkFolder() + QStringLiteral("/queue");
  QDir().mkpath(gsTmpPath);
  const QString user = gsTmpPath + QStringLiteral("/userData.mdb");
  Database::ReleaseShared();
  for (const QString& f : {user, uploadqueue::QueuePath()})
    for (const char* tail : {"", "-journal"}) QFile::remove(f + QLatin1String(tail));

  QStringList columns;
  for (int i = 0; i < 8; ++i)
    if (!(data[0] & (1 << i))) columns << QString::fromLatin1(kColumns[i]);
  int rows = 0;
  {
    std::unique_ptr<Database> db = Database::Create(user);
    if (!db) __builtin_trap();
    QString schema = QStringLiteral("create table uploadqueue (seq integer primary key autoincrement");
    for (const QString& c : columns) schema += QStringLiteral(", ") + c + QStringLiteral(" text");
    if (!db->execScript(schema + u')')) __builtin_trap();
    const QString insert = columns.isEmpty() ? QStringLiteral("insert into uploadqueue default values")
                                             : QStringLiteral("insert into uploadqueue (%1) values (%2)")
                                                   .arg(columns.join(u','), QStringList(columns.size(), "?").join(u','));
    const QByteArray sql = insert.toUtf8();
    for (const QByteArray& line : fuzzinput::Bytes(data + 1, size - 1).split('\n')) {
      if (rows == kMaxRows) break;
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(db->handle(), sql.constData(), -1, &st, nullptr) != SQLITE_OK) __builtin_trap();
      const QList<QByteArray> values = line.split('|');
      for (int i = 0; i < columns.size(); ++i) Bind(st, i + 1, values.value(i, "~"));
      if (sqlite3_step(st) == SQLITE_DONE) ++rows;
      sqlite3_finalize(st);
    }
  }

  const bool moved = uploadqueue::MigrateCourseQueue(user);
  const int left = Count(user, QStringLiteral("select count(*) from sqlite_master where name = 'uploadqueue'"));
  if (moved && (left != 0 || uploadqueue::PendingCount() != rows)) __builtin_trap();
  if (!moved && (left != 1 || Count(user, QStringLiteral("select count(*) from uploadqueue")) != rows ||
                 uploadqueue::PendingCount() != 0))
    __builtin_trap();
  // Every column the queue needs was there: nothing stops the move.
  if (!moved && columns.size() == 8) __builtin_trap();
  for (const uploadqueue::Upload& u : uploadqueue::Pending())
    uploadqueue::UploadRequest(QStringLiteral("http://127.0.0.1:9/"), u);
  return 0;
}
