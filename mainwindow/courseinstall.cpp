#include "mainwindow/courseinstall.h"

#include "foundation/helpers.h"
#include "platform/files.h"
#include "platform/process.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace {

// Files the learner's work lives in: kept when a reinstall brings them again.
bool IsLearnerFile(const QString& rel, const QStringList& courses) {
  for (const QString& c : courses) {
    if (rel.compare(c + QStringLiteral("/userData.mdb"), Qt::CaseInsensitive) == 0) return true;
    if (rel.compare(c + QStringLiteral(".ies"), Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// Course codes in a staged package: folders holding "Lexorin.mdb".
QStringList StagedCourses(const QString& stage) {
  QStringList out;
  for (const QString& d : QDir(stage).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    if (FileExists(stage + "/" + d + "/Lexorin.mdb")) out << d;
  return out;
}

bool Merge(const QString& stage, const QString& work, const QStringList& courses, QString* error) {
  QDirIterator it(stage, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  const QDir base(stage);
  while (it.hasNext()) {
    const QString src = it.next();
    if (QFileInfo(src).isSymLink()) continue;  // the extractor writes none
    const QString rel = base.relativeFilePath(src);
    const QString dest = work + "/" + rel;
    if (IsLearnerFile(rel, courses) && FileExists(dest)) continue;
    if (!MakeFolder(QFileInfo(dest).path()) || !CopyFileOverwrite(src, dest)) {
      *error = QStringLiteral("cannot write %1").arg(dest);
      return false;
    }
    // Course files are data: nothing installed here is executable.
    QFile::setPermissions(dest, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
  }
  return true;
}

}  // namespace

InstallOutcome InstallCoursePackage(const QString& package, const QString& root, const QString& workFolder,
                                    const InstallOptions& options) {
  InstallOutcome out;
  MakeFolder(workFolder, 0700);
  const QString unique = QStringLiteral("classdata") + GetUniqueNo();
  const QString copy = root + "/" + unique + ".giz";
  const QString stage = root + "/" + unique;
  if (!CopyFileOverwrite(package, copy)) {
    out.error = QStringLiteral("cannot copy %1").arg(package);
    return out;
  }
  const QString extractor =
      options.extractor.isEmpty() ? ProgramFolder() + QStringLiteral("/lexorin-extract") : options.extractor;
  int code = kStillActive;
  const long long pid = StartHidden(extractor, {copy, QStringLiteral("-d") + stage + "/"});
  if (pid < 0) {
    out.error = QStringLiteral("cannot start %1").arg(extractor);
  } else if (!WaitForExit(pid, options.timeoutMs, &code)) {
    KillProcess(pid);
    WaitForExit(pid, 5000, &code);
    out.error = QStringLiteral("the extractor did not end in time and was stopped");
  } else if (code != 0) {
    out.error = QStringLiteral("the extractor failed with exit code %1").arg(code);
  }
  DeleteFile(copy);

  if (out.error.isEmpty()) {
    out.courses = StagedCourses(stage);
    if (out.courses.isEmpty())
      out.error = QStringLiteral("the package holds no course");
    else if (!options.expectedCourse.isEmpty() &&
             !out.courses.contains(options.expectedCourse, Qt::CaseInsensitive))
      out.error = QStringLiteral("the package does not hold %1").arg(options.expectedCourse);
    else if (Merge(stage, workFolder, out.courses, &out.error))
      out.ok = true;
  }
  DeleteFolderForce(stage);
  if (out.ok) {
    for (const QString& c : out.courses) DeleteFile(workFolder + "/" + c + "/" + c + ".ver");
  } else {
    out.courses.clear();
  }
  return out;
}
