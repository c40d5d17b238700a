/*
 * Builds a course's folder path and version-file path under the work folder, matching each name on
 * disk without regard to case, so a folder "eng101" serves the code "ENG101".
 */
#include "foundation/coursepaths.h"

#include "foundation/globals.h"

#include <QDir>
#include <QFileInfo>

QString FindEntryNoCase(const QString& folder, const QString& name) {
  // An exact match skips the folder listing, and an empty name is returned at once.
  if (name.isEmpty() || QFileInfo::exists(folder + u'/' + name)) return name;
  const QStringList entries =
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& e : entries)
    if (e.compare(name, Qt::CaseInsensitive) == 0) return e;
  return name;
}

QString CourseFolderPath(const QString& courseId) {
  const QString work = gsTmpPath + u'/' + gsAppFolder;
  return work + u'/' + FindEntryNoCase(work, courseId);
}

QString CourseVersionPath(const QString& courseId) {
  const QString folder = CourseFolderPath(courseId);
  return folder + u'/' + FindEntryNoCase(folder, courseId + QStringLiteral(".ver"));
}
