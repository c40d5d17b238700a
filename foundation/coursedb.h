#pragma once
// A course database (Lexorin.mdb) comes from a package: the program reads
// its tables and writes only the unit states. Nothing in it may compute on
// its own (views, triggers, generated columns), and no statement on it may
// run for ever: a database built to hang must not freeze the program.
#include <QString>

// How long one statement on a course database may run before it is
// stopped. Real courses answer in milliseconds.
constexpr int kCourseQueryLimitMs = 5000;

struct CourseDbCheck {
  bool ok = false;
  bool missing = false;  // no file at the path
  bool stopped = false;  // the check itself ran past the limit
  QString problem;       // what is wrong, for the trace
};

enum class CourseDbUse {
  // A package's file before it is installed: opened for reading only, and
  // every table and column the program reads must be there.
  Package,
  // The installed file at course load: opened as the program opens it (a
  // journal left by a kill is rolled back first); the unit tree, which
  // loading reads, must be there (the rest passed at install).
  Installed,
};

// Checks the course database at path: SQLite's quick check passes; the
// tables and columns of use are plain table columns; there is no view,
// trigger, virtual table or computed column anywhere; a root unit (UNITID
// ending in "0001") is there. Each statement of the check is bounded by
// kCourseQueryLimitMs.
CourseDbCheck CheckCourseDatabase(const QString& path, CourseDbUse use);

// The course title, the root unit's TEXT, read within the limit; empty
// when the file cannot tell it.
QString CourseTitleFromDatabase(const QString& path);
