#pragma once
// The courses installed in the work folder: their folders and plan files.
#include <QList>
#include <QString>

struct InstalledCourse {
  QString code;  // the plan file's name without ".ies", in upper case
  QString text;  // the row the learner sees
};

// Lists the courses of productFolder in plan-file-name order: a folder
// "<code>" (any letter case) holding "Lexorin.mdb", with its plan file
// "<code>.ies" (any letter case) giving the row. Without a usable plan
// file the row is the course database's title (else the code). Edition
// "TVN" adds the plan to the row text.
QList<InstalledCourse> ListInstalledCourses(const QString& productFolder, const QString& edition);

// The row text for a plan file's lines 2 to 6.
QString CourseRowText(const QString& edition, const QString& name, const QString& type, const QString& days,
                      const QString& start, const QString& end);

// The codes each followed by "," (what the catalogue is told).
QString InstalledCourseIds(const QList<InstalledCourse>& courses);
