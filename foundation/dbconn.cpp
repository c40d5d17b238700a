#include "foundation/dbconn.h"

#include "foundation/coursedb.h"
#include "foundation/coursepaths.h"
#include "foundation/globals.h"
#include "platform/db.h"

#include <QStringList>
#include <cmath>
#include <limits>
#include <sys/utsname.h>

QString GetWindowsVersion() {
  struct utsname u {};
  QString release;
  if (uname(&u) == 0) release = QString::fromLatin1(u.release);
  const QStringList parts = release.split('.');
  const QString major = parts.value(0).toInt() ? QString::number(parts.value(0).toInt()) : QStringLiteral("0");
  const QString minor = QString::number(parts.value(1).toInt());
  return QStringLiteral("0.") + major + "." + minor;
}

void SetConnStrings() {
  const QString prefix = GetWindowsVersion() == QLatin1String("2.6.1")
                             ? QStringLiteral("Driver={Microsoft Access Driver (*.mdb, *.accdb)};DBQ=")
                             : QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=");
  gsConnErr = prefix + gsTmpPath + "/synteq/data/err4list.mdb;";
  const QString course = CourseFolderPath(gsCourseId);
  const QString oldCourse = gsConnCourse, oldUser = gsConnUser;
  gsConnCourse = prefix + course + "/Lexorin.mdb;";
  gsConnUser = prefix + course + "/userData.mdb;";
  // A course comes from outside: no statement on it may run for ever.
  if (!gsCourseId.isEmpty()) Database::LimitQueries(gsConnCourse, kCourseQueryLimitMs);
  // Another course: the kept connections to the files of the one left go.
  if (gsConnCourse != oldCourse || gsConnUser != oldUser) Database::ReleaseShared();
}

short GetSqlCount(const QString& sSql, const QString& sConn, const SqlParams& params) {
  Recordset rs = Recordset::Open(sConn, sSql, params);
  if (!rs.ok() || rs.EOF_()) return 0;
  bool ok = false;
  // Rounded half to even, as the 16-bit conversion of the data layer did.
  const double v = std::nearbyint(rs.Field(0).trimmed().toDouble(&ok));
  if (!ok || v > std::numeric_limits<short>::max() || v < std::numeric_limits<short>::min()) return 0;
  return static_cast<short>(v);
}
