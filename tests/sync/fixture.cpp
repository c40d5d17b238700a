/*
 * Lays out a course on disk as an installed course has it, then opens or closes the main window on
 * it. MakeCourse writes the plan file, the course database with its unit tree and an empty user
 * database. StartMainOn names the course as lastCourse before getting the window, so the course it
 * names should be made first.
 */
#include "tests/sync/fixture.h"
#include "tests/support/testenv.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "mainwindow/frmMain.h"
#include "platform/pump.h"

#include "platform/db.h"
#include "platform/files.h"

#include <QDir>

namespace syncfixture {

QList<UnitRow> DefaultUnits() {
  // As text, U10 sorts between U1 and U2, unlike its number.
  return {{"R0001", "", "Demo course", "0", "1"},
          {"U0", "R0001", "Unit one", "0", "1"},
          {"U1", "U0", "Exercise 1", "1", "1"},
          {"U2", "U0", "Exercise 2", "1", "1"},
          {"U3", "U0", "Exercise 3", "1", "1"},
          {"U10", "U0", "Exercise 10", "1", "1"}};
}

void MakeCourse(const QString& work, const QString& id, const QString& name, const QList<UnitRow>& units) {
  const QString folder = work + "/Lexorin/" + id;
  QDir().mkpath(folder);
  WriteTextLines(work + "/Lexorin/" + id + ".ies", {id, name, "NONE", "0", "2000/1/1", "2000/1/1"});
  {
    // The inner block ends db's lifetime before userData.mdb is created.
    auto db = Database::Create(folder + "/Lexorin.mdb");
    db->execScript(
        "CREATE TABLE unittree (UNITID TEXT COLLATE NOCASE PRIMARY KEY, PARENT TEXT COLLATE NOCASE,"
        " TEXT TEXT COLLATE NOCASE, isexercise TEXT COLLATE NOCASE, teachnotes TEXT COLLATE NOCASE,"
        " VISITED TEXT COLLATE NOCASE);");
    // teachnotes is always empty; the other five columns come from the row in order.
    for (const UnitRow& u : units)
      db->exec("INSERT INTO unittree VALUES (?, ?, ?, ?, '', ?)", {u.id, u.parent, u.text, u.isexercise, u.visited});
  }
  auto user = Database::Create(folder + "/userData.mdb");
  user->execScript(
      "CREATE TABLE UserSntn (id TEXT COLLATE NOCASE, qcode TEXT COLLATE NOCASE, Sentence TEXT COLLATE NOCASE,"
      " date TEXT COLLATE NOCASE);"
      "CREATE TABLE errsentence (id TEXT COLLATE NOCASE, sentence TEXT COLLATE NOCASE, errcode TEXT COLLATE NOCASE,"
      " date TEXT COLLATE NOCASE, fromserver TEXT COLLATE NOCASE);"
      "CREATE TABLE mistakes (Errcode TEXT COLLATE NOCASE, times INTEGER);");
}

QStringList Rows(const QString& dbPath, const QString& sql) { return testenv::QueryRows(dbPath, sql); }

bool Exec(const QString& dbPath, const QString& sql, const QVariantList& params) {
  // Only a negative result counts as failure; a statement touching zero rows still returns true.
  return ExecuteSql(dbPath, sql, params) >= 0;
}

frmMain* StartMainOn(const QString& course) {
  SetFileValue(gsSetupSetFile, "W", "lastCourse", course);
  gbMainLoaded = false;
  gbLoading = false;
  frmMain* f = frmMainInstance::Get();
  PumpFor(1500);  // the closing notice comes a second after a sync
  return f;
}

void CloseMain() {
  if (frmMainInstance::IsLoaded()) frmMainInstance::Unload();
  // DoEvents lets the events queued by the unload run before the next test starts.
  DoEvents();
}

}  // namespace syncfixture
