#pragma once
// Where a course's files lie in the work folder. The course code is upper
// case wherever the program uses it (server requests, settings, plan
// line 1), while the names on disk may be in any case (a course installed
// by hand, or by an older version, as "eng101/" and "eng101.ies"): names
// named after the code are found without regard to case.
#include <QString>

// The entry of folder whose name equals name without regard to case: name
// itself when that exists as it is, else the first such entry in name
// order; name unchanged when there is none (the path to create).
QString FindEntryNoCase(const QString& folder, const QString& name);

// gsTmpPath/gsAppFolder/<course folder>.
QString CourseFolderPath(const QString& courseId);
// The course version file <course folder>/<code>.ver.
QString CourseVersionPath(const QString& courseId);
