#pragma once
// A large course made up for the benchmarks and for the tests that prove a
// faster code path gives the same bytes: a unit tree of chapters, units and
// exercises, the learner's sentence and error records, and an error list.
// Everything is derived from the counts alone, so two runs give identical
// databases.
#include <QString>

namespace bigcourse {

struct Shape {
  int chapters = 20;
  int unitsPerChapter = 100;  // 2,000 units
  int exercisesPerUnit = 5;   // 10,000 exercises
  int sentences = 50000;      // UserSntn rows
  int errors = 25000;         // errsentence rows
  int errorTypes = 10;
  int codesPerType = 20;
};

// Writes <folder>/Lexorin.mdb, <folder>/userData.mdb and errListPath
// (errtype, errmain) afresh. False with *error on failure.
bool Make(const QString& folder, const QString& errListPath, const Shape& shape = {}, QString* error = nullptr);

// The exercise ids in tree order ("CH01U001Q1", ...), and the id of the
// course's root unit.
QString ExerciseId(int chapter, int unit, int exercise);
QString RootId();

}  // namespace bigcourse
