#pragma once
// Records synchronisation: the server's sentence records, error records
// and progress list of the open course replace the local ones.
//
// The exchange never loses a learner's records: all three replies are
// fetched and checked before anything local changes, and the local
// change happens in one transaction spanning the user database and the
// course database, so it happens whole or not at all.
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

// One record of a reply: "<f0>#<f1>#<sentence>#<date>". The first two
// fields come from the front and the date from the back, so a "#" inside
// the sentence stays in the sentence.
struct SyncRecord {
  QString field0;    // "ok": not used; "err": error code
  QString field1;    // "ok": question code; "err": not used
  QString sentence;  // with every "'" turned into "’"
  QString date;      // SQL date text "YYYY-MM-DD HH:MM:SS"
};

// A record reply: records separated by "<@>", ended by the first empty
// (or blank) one. A record with fewer than four fields is skipped. nullopt
// for an "ERR..." reply, a record whose date is not a date, and a
// non-empty reply in which no record can be read (an error page instead
// of records); an empty reply is an empty list.
std::optional<QList<SyncRecord>> ParseSyncRecords(const QString& reply, QString* error = nullptr);

// A progress reply "<id>:<state>,..." ended by the first empty item. Items
// with a state other than "1", "2" or "3", and pieces that are no
// "<id>:<state>" at all, are skipped (the unit stays "1"). nullopt for an
// "ERR..." reply and for a non-empty reply without a single item.
std::optional<QList<QPair<QString, QChar>>> ParseSyncProgress(const QString& reply, QString* error = nullptr);

// The server's date text ("2013/5/3 10:11:12", "2013-05-03", ...) as SQL
// date text; empty when it is not a date.
QString SyncDateToSql(const QString& text);

struct SyncData {
  QList<SyncRecord> sentences;
  QList<SyncRecord> errors;
  QList<QPair<QString, QChar>> progress;
};

// Sends the three requests for gsCourseId and gsPno (sentence records
// with frompno = gsFromPno, error records, progress list) and checks every
// reply. nullopt with *error set when any request failed or any reply is
// malformed.
std::optional<SyncData> FetchSyncData(QString* error = nullptr);

// Replaces the local records and unit states by data in one transaction:
// every record of UserSntn and errsentence deleted, the received ones
// inserted with fresh ids (errors flagged "Y"), every unit set to "1" and
// the listed ones to their state. With rebuildMistakes (a fresh user
// database being refilled) the error counters are counted anew from the
// error records as well. False (and nothing changed) on any failure.
bool ApplySyncData(const QString& connUser, const QString& connCourse, const SyncData& data,
                   QString* error = nullptr, bool rebuildMistakes = false);

// The reload that follows a sync must not sync again: a server list the
// local tree cannot agree with would otherwise sync and reload for ever.
// The sync marks its reload; the next course load takes the mark and
// goes straight to the tree.
void MarkReloadAfterSync();
bool TakeReloadAfterSyncMark();
// True while a sync runs (a second one is refused).
bool SyncRunning();
void SetSyncRunning(bool on);
