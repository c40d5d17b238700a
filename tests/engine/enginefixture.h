/*
 * Builds a throw-away course for the engine tests. The constructor sets the program's course,
 * learner and current-exercise globals. It then creates, under the work root, a course database
 * holding one unit of three exercises and an empty user database, and calls SetConnStrings last.
 * The helpers read and write those two databases through gsConnCourse and gsConnUser, so they work
 * only after construction.
 */
#pragma once
// A course with one unit of three exercises and an empty user database,
// with the program's globals pointing at them.
#include "foundation/dbconn.h"
#include "foundation/globals.h"
#include "platform/db.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QStringList>

namespace enginefixture {

// VISITED starts at 3, 1 and 2 for Q0001 to Q0003. Once Q0002 is accepted, only Q0003 keeps the
// unit from being done. COLLATE NOCASE lets UNITID lookups ignore case.
inline const char* kCourseSchema =
    "CREATE TABLE unittree (UNITID TEXT COLLATE NOCASE, PARENT TEXT COLLATE NOCASE, TEXT TEXT, "
    "  isexercise TEXT, teachnotes TEXT, VISITED TEXT);"
    "INSERT INTO unittree VALUES ('ROOT', '', 'Demo', '0', '', '1');"
    "INSERT INTO unittree VALUES ('U01', 'ROOT', 'Unit 1', '0', 'u01', '1');"
    "INSERT INTO unittree VALUES ('Q0001', 'U01', 'Exercise 1', '1', '', '3');"
    "INSERT INTO unittree VALUES ('Q0002', 'U01', 'Exercise 2', '1', '', '1');"
    "INSERT INTO unittree VALUES ('Q0003', 'U01', 'Exercise 3', '1', '', '2');";
inline const char* kUserSchema =
    "CREATE TABLE UserSntn (id TEXT, qcode TEXT COLLATE NOCASE, Sentence TEXT COLLATE NOCASE, date TEXT);"
    "CREATE TABLE errsentence (id TEXT, sentence TEXT COLLATE NOCASE, errcode TEXT COLLATE NOCASE, date TEXT, "
    "  synced TEXT);"
    "CREATE TABLE mistakes (Errcode TEXT COLLATE NOCASE, times INTEGER);";

struct Course {
  testenv::WorkRoot root;
  QString folder;
  Course() {
    gsCourseId = "C01";
    gsPno = "A123";
    gsPassword = "pw";
    gsNowNodeKey = "QUIZ_Q0002";
    gsNowUnitId = "U01";
    giNowQuizNo = 3;
    giNowQuizCount = 2;
    folder = root.path() + "/Lexorin/C01";
    QDir().mkpath(folder);
    Database::Create(folder + "/Lexorin.mdb")->execScript(kCourseSchema);
    Database::Create(folder + "/userData.mdb")->execScript(kUserSchema);
    SetConnStrings();
  }
  // Each row comes back as one string with its fields joined by '|', as in "041001|1". The user
  // database is the default; pass false for the course database.
  QStringList rows(const QString& sql, bool user = true) const {
    return testenv::QueryRows(user ? gsConnUser : gsConnCourse, sql);
  }
  QString visited(const QString& unit) const {
    return testenv::QueryRows(gsConnCourse, "select VISITED from unittree where UNITID = ?", {unit}).value(0);
  }
  void exec(const QString& sql) { ExecuteSql(gsConnCourse, sql); }
  void execUser(const QString& sql) { ExecuteSql(gsConnUser, sql); }
};

}  // namespace enginefixture
