// The search walk over node keys, and its two counts on the demo course.
#include "dialogs/search.h"
#include "foundation/globals.h"
#include "platform/db.h"
#include "platform/files.h"
#include "tests/support/testenv.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

namespace {

// Node 1 is the root, then two units with their exercises.
const QStringList kKeys = {"R0", "U1", "QUIZ_Q1", "QUIZ_Q2", "U2", "QUIZ_Q3"};

struct Walk {
  int hit = 0;
  QStringList tested;
  int answerQueries = 0;
};

Walk RunWalk(int start, bool up, QSet<QString> textHits, bool answerHit = false) {
  Walk w;
  SearchCourse c;
  c.unitTextHit = [&](const QString& u) {
    w.tested << u;
    return textHits.contains(u);
  };
  c.anyAnswerHit = [&] {
    ++w.answerQueries;
    return answerHit;
  };
  w.hit = SearchWalk(kKeys, start, up, c);
  return w;
}

TEST(SearchWalk, Table) {
  struct Case {
    const char* name;
    int start;
    bool up;
    QSet<QString> hits;
    bool answers;
    int hit;
    QStringList tested;
  } cases[] = {
      {"up from the first node", 1, true, {"Q1", "Q2", "Q3"}, true, 0, {}},
      {"down from the last node", 6, false, {"Q1", "Q2", "Q3"}, true, 0, {}},
      {"down skips units", 1, false, {"Q2"}, false, 4, {"Q1", "Q2"}},
      {"up skips units", 6, true, {"Q1"}, false, 3, {"Q2", "Q1"}},
      {"the start node is not tested", 3, false, {"Q1"}, false, 0, {"Q2", "Q3"}},
      {"a hit among the answers is the next exercise", 4, false, {}, true, 6, {"Q3"}},
      {"nothing anywhere", 2, false, {}, false, 0, {"Q1", "Q2", "Q3"}},
      {"no selection, down: from the first node", 0, false, {"Q1"}, false, 3, {"Q1"}},
      {"no selection, up: from the last node", 0, true, {"Q3"}, false, 6, {"Q3"}},
  };
  for (const Case& c : cases) {
    const Walk w = RunWalk(c.start, c.up, c.hits, c.answers);
    EXPECT_EQ(w.hit, c.hit) << c.name;
    EXPECT_EQ(w.tested, c.tested) << c.name;
    EXPECT_LE(w.answerQueries, 1) << c.name;  // once per search, not per node
  }
}

class SearchSql : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString built = QStringLiteral(LEXORIN_COURSE_BUILD_DIR "/ENG101/ENG101/Lexorin.mdb");
    ASSERT_TRUE(FileExists(built)) << "demo course not built";
    conn_ = root_.path() + "/Lexorin.mdb";
    ASSERT_TRUE(QFile::copy(built, conn_));
    QFile(conn_).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  }
  testenv::WorkRoot root_;
  QString conn_;
};

// Whether one unit's question text holds the text, asked of that unit
// alone: what the set of one statement must agree with.
bool UnitTextHit(const QString& conn, const QString& unitId, const QString& text) {
  const Recordset rs = Recordset::Open(conn, "select count(*) from unittree where unitid = ? and TEXT like ?",
                                       {unitId, "%" + text + "%"});
  return rs.ok() && !rs.EOF_() && rs.Field(0).toLongLong() > 0;
}

TEST_F(SearchSql, CountsOnTheDemoCourse) {
  EXPECT_TRUE(UnitTextHits(conn_, QString::fromUtf8("貓")).contains(NoCaseKey("E1Q10")));
  EXPECT_FALSE(UnitTextHits(conn_, QString::fromUtf8("貓")).contains(NoCaseKey("E1Q1")));
  EXPECT_TRUE(AnyAnswerHit(conn_, "STUDENT"));  // like ignores case, as the course database does
  EXPECT_FALSE(AnyAnswerHit(conn_, "zebra"));
  // "%" and "_" stay wildcards.
  EXPECT_TRUE(AnyAnswerHit(conn_, "%"));
  EXPECT_TRUE(AnyAnswerHit(conn_, "st_dent"));
  EXPECT_TRUE(UnitTextHits(conn_, "%").contains(NoCaseKey("E1Q1")));
}

// The walk looks units up in the set of one statement: for every unit of
// the course, in any case of its id, and every kind of text, the set
// agrees with the count the search asked per node.
TEST_F(SearchSql, TheSetAgreesWithTheCountOfEveryUnit) {
  QStringList ids;
  Recordset rs = Recordset::Open(conn_, "select UNITID from unittree");
  for (; !rs.EOF_(); rs.MoveNext()) ids << rs.Field(0) << rs.Field(0).toLower() << rs.Field(0) + " ";
  ids << "NOSUCH" << "";
  for (const QString& text : {QString::fromUtf8("貓"), QString("%"), QString("_"), QString("zebra"), QString("e1"),
                              QString("' or '1'='1"), QString::fromUtf8("的")}) {
    const QSet<QString> hits = UnitTextHits(conn_, text);
    for (const QString& id : ids)
      EXPECT_EQ(hits.contains(NoCaseKey(id)), UnitTextHit(conn_, id, text)) << id.toStdString();
  }
}

TEST_F(SearchSql, AnApostropheIsText) {
  EXPECT_FALSE(AnyAnswerHit(conn_, "Tom's"));
  EXPECT_TRUE(UnitTextHits(conn_, "' or '1'='1").isEmpty());
  ASSERT_EQ(ExecuteSql(conn_, "insert into writ_ans (qcode, answer, sgroup) values ('E1Q1', ?, 'B')",
                       {"It is Tom's book."}),
            1);
  EXPECT_TRUE(AnyAnswerHit(conn_, "Tom's"));
}

TEST(SearchText, TrimmedAndBlanks) {
  EXPECT_EQ(SearchText("  student "), "student");
  EXPECT_TRUE(SearchText("   ").isEmpty());
  EXPECT_TRUE(SearchText("\t").isEmpty());
}

}  // namespace
