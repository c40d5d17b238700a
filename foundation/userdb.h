#pragma once
// The course's user database (userData.mdb): its tables, the damage check
// and the replacement of a damaged file. The learner's records are on the
// server as well, so a fresh file loses nothing once a sync has run; the
// damaged one is kept aside, never deleted.
#include <QString>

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

// When the user database named by connUser fails the quick check: the
// uploads an earlier version queued in it move to the queue database as
// far as they can be read, the file (with its journal) is renamed to
// "userData.mdb.damaged-YYYYMMDD-HHMMSS", a fresh empty one is created,
// and the course is marked for a sync (below). True when it
// was replaced; *keptAs gets the new name of the damaged file. False when
// the file is intact, missing, or could not be replaced (*error).
bool ReplaceDamagedUserDatabase(const QString& connUser, const QString& courseId, QString* keptAs = nullptr,
                                QString* error = nullptr);

// The mark that makes the next course load sync even when the progress
// agrees: a replaced user database gets its records back from the server.
// Kept in setup.set until a sync has run.
bool UserRecordsNeedSync(const QString& courseId);
void SetUserRecordsNeedSync(const QString& courseId, bool on);
