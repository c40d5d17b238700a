// Builds a course folder from its readable sources:
//   coursetool <source folder> <output folder>
// The output folder receives "<id>.ies" and the course folder "<id>/",
// ready to be packed into a course package.
#include "tools/coursetool/course.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: coursetool <source folder> <output folder>\n");
    return 2;
  }
  QString error;
  if (!coursetool::BuildCourse(args.at(1), args.at(2), &error)) {
    std::fprintf(stderr, "coursetool: %s\n", qPrintable(error));
    return 1;
  }
  return 0;
}
