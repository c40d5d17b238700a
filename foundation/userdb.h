#pragma once
// The course's user database (userData.mdb): its tables, the damage check
// and the replacement of a damaged file. The learner's records are on the
// server as well, so a fresh file loses nothing once a sync has run; the
// damaged one is kept aside, never deleted.
#include <QString>
#include <QStringList>

// The notice that the damaged file was put aside and a fresh one made.
inline const QString kUserDatabaseReplaced = QStringLiteral("1005");

// The tables a new course's user database has; rows are inserted by
// position, so the column order matters.
extern const char* const kUserDatabaseSchema;

// Creates path afresh with kUserDatabaseSchema (an existing file is
// overwritten only by the caller's choice: it must not exist).
bool CreateUserDatabase(const QString& path, QString* error = nullptr);

// SQLite's quick check of the database file at path: false only when the
// file is damaged (the check complains, or SQLite calls it corrupt or no
// database). A missing file, a locked one and one with a journal left by a
// kill (rolled back here, as any open does) are not. *detail gets the
// first complaint.
bool DatabaseIntact(const QString& path, QString* detail = nullptr);

// Why the file at path cannot serve as one of the program's databases: not
// a regular file (a folder, a link, a device), larger than maxBytes (when
// above 0), or failing the quick check. Empty when it can, when it is
// missing, and when it is only locked. Nothing but a regular file is
// opened.
QString DatabaseFileProblem(const QString& path, qint64 maxBytes = 0);
// The column names of table in the database at path, in order; empty when
// there is no such table or the file cannot be read.
QStringList TableColumns(const QString& path, const QString& table);
// As DatabaseFileProblem, and besides: a missing file, and a file without
// the tables the program writes, each with as many columns as its rows are
// inserted with (an empty file has none).
QString UserDatabaseProblem(const QString& path);

// Renames whatever stands at path (a file, a folder, a link: never
// followed) to "<path>.damaged-YYYYMMDD-HHMMSS" ("-2", "-3"... added when
// that name is taken), and its SQLite companions (-journal, -wal, -shm) to
// the new name with their suffix, so that none is played into a fresh
// file. Never copies, never deletes. The new name; empty when path could
// not be renamed (*error).
QString SetDamagedFileAside(const QString& path, QString* error = nullptr);

// When the user database named by connUser has a problem
// (UserDatabaseProblem): the uploads an earlier version queued in it move
// to the upload queue as far as they can be read, the file is set aside
// (SetDamagedFileAside), a fresh one is created, and the course is marked
// for a sync (below), which brings the records back. A missing one is made
// afresh and marked alike, when its course folder is there. True when it
// was replaced or made; *keptAs gets the new name of the damaged file
// (empty for a missing one). False when the file can serve, when its
// course folder is gone, or when it could not be replaced (*error).
bool ReplaceDamagedUserDatabase(const QString& connUser, const QString& courseId, QString* keptAs = nullptr,
                                QString* error = nullptr);

// The mark that makes the next course load sync even when the progress
// agrees: a replaced user database gets its records back from the server.
// Kept in setup.set until a sync has run.
bool UserRecordsNeedSync(const QString& courseId);
void SetUserRecordsNeedSync(const QString& courseId, bool on);
