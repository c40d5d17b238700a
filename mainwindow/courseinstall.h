#pragma once
// Installing a course package (.giz) into the work folder. The package is
// read as data by the program's own extractor (it is never run), into a
// staging folder beside the work folder. A package writes only its own
// course: it may hold "<code>/..." (with "<code>/Lexorin.mdb") and
// "<code>.ies" for the one course asked for, and nothing else; any other
// entry refuses the whole install and the work folder stays as it was.
// A reinstall never replaces the learner's records: an existing
// "<code>/userData.mdb" and "<code>.ies" stay as they are, and the unit
// states of the old course database are carried into the new one.
// Installed files are the learner's alone (0600, folders 0700).
#include <QString>
#include <QStringList>

// How long an extractor may run before it is ended.
constexpr int kInstallTimeoutMs = 120000;

struct InstallOptions {
  QString extractor;  // empty: "lexorin-extract" in the program folder
  int timeoutMs = kInstallTimeoutMs;
  // The course the package must bring (the one clicked in the catalogue,
  // or confirmed by the learner for a file). Without it nothing installs.
  QString expectedCourse;
};

struct InstallOutcome {
  bool ok = false;
  QStringList courses;  // course codes the package brought
  QString error;        // why it failed (for the trace)
};

// The course code a package file's name suggests ("ENG101.giz" gives
// "ENG101"); empty when the name is not a course code.
QString CourseCodeOfPackageFile(const QString& package);

// Copies the unit states (unittree.VISITED) of fromDb into toDb for every
// unit toDb still has; units that are gone are left out.
bool CarryUnitStates(const QString& fromDb, const QString& toDb, QString* error);

// Copies package to <root>/classdata<unique>.giz, extracts the copy with
// "-d<root>/classdata<unique>/" (pumping events while waiting, at most
// timeoutMs, then the extractor is killed), deletes the copy, and merges
// what it brought into workFolder. After a successful install each
// course's "<code>.ver" is removed, so the next load records the server's
// version. root is the work root (the folder above workFolder).
InstallOutcome InstallCoursePackage(const QString& package, const QString& root, const QString& workFolder,
                                    const InstallOptions& options = {});
