// Records synchronisation pages of the stand-in service.
//
// Tables (service database), one row per record of an account (pno) in a
// course, filled by StoreAttempt (service/records.h) when an attempt is
// uploaded, and read back by "p_all_sync_client.asp":
//   sync_sentences (rid INTEGER PRIMARY KEY, pno, courseid, id, qcode,
//                   sentence, date)      accepted sentences
//   sync_errors    (rid INTEGER PRIMARY KEY, pno, courseid, id, sentence,
//                   errcode, date)       sentences with errors
// id is the record number (the row id as text); date is "YYYY-MM-DD
// HH:MM:SS". Unit progress lives in the course pages' progress table
// (SetUnitProgress / ProgressList), which the progress list page serves.
//
// "p_all_sync_client.asp" fields: key, softcode, tp ("ok" or "err"),
// courseId, pno, and for tp "ok" frompno. Reply: records joined by "<@>",
// fields by "#": tp "ok" id#qcode#sentence#date, tp "err"
// errcode#id#sentence#date, the date as "2013/5/3 10:11:12". A non-empty
// frompno (another account) first merges that account's records and
// progress of the course into pno.
#include "service/records.h"

#include <QStringList>

namespace service {

namespace {

constexpr const char* kKey = "quillmarigold";
const QString kRecordSep = QStringLiteral("<@>");

void EnsureTables(Service& s) {
  std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
  s.db().execScript(QStringLiteral(
      "CREATE TABLE IF NOT EXISTS sync_sentences (rid INTEGER PRIMARY KEY, pno TEXT COLLATE NOCASE,"
      " courseid TEXT COLLATE NOCASE, id TEXT, qcode TEXT COLLATE NOCASE, sentence TEXT, date TEXT);"
      "CREATE INDEX IF NOT EXISTS sync_sentences_acc ON sync_sentences (pno, courseid);"
      "CREATE TABLE IF NOT EXISTS sync_errors (rid INTEGER PRIMARY KEY, pno TEXT COLLATE NOCASE,"
      " courseid TEXT COLLATE NOCASE, id TEXT, sentence TEXT, errcode TEXT, date TEXT);"
      "CREATE INDEX IF NOT EXISTS sync_errors_acc ON sync_errors (pno, courseid);"));
}

QString ReplyDate(const QString& sqlDate) {
  const QDateTime dt = QDateTime::fromString(sqlDate, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  return dt.isValid() ? dt.toString(QStringLiteral("yyyy/M/d H:mm:ss")) : sqlDate;
}

void InsertSentence(Service& s, const QString& pno, const QString& courseId, const QString& qcode,
                    const QString& sentence, const QString& date) {
  std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
  const bool known = !Recordset::Query(s.db(),
                                       QStringLiteral("SELECT 1 FROM sync_sentences WHERE pno = ? AND courseid = ?"
                                                      " AND qcode = ? AND sentence = ?"),
                                       {pno, courseId, qcode, sentence})
                          .EOF_();
  if (known) return;
  s.db().exec(QStringLiteral("INSERT INTO sync_sentences (pno, courseid, qcode, sentence, date) VALUES (?, ?, ?, ?, ?)"),
              {pno, courseId, qcode, sentence, date});
  s.db().exec(QStringLiteral("UPDATE sync_sentences SET id = CAST(rid AS TEXT) WHERE rid = ?"),
              {s.db().lastInsertRowId()});
}

void InsertError(Service& s, const QString& pno, const QString& courseId, const QString& errcode,
                 const QString& sentence, const QString& date) {
  std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
  s.db().exec(QStringLiteral("INSERT INTO sync_errors (pno, courseid, sentence, errcode, date) VALUES (?, ?, ?, ?, ?)"),
              {pno, courseId, sentence, errcode, date});
  s.db().exec(QStringLiteral("UPDATE sync_errors SET id = CAST(rid AS TEXT) WHERE rid = ?"),
              {s.db().lastInsertRowId()});
}

// Copies the records and progress of account from into account to.
void MergeAccount(Service& s, const QString& from, const QString& to, const QString& courseId) {
  std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
  Recordset ok = Recordset::Query(
      s.db(), QStringLiteral("SELECT qcode, sentence, date FROM sync_sentences WHERE pno = ? AND courseid = ? ORDER BY rid"),
      {from, courseId});
  for (; !ok.EOF_(); ok.MoveNext()) InsertSentence(s, to, courseId, ok.Field(0), ok.Field(1), ok.Field(2));
  s.db().exec(QStringLiteral("INSERT INTO sync_errors (pno, courseid, sentence, errcode, date)"
                             " SELECT ?, courseid, sentence, errcode, date FROM sync_errors"
                             " WHERE pno = ? AND courseid = ? ORDER BY rid"),
              {to, from, courseId});
  s.db().exec(QStringLiteral("UPDATE sync_errors SET id = CAST(rid AS TEXT) WHERE id IS NULL"));
  // A unit keeps the further of the two states ("3" done beats "2").
  QMap<QString, QString> mine;
  for (const QString& item : ProgressList(s, to, courseId).split(',', Qt::SkipEmptyParts))
    mine.insert(item.section(':', 0, -2), item.section(':', -1));
  for (const QString& item : ProgressList(s, from, courseId).split(',', Qt::SkipEmptyParts)) {
    const QString unit = item.section(':', 0, -2);
    const QString state = item.section(':', -1);
    if (state > mine.value(unit)) SetUnitProgress(s, to, courseId, unit, state);
  }
}

QString RecordsReply(Service& s, const QString& tp, const QString& pno, const QString& courseId) {
  std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
  QStringList records;
  if (tp == QLatin1String("ok")) {
    Recordset rs = Recordset::Query(
        s.db(),
        QStringLiteral("SELECT id, qcode, sentence, date FROM sync_sentences WHERE pno = ? AND courseid = ? ORDER BY rid"),
        {pno, courseId});
    for (; !rs.EOF_(); rs.MoveNext())
      records << rs.Field(0) + "#" + rs.Field(1) + "#" + rs.Field(2) + "#" + ReplyDate(rs.Field(3));
  } else {
    Recordset rs = Recordset::Query(
        s.db(),
        QStringLiteral("SELECT errcode, id, sentence, date FROM sync_errors WHERE pno = ? AND courseid = ? ORDER BY rid"),
        {pno, courseId});
    for (; !rs.EOF_(); rs.MoveNext())
      records << rs.Field(0) + "#" + rs.Field(1) + "#" + rs.Field(2) + "#" + ReplyDate(rs.Field(3));
  }
  return records.join(kRecordSep);
}

}  // namespace

void StoreAttempt(Service& s, const QString& pno, const QString& courseId, const QString& qcode,
                  const QString& state, const QString& errcode, const QString& sentence, const QDateTime& when) {
  EnsureTables(s);
  const QString date = SqlDate(when.isValid() ? when : QDateTime::currentDateTime());
  const QString code = errcode.trimmed();
  if (code.isEmpty() || code == QLatin1String("0"))
    InsertSentence(s, pno, courseId, qcode, sentence, date);
  else
    InsertError(s, pno, courseId, code, sentence, date);
  if (state == QLatin1String("1") || state == QLatin1String("2") || state == QLatin1String("3"))
    SetUnitProgress(s, pno, courseId, qcode, state);
}

int SentenceRecordCount(Service& s, const QString& pno, const QString& courseId) {
  std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
  Recordset rs = Recordset::Query(s.db(), QStringLiteral("SELECT count(*) FROM sync_sentences WHERE pno = ? AND courseid = ?"),
                                  {pno, courseId});
  return rs.EOF_() ? 0 : rs.Field(0).toInt();
}

int ErrorRecordCount(Service& s, const QString& pno, const QString& courseId) {
  std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
  Recordset rs = Recordset::Query(s.db(), QStringLiteral("SELECT count(*) FROM sync_errors WHERE pno = ? AND courseid = ?"),
                                  {pno, courseId});
  return rs.EOF_() ? 0 : rs.Field(0).toInt();
}

void RegisterSyncPages(Service& s) {
  EnsureTables(s);

  s.addPage(QStringLiteral("p_all_sync_client.asp"), [&s](const Request& r) {
    if (r.value(QStringLiteral("key")) != QLatin1String(kKey)) return Reply::Text(QStringLiteral("ERR_KEY"));
    const QString tp = r.value(QStringLiteral("tp"));
    const QString pno = r.value(QStringLiteral("pno"));
    const QString course = r.value(QStringLiteral("courseId"));
    if (tp != QLatin1String("ok") && tp != QLatin1String("err")) return Reply::Text(QStringLiteral("ERR_TYPE"));
    if (pno.isEmpty() || course.isEmpty()) return Reply::Text(QStringLiteral("ERR_PARAM"));
    const QString from = r.value(QStringLiteral("frompno"));
    if (tp == QLatin1String("ok") && !from.isEmpty() && from.compare(pno, Qt::CaseInsensitive) != 0)
      MergeAccount(s, from, pno, course);
    return Reply::Text(RecordsReply(s, tp, pno, course));
  });

  // Clearing records on the server (the clean commands) reaches these
  // tables too.
  OnRecordsReset(s, [&s](const QString& tp, const QString& pno, const QString& courseId) {
    std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
    if (tp == QLatin1String("error"))
      s.db().exec(QStringLiteral("DELETE FROM sync_errors WHERE pno = ? AND courseid = ?"), {pno, courseId});
    else if (tp == QLatin1String("sentence"))
      s.db().exec(QStringLiteral("DELETE FROM sync_sentences WHERE pno = ? AND courseid = ?"), {pno, courseId});
  });
}

}  // namespace service
