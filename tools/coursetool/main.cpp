// Builds a course folder from its readable sources:
//   lexorin-coursetool <source folder> <output folder>
// The output folder receives "<id>.ies" and the course folder "<id>/",
// ready to be packed into a course package.
//   lexorin-coursetool --carry-progress <installed Lexorin.mdb> <new Lexorin.mdb>
// copies the unit states of an installed course into a newer database.
//   lexorin-coursetool --user-db <userData.mdb>
// makes a fresh user database (a package never brings one).
#include "foundation/userdb.h"
#include "platform/files.h"
#include "tools/coursetool/course.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  QString error;
  if (args.size() == 4 && args.at(1) == QLatin1String("--carry-progress")) {
    if (!coursetool::CarryProgress(args.at(2), args.at(3), &error)) {
      std::fprintf(stderr, "coursetool: %s\n", qPrintable(error));
      return 1;
    }
    return 0;
  }
  if (args.size() == 3 && args.at(1) == QLatin1String("--user-db")) {
    if (FileExists(args.at(2))) error = args.at(2) + " exists already";
    if (!error.isEmpty() || !CreateUserDatabase(args.at(2), &error)) {
      std::fprintf(stderr, "coursetool: %s\n", qPrintable(error));
      return 1;
    }
    return 0;
  }
  if (args.size() != 3) {
    std::fprintf(stderr,
                 "usage: lexorin-coursetool <source folder> <output folder>\n"
                 "       lexorin-coursetool --carry-progress <installed Lexorin.mdb> <new Lexorin.mdb>\n"
                 "       lexorin-coursetool --user-db <userData.mdb>\n");
    return 2;
  }
  if (!coursetool::BuildCourse(args.at(1), args.at(2), &error)) {
    std::fprintf(stderr, "coursetool: %s\n", qPrintable(error));
    return 1;
  }
  return 0;
}
