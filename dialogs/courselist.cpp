#include "dialogs/courselist.h"

#include "foundation/coursedb.h"
#include "foundation/coursepaths.h"
#include "foundation/plan.h"
#include "platform/files.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>

QString CourseRowText(const QString& edition, const QString& name, const QString& type, const QString& days,
                      const QString& start, const QString& end) {
  if (edition != QLatin1String("TVN")) return name;
  if (type == QLatin1String("NONE") || type.isEmpty()) return name + QStringLiteral("《未設定進度計劃》");
  return name + QStringLiteral("《") + type + "(" + days + QStringLiteral("日)：") + start + QStringLiteral("～") +
         end + QStringLiteral("》");
}

QList<InstalledCourse> ListInstalledCourses(const QString& productFolder, const QString& edition) {
  // A course is its folder holding "Lexorin.mdb"; its plan file gives the
  // row. A course whose plan file is missing or damaged is listed too, by
  // the course database's title (its plan file is made afresh when it
  // loads), so a damaged plan never hides the course and its records.
  struct Found {
    QString sortName;  // the plan file's name, or the one it would have
    QString code;
    QString onDisk;    // the name the plan file and folder go by
  };
  QList<Found> found;
  auto add = [&](const QString& onDisk) {
    const QString code = onDisk.toUpper();
    if (code.isEmpty() || std::any_of(found.cbegin(), found.cend(), [&](const Found& f) { return f.code == code; }))
      return;  // "a.ies" beside "A.ies": one course
    found.append({onDisk + QStringLiteral(".ies"), code, onDisk});
  };
  const QDir dir(productFolder);
  for (const QString& file : dir.entryList({QStringLiteral("*.ies")}, QDir::Files, QDir::Name)) add(file.chopped(4));
  static const QRegularExpression codeName(QStringLiteral("^[A-Za-z0-9_-]+$"));
  for (const QString& folder : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
    if (codeName.match(folder).hasMatch()) add(folder);
  std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.sortName < b.sortName; });

  QList<InstalledCourse> out;
  for (const Found& f : found) {
    // The course folder is found whatever the case of its name (every
    // later path goes through the same search, see coursepaths.h).
    const QString folder = productFolder + "/" + FindEntryNoCase(productFolder, f.onDisk);
    if (!FolderExists(folder) || !FileExists(folder + "/Lexorin.mdb")) continue;
    const auto plan = ReadPlanFile(productFolder + "/" + FindEntryNoCase(productFolder, f.sortName));
    if (plan && PlanFileUsable(*plan)) {
      out.append({f.code, CourseRowText(edition, plan->name, plan->type, plan->days, plan->start, plan->end)});
    } else {
      QString name = CourseTitleFromDatabase(folder + "/Lexorin.mdb");
      if (name.isEmpty()) name = f.code;
      out.append({f.code, CourseRowText(edition, name, QString(), QString(), QString(), QString())});
    }
  }
  return out;
}

QString InstalledCourseIds(const QList<InstalledCourse>& courses) {
  QString ids;
  for (const auto& c : courses) ids += c.code + ",";
  return ids;
}
