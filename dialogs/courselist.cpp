#include "dialogs/courselist.h"

#include "foundation/plan.h"
#include "platform/files.h"

#include <QDir>

QString CourseRowText(const QString& edition, const QString& name, const QString& type, const QString& days,
                      const QString& start, const QString& end) {
  if (edition != QLatin1String("TVN")) return name;
  if (type == QLatin1String("NONE") || type.isEmpty()) return name + QStringLiteral("《未設定進度計劃》");
  return name + QStringLiteral("《") + type + "(" + days + QStringLiteral("日)：") + start + QStringLiteral("～") +
         end + QStringLiteral("》");
}

QList<InstalledCourse> ListInstalledCourses(const QString& productFolder, const QString& edition) {
  QList<InstalledCourse> out;
  // The code is the file name as it stands: on a case-sensitive file
  // system the course folder, and every path built from the code later,
  // must match the name the course was installed under.
  const QStringList files =
      QDir(productFolder).entryList({QStringLiteral("*.ies")}, QDir::Files | QDir::CaseSensitive, QDir::Name);
  for (const QString& file : files) {
    const QString code = file.chopped(4);
    if (code.isEmpty()) continue;
    const QString folder = productFolder + "/" + code;
    if (!FolderExists(folder) || !FileExists(folder + "/Lexorin.mdb")) continue;
    const auto plan = ReadPlanFile(productFolder + "/" + file);
    if (!plan) continue;  // unreadable or short plan file: skipped
    out.append({code, CourseRowText(edition, plan->name, plan->type, plan->days, plan->start, plan->end)});
  }
  return out;
}

QString InstalledCourseIds(const QList<InstalledCourse>& courses) {
  QString ids;
  for (const auto& c : courses) ids += c.code + ",";
  return ids;
}
