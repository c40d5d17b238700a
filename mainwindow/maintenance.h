#pragma once
// The work behind the maintenance commands, without windows: clearing a
// kind of the learner's records, restarting the plan today, and rebuilding
// the grammar engine's files from the program's package.
#include <QDate>
#include <QString>

enum class CleanKind { Errors, Sentences, Progress };

// The server's name for the kind ("error", "sentence", "progress").
QString CleanTypeName(CleanKind kind);
// Deletes the kind's local records: error counters and error sentences
// (user database), the learner's sentences (user database), or every
// unit's state back to "1" (course database). False when a statement failed.
bool CleanLocalRecords(CleanKind kind, const QString& connUser, const QString& connCourse, QString* error = nullptr);
// False only when the reset reply begins "ERR" (the server refused, or
// it was not reached); any other reply counts as the server's copy cleared.
bool ServerResetDone(const QString& reply);
// The run-time plan restarted on today: start today 00:00:00, end
// giScheduleDays later at 23:59:59; type and days stay.
void RestartPlanOn(const QDate& today);

// Deletes engineFolder and extracts package into it again; then writes the
// engine's settings file afresh. True only when the engine's files exist
// afterwards.
bool RebuildEngineFiles(const QString& package, const QString& engineFolder, int timeoutMs);
