#pragma once
// A small installed course for the sync tests: plan file, course database
// with a unit tree and an empty user database, as an installed course has
// them.
#include <QList>
#include <QString>

class frmMain;

namespace syncfixture {

struct UnitRow {
  QString id, parent, text, isexercise, visited;
};

// Units: root R0001, unit U0, exercises U1, U2, U3, U10 under it.
QList<UnitRow> DefaultUnits();

// Creates "<work>/Lexorin/<id>.ies" and "<work>/Lexorin/<id>/" with
// Lexorin.mdb and userData.mdb.
void MakeCourse(const QString& work, const QString& id, const QString& name,
                const QList<UnitRow>& units = DefaultUnits());

// Rows of a query on a database file, each row's columns joined by "|".
QStringList Rows(const QString& dbPath, const QString& sql);
// Runs a statement on a database file.
bool Exec(const QString& dbPath, const QString& sql, const QVariantList& params = {});

// Starts the main window the way the program does: it loads lastCourse,
// here course; waits past the closing notice that follows a sync.
frmMain* StartMainOn(const QString& course);
// Unloads the main window when it is loaded.
void CloseMain();

}  // namespace syncfixture
