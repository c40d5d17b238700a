#pragma once
// The course unit tree as data: which rows of unittree become which nodes,
// with which keys, parents, icons and pages, and which node is reopened.
// The window only turns the result into tree items.
#include <QString>
#include <QVector>
#include <functional>
#include <optional>

// Tree image numbers (1-based positions in the tree's image list).
enum TreeImage {
  kImgNone = 0,
  kImgUnit = 2,
  kImgQuizOpen = 3,
  kImgQuizOpenSelected = 4,
  kImgQuizDone = 5,
  kImgQuizErrors = 6,
  kImgRoot = 7,
  kImgUnitDone = 8,
  kTreeImageCount = 8
};

inline const QString kQuizPrefix = QStringLiteral("QUIZ_");

// One row of unittree, trimmed (Null reads as "").
struct UnitRow {
  QString unitId, parent, text, teachnotes, isExercise, visited;
};

// What a row shows as: key, text, page name and images.
struct NodeLook {
  QString key;
  QString text;
  QString tag;
  int image = kImgNone;
  int selectedImage = kImgNone;  // kImgNone: same as image
  bool exercise = false;
};

// The node a row becomes, or nothing for an exercise whose VISITED is not
// "1", "2" or "3".
std::optional<NodeLook> NodeForRow(const UnitRow& row);
// The images of an exercise node for a VISITED state (after a verdict).
bool ExerciseImagesFor(const QString& visited, int* image, int* selectedImage);

// One node of the built tree, in the order the nodes are added.
struct TreeNodeSpec {
  NodeLook look;
  QString parentKey;  // "" for the root
};

struct TreeBuild {
  QVector<TreeNodeSpec> nodes;  // nodes[0] is the root; node index = position + 1
  int openPos = -1;             // position of the saved node that is reopened, -1 none
  int firstLeafPos = -1;        // position of the first finished row's node, -1 none
  bool savedFound = false;
  QString savedKeyAfter;        // the saved key after filling (first leaf when it was "")
  int skippedRows = 0;          // rows that became no node (state, duplicate key, cycle)
};

// Children of a unit in UNITID order.
using ChildFetcher = std::function<QVector<UnitRow>(const QString& parentId)>;

// Builds the tree under the root row, depth first. With an empty savedKey
// the first row that finishes (the first leaf) becomes the saved node.
// A row whose key is already in the tree is skipped, so a PARENT cycle or a
// repeated UNITID ends the descent instead of recursing without end.
TreeBuild BuildUnitTree(const UnitRow& root, const ChildFetcher& children, const QString& savedKey);

// Reads the course database named by conn.
std::optional<UnitRow> ReadRootRow(const QString& conn);
ChildFetcher CourseDbChildren(const QString& conn);

// node.set: one line, the key in double quotes.
QString ReadNodeSet(const QString& path);
bool WriteNodeSet(const QString& path, const QString& key);

// The status line text for a node path and its exercise counts.
QString StatusLineText(const QString& path, int total, int done);

// Whether a name (a node's Tag naming its page, a course id naming its
// folder) is one plain name: no folder separators and no "..", so nothing
// is ever read from outside the folder it belongs in.
bool IsSafePageName(const QString& tag);
