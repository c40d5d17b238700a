#pragma once
// The readable source of a course (data/courses/<id>/course.json plus its
// pages/, pic/ and css/ folders) and the builder that turns it into an
// installable course folder.
#include <QList>
#include <array>
#include <QString>
#include <QStringList>

namespace coursetool {

struct HintRow {
  QString sgroup;
  int priority = 0;
  int showOrder = 0;
  QString wgroup, ptnPart, hintLast, hint1, hint2;
};

struct AnswerRow {
  QString sgroup;
  QString answer;
};

struct EqualPair {
  int order = 0;
  QString word, equal;
};

struct Exercise {
  QString id, text, page, recite;
  // The model answer is spoken into xp3/<recite>.xp3 unless the source
  // says "recording": false.
  bool recording = true;
  QList<AnswerRow> answers;
  QList<EqualPair> equals;
  QList<HintRow> hints;
};

struct Unit {
  QString id, text, page;
  QList<Exercise> exercises;
};

struct CapitalRule {
  QString word, errcode;
};

struct Course {
  QString id, version, title, rootId;
  QList<Unit> units;
  QList<CapitalRule> capitals;
  QString sourceDir;
};

// Reads and checks course.json of srcDir. On failure returns false and
// explains every problem found in *error (one per line).
bool LoadCourse(const QString& srcDir, Course* course, QString* error);

// Builds the course into outRoot: "<id>.ies" (the plan file a fresh
// install starts with) and the folder "<id>/" with Lexorin.mdb,
// userData.mdb, "<id>.ver", the scrambled pages (<name>.xtm) and the pic/
// and css/ folders. The folder is assembled beside and moved into place,
// so a failed build never leaves half a course behind.
bool BuildCourse(const QString& srcDir, const QString& outRoot, QString* error);

// Speaks text into a scrambled recitation file: a speech synthesiser
// (espeak-ng) reads it to a wave file, an encoder (lame) makes it an mp3,
// and the bytes are reordered as the player expects.
bool MakeRecitation(const QString& text, const QString& xp3Path, QString* error);

// Copies the unit states (unittree.VISITED) of the units that fromDb and
// toDb share from fromDb into toDb, so a course database refreshed from a
// newer package keeps the learner's progress.
bool CarryProgress(const QString& fromDb, const QString& toDb, QString* error);

// The four key values a page is scrambled with: fixed per page name, so
// repeated builds give identical files.
std::array<int, 4> PageKey(const QString& pageName);

}  // namespace coursetool
