#pragma once
// Installing a course package (.giz) into the work folder. The package is
// read as data by the program's own extractor (it is never run), into a
// staging folder beside the work folder; only a clean extraction that
// brought a course ("<code>/Lexorin.mdb") is moved into the work folder.
// A reinstall never replaces the learner's records: an existing
// "<code>/userData.mdb" and "<code>.ies" stay as they are.
#include <QString>
#include <QStringList>

// How long an extractor may run before it is ended.
constexpr int kInstallTimeoutMs = 120000;

struct InstallOptions {
  QString extractor;  // empty: "lexorin-extract" in the program folder
  int timeoutMs = kInstallTimeoutMs;
  // When set, a package that does not bring this course installs nothing.
  QString expectedCourse;
};

struct InstallOutcome {
  bool ok = false;
  QStringList courses;  // course codes the package brought
  QString error;        // why it failed (for the trace)
};

// Copies package to <root>/classdata<unique>.giz, extracts the copy with
// "-d<root>/classdata<unique>/" (pumping events while waiting, at most
// timeoutMs, then the extractor is killed), deletes the copy, and merges
// what it brought into workFolder. After a successful install each
// course's "<code>.ver" is removed, so the next load records the server's
// version. root is the work root (the folder above workFolder).
InstallOutcome InstallCoursePackage(const QString& package, const QString& root, const QString& workFolder,
                                    const InstallOptions& options = {});
