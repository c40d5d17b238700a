/*
 * Tests how rows of a course's unittree table become the nodes of a course tree. NodeForRow turns
 * one row into a key, an image pair and a tag, or into no node, by its exercise flag and VISITED
 * state. BuildUnitTree starts from a root row and asks a ChildFetcher for each node's children. It
 * lists the nodes depth first with their parent keys, counts rows that become no node, and picks
 * the position to open from a saved key or the first leaf. The fetchers here are an in-memory
 * table, a self-parenting root and a copy of the demo course database read through
 * CourseDbChildren.
 */
#include "mainwindow/unittree.h"

#include "platform/db.h"
#include "platform/files.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <gtest/gtest.h>

namespace {

// Rows are built as id, parent, text "T-" plus id, notes, exercise flag and VISITED. The notes
// default to the id and become the node's tag.
UnitRow Row(const char* id, const char* parent, const char* isExercise, const char* visited,
            const char* notes = nullptr) {
  return UnitRow{id, parent, QString("T-") + id, notes ? notes : id, isExercise, visited};
}

// A course with every node kind, a row with an unknown exercise state and
// a PARENT cycle back to a unit already in the tree.
ChildFetcher Fixture() {
  // Static so that the capture-free lambda below can still reach it after Fixture returns. value()
  // gives an empty list for a parent with no entry, which ends the descent at leaves.
  static const QHash<QString, QVector<UnitRow>> children = {
      {"R0001", {Row("U1", "R0001", "0", "3"), Row("U2", "R0001", "0", "1")}},
      {"U1", {Row("Q1", "U1", "1", "1"), Row("Q2", "U1", "1", "0"), Row("Q3", "U1", "1", "3")}},
      {"U2", {Row("Q4", "U2", "1", "2"), Row("U2X", "U2", "0", "1")}},
      {"U2X", {Row("U2", "U2X", "0", "1"), Row("Q5", "U2X", "1", "")}},
  };
  return [](const QString& parent) { return children.value(parent); };
}

// The root has an empty parent; it becomes node 0 with kImgRoot and an empty tag.
const UnitRow kRoot{"R0001", "", "Course", "", "0", "1"};

}  // namespace

TEST(UnitTree, RowsBecomeNodesByKindAndState) {
  struct Case {
    const char* isExercise;
    const char* visited;
    bool node;
    const char* key;
    int image, selected;
  };
  // Units keep their id as key and show as done only at VISITED "3". Exercises get "QUIZ_" before
  // the id, with a distinct selected image when open at "1", errors at "2" and done at "3". An
  // exercise at "0" or "" gives no node, and any flag but "0" counts as an exercise.
  const Case cases[] = {
      {"0", "1", true, "X1", kImgUnit, kImgNone},
      {"0", "2", true, "X1", kImgUnit, kImgNone},
      {"0", "3", true, "X1", kImgUnitDone, kImgNone},
      {"1", "1", true, "QUIZ_X1", kImgQuizOpen, kImgQuizOpenSelected},
      {"1", "2", true, "QUIZ_X1", kImgQuizErrors, kImgQuizErrors},
      {"1", "3", true, "QUIZ_X1", kImgQuizDone, kImgQuizDone},
      {"1", "0", false, "", 0, 0},
      {"1", "", false, "", 0, 0},
      {"2", "1", true, "QUIZ_X1", kImgQuizOpen, kImgQuizOpenSelected},  // anything but "0" is an exercise
  };
  for (const Case& c : cases) {
    const auto look = NodeForRow(UnitRow{"X1", "P", "Text", "page", c.isExercise, c.visited});
    ASSERT_EQ(look.has_value(), c.node) << c.isExercise << "/" << c.visited;
    if (!look) continue;
    EXPECT_EQ(look->key, c.key);
    EXPECT_EQ(look->image, c.image);
    EXPECT_EQ(look->selectedImage, c.selected);
    EXPECT_EQ(look->tag, "page");
  }
}

TEST(UnitTree, BuildsKeysParentsAndSkipsRowsWithoutNode) {
  // Traced depth first: R0001, then U1 with Q1 and Q3 (Q2 skipped), then U2 with Q4 and U2X. Under
  // U2X, the row for U2 repeats a key already in the tree and Q5 has an empty state, so U2X adds
  // no children.
  const TreeBuild b = BuildUnitTree(kRoot, Fixture(), "QUIZ_Q4");
  QStringList keys, parents;
  for (const TreeNodeSpec& n : b.nodes) {
    keys << n.look.key;
    parents << n.parentKey;
  }
  EXPECT_EQ(keys, QStringList({"R0001", "U1", "QUIZ_Q1", "QUIZ_Q3", "U2", "QUIZ_Q4", "U2X"}));
  EXPECT_EQ(parents, QStringList({"", "R0001", "U1", "U1", "R0001", "U2", "U2"}));
  EXPECT_EQ(b.nodes[0].look.image, kImgRoot);
  EXPECT_EQ(b.nodes[0].look.tag, "");
  EXPECT_EQ(b.nodes[1].look.image, kImgUnitDone);
  // Q2 (state "0"), Q5 (state "") and the cycle back to U2 become no node.
  EXPECT_EQ(b.skippedRows, 3);
}

TEST(UnitTree, SavedNodeIsReopenedOrFirstLeafTaken) {
  struct Case {
    const char* saved;
    int openPos;  // -1: nothing opened
    const char* savedAfter;
  };
  // Positions count from 0 in the listing above: QUIZ_Q1 is 2, QUIZ_Q3 is 3, U2 is 4 and U2X is 6.
  // With no saved key the first leaf is opened and savedKeyAfter becomes its bare id. Otherwise
  // savedKeyAfter keeps the saved text as given, even when nothing opens.
  const Case cases[] = {
      {"", 2, "Q1"},              // no node.set: the first leaf, QUIZ_Q1
      {"QUIZ_Q3", 3, "QUIZ_Q3"},  // an exercise by its key
      {"Q3", 3, "Q3"},            // the bare UNITID finds the exercise too
      {"U2", 4, "U2"},            // a unit
      {"U2X", 6, "U2X"},
      {"Q2", -1, "Q2"},           // a row that has no node is never opened
      {"GONE", -1, "GONE"},
  };
  for (const Case& c : cases) {
    const TreeBuild b = BuildUnitTree(kRoot, Fixture(), c.saved);
    EXPECT_EQ(b.openPos, c.openPos) << c.saved;
    // savedFound follows openPos in each case, so it is true for an empty saved key too, where the
    // first leaf was taken.
    EXPECT_EQ(b.savedFound, c.openPos >= 0) << c.saved;
    EXPECT_EQ(b.savedKeyAfter, c.savedAfter) << c.saved;
    // The first leaf does not depend on the saved key.
    EXPECT_EQ(b.firstLeafPos, 2) << c.saved;
  }
}

TEST(UnitTree, SelfParentedRootEndsTheDescent) {
  // The root row names itself as parent: the filling must not loop.
  const ChildFetcher self = [](const QString& parent) {
    return QVector<UnitRow>{Row("R0001", qPrintable(parent), "0", "1"), Row("Q1", qPrintable(parent), "1", "1")};
  };
  const TreeBuild b = BuildUnitTree(kRoot, self, "");
  // The repeated root row adds no node, so only the root and QUIZ_Q1 are listed.
  ASSERT_EQ(b.nodes.size(), 2);
  EXPECT_EQ(b.nodes[1].look.key, "QUIZ_Q1");
}

class DemoCourseTree : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString src = QStringLiteral(LEXORIN_COURSE_BUILD_DIR "/ENG101/ENG101/Lexorin.mdb");
    ASSERT_TRUE(FileExists(src)) << "demo course not built";
    // The built database is copied into the work root and made owner-writable, so the VISITED
    // updates below change only the copy.
    db_ = root_.path() + "/Lexorin.mdb";
    ASSERT_TRUE(QFile::copy(src, db_));
    QFile(db_).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  }
  testenv::WorkRoot root_;
  QString db_;
};

TEST_F(DemoCourseTree, KeysParentsIconsAndSkippedRow) {
  // Progress states as a learner leaves them.
  ASSERT_EQ(ExecuteSql(db_, "update unittree set VISITED = ? where UNITID = ?", {"3", "E1U1"}), 1);
  ASSERT_EQ(ExecuteSql(db_, "update unittree set VISITED = ? where UNITID = ?", {"2", "E1Q2"}), 1);
  ASSERT_EQ(ExecuteSql(db_, "update unittree set VISITED = ? where UNITID = ?", {"3", "E1Q3"}), 1);
  ASSERT_EQ(ExecuteSql(db_, "update unittree set VISITED = ? where UNITID = ?", {"0", "E1Q5"}), 1);

  const auto root = ReadRootRow(db_);
  ASSERT_TRUE(root.has_value());
  EXPECT_EQ(root->unitId, "E10001");
  const TreeBuild b = BuildUnitTree(*root, CourseDbChildren(db_), "");
  QHash<QString, TreeNodeSpec> byKey;
  for (const TreeNodeSpec& n : b.nodes) byKey.insert(n.look.key, n);

  // 1 + 4 + 12 = 17 nodes: the root, four units and every exercise except E1Q5.
  EXPECT_EQ(b.nodes.size(), 1 + 4 + 12);  // root, units, exercises less the skipped one
  EXPECT_EQ(b.skippedRows, 1);
  EXPECT_FALSE(byKey.contains("QUIZ_E1Q5"));
  for (const TreeNodeSpec& n : b.nodes) {
    if (n.look.exercise) {
      EXPECT_TRUE(n.look.key.startsWith("QUIZ_E1Q")) << n.look.key.toStdString();
      ASSERT_TRUE(byKey.contains(n.parentKey));
      EXPECT_FALSE(byKey[n.parentKey].look.exercise);  // exercises hang under units
      // mid(5) drops the five characters of "QUIZ_", leaving the row id that the demo uses as its
      // page name.
      EXPECT_EQ(n.look.tag, n.look.key.mid(5));       // the demo names pages after ids
    } else if (n.look.key != "E10001") {
      EXPECT_EQ(n.parentKey, "E10001");
    }
  }
  EXPECT_EQ(byKey["E1U1"].look.image, kImgUnitDone);
  EXPECT_EQ(byKey["E1U2"].look.image, kImgUnit);
  EXPECT_EQ(byKey["QUIZ_E1Q1"].look.image, kImgQuizOpen);
  EXPECT_EQ(byKey["QUIZ_E1Q1"].look.selectedImage, kImgQuizOpenSelected);
  EXPECT_EQ(byKey["QUIZ_E1Q2"].look.image, kImgQuizErrors);
  EXPECT_EQ(byKey["QUIZ_E1Q3"].look.image, kImgQuizDone);
  // First leaf: the first exercise of the first unit.
  EXPECT_EQ(b.nodes[b.firstLeafPos].look.key, "QUIZ_E1Q1");
  EXPECT_EQ(b.nodes[b.openPos].look.key, "QUIZ_E1Q1");

  // With a saved exercise key, with and without the prefix.
  for (const char* saved : {"QUIZ_E1Q7", "E1Q7"}) {
    // The saved key opens the same exercise with or without its "QUIZ_" prefix.
    const TreeBuild s = BuildUnitTree(*root, CourseDbChildren(db_), saved);
    ASSERT_GE(s.openPos, 0) << saved;
    EXPECT_EQ(s.nodes[s.openPos].look.key, "QUIZ_E1Q7");
  }
}

TEST(UnitTree, NodeSetRoundTrip) {
  testenv::WorkRoot root;
  const QString path = root.path() + "/node.set";
  for (const char* key : {"QUIZ_E1Q3", "E1U2", ""}) {
    // Each key, the empty one too, is written in double quotes followed by CRLF.
    ASSERT_TRUE(WriteNodeSet(path, key));
    EXPECT_EQ(testenv::ReadFile(path), QByteArray("\"") + key + "\"\r\n");
    EXPECT_EQ(ReadNodeSet(path), key);
  }
  // Written by hand: unquoted, with a second field, or missing.
  testenv::WriteFile(path, "E1U4,extra\r\n");
  // The reader keeps the first comma-separated field and drops its quotes; a missing file reads as
  // "".
  EXPECT_EQ(ReadNodeSet(path), "E1U4");
  testenv::WriteFile(path, "\"QUIZ_E1Q9\",\"x\"\r\n");
  EXPECT_EQ(ReadNodeSet(path), "QUIZ_E1Q9");
  EXPECT_EQ(ReadNodeSet(root.path() + "/none.set"), "");
}

TEST(UnitTree, StatusLineAndPageNames) {
  // A total of 0 gives the prompt text instead of the counts, and an empty name still keeps the
  // full-width colon in front.
  EXPECT_EQ(StatusLineText("第一單元", 0, 0), QString::fromUtf8("第一單元：請選擇一個單元"));
  EXPECT_EQ(StatusLineText("第一單元", 3, 1), QString::fromUtf8("第一單元：題數共 3 題，已完成 1 題。"));
  EXPECT_EQ(StatusLineText("", 2, 2), QString::fromUtf8("：題數共 2 題，已完成 2 題。"));

  struct Case {
    const char* tag;
    bool ok;
  };
  // Letters, digits, "_" and "-" pass; an empty name, "..", and any slash or backslash are
  // refused.
  const Case cases[] = {{"E1U1", true},     {"page_2-a", true}, {"", false},         {"../E1U1", false},
                        {"sub/E1U1", false}, {"..", false},     {"a\\b", false},     {"/etc/passwd", false}};
  for (const Case& c : cases) EXPECT_EQ(IsSafePageName(c.tag), c.ok) << c.tag;
}
