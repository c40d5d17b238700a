#include "dialogs/courselist.h"

#include "foundation/coursepaths.h"
#include "foundation/plan.h"
#include "platform/files.h"

#include <QDir>
#include <algorithm>

QString CourseRowText(const QString& edition, const QString& name, const QString& type, const QString& days,
                      const QString& start, const QString& end) {
  if (edition != QLatin1String("TVN")) return name;
  if (type == QLatin1String("NONE") || type.isEmpty()) return name + QStringLiteral("《未設定進度計劃》");
  return name + QStringLiteral("《") + type + "(" + days + QStringLiteral("日)：") + start + QStringLiteral("～") +
         end + QStringLiteral("》");
}

QList<InstalledCourse> ListInstalledCourses(const QString& productFolder, const QString& edition) {
  QList<InstalledCourse> out;
  // The code is the file name in upper case; the course folder is found
  // whatever the case of its name (every later path goes through the same
  // search, see coursepaths.h).
  const QStringList files = QDir(productFolder).entryList({QStringLiteral("*.ies")}, QDir::Files, QDir::Name);
  for (const QString& file : files) {
    const QString code = file.chopped(4).toUpper();
    if (code.isEmpty() || std::any_of(out.cbegin(), out.cend(), [&](const InstalledCourse& c) { return c.code == code; }))
      continue;  // "a.ies" beside "A.ies": one course
    const QString folder = productFolder + "/" + FindEntryNoCase(productFolder, file.chopped(4));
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
