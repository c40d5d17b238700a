// The plan file and its merge with the server's plan memo.
#include "foundation/globals.h"
#include "foundation/plan.h"
#include "platform/files.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// One merge case: the GET reply, the plan file written beforehand, and the file lines, PUT memo
// and globals expected after SyncSchedule.
struct MemoCase {
  const char* name;
  QString reply;
  PlanFile local;
  QStringList fileAfter;    // expected file lines
  QString putMemo;          // expected PUT memo ("" = none)
  QString typeAfter;
  int daysAfter;
  QString titleAfter;
};

const PlanFile kNoPlan{"ENG101", "英文句型入門", "NONE", "0", "2000/1/1", "2000/1/1"};
const PlanFile kCustom{"ENG101", "英文句型入門", "自訂期限型", "30", "2013/5/3", "2013/6/2"};
const QStringList kNoPlanLines{"ENG101", "英文句型入門", "NONE", "0", "2000/1/1", "2000/1/1"};
const QStringList kCustomLines{"ENG101", "英文句型入門", "自訂期限型", "30", "2013/5/3", "2013/6/2"};

TEST(PlanMerge, MemoRepliesAgainstThePlanFile) {
  // A marker for untouched globals: cases that expect it mean the reply was not applied.
  const QString kept = QStringLiteral("(kept)");
  // Replies take the form OK#days@start@end, with blanks trimmed. A plan of more than 0 days
  // overwrites the days and dates. A custom local type stays custom, while NONE takes a type by
  // day count. OK#0 with a local custom plan pushes that plan back as a PUT. OK#0 with no plan
  // sets the custom type and 0 days. Errors and malformed replies change nothing.
  const MemoCase cases[] = {
      {"server plan wins", "OK#40@2013/5/3@2013/6/11", kNoPlan,
       {"ENG101", "英文句型入門", "勤奮好學型", "40", "2013/5/3", "2013/6/11"}, "", "勤奮好學型", 40, "英文句型入門"},
      {"server plan with blanks", "OK# 45 @ 2014/1/2 @ 2014/2/16 ", kCustom,
       {"ENG101", "英文句型入門", "自訂期限型", "45", "2014/1/2", "2014/2/16"}, "", "自訂期限型", 45, "英文句型入門"},
      {"local custom plan pushed", "OK#0@@", kCustom, kCustomLines, "30@2013/5/3@2013/6/2", "自訂期限型", 30, "before"},
      {"no plan anywhere", "OK#0", kNoPlan, kNoPlanLines, "", "自訂期限型", 0, "before"},
      {"offline", "ERR_CONNECT_FAILED", kCustom, kCustomLines, "", kept, -1, "before"},
      {"OK# alone", "OK#", kCustom, kCustomLines, "", kept, -1, "before"},
      {"days not a number", "OK#forty@2013/5/3@2013/6/11", kCustom, kCustomLines, "", kept, -1, "before"},
      {"dates missing", "OK#40", kCustom, kCustomLines, "", kept, -1, "before"},
      {"date not a date", "OK#40@2013/13/3@2013/6/11", kCustom, kCustomLines, "", kept, -1, "before"},
      {"error page", "<html>Server Error</html>", kNoPlan, kNoPlanLines, "", kept, -1, "before"},
  };
  for (const MemoCase& c : cases) {
    SCOPED_TRACE(c.name);
    testenv::WorkRoot root;
    gsCourseId = "eng101";
    gsPno = "demo01";
    gsScheduleType = kept;
    giScheduleDays = -1;
    gsCourseTitle = "before";
    // The file is named by the course id as given, case kept.
    const QString path = root.path() + "/Lexorin/eng101.ies";
    ASSERT_TRUE(WritePlanFile(path, c.local));
    QStringList sent;
    // Stands in for the memo request. It checks the learner and the course it is given, with the
    // course id kept in lower case, and logs each act with its memo. It answers GET with the
    // case's reply and any PUT with OK.
    SyncSchedule([&](const QString& act, const QString& memo, const QString& pno, const QString& course) {
      EXPECT_EQ(pno, "demo01");
      EXPECT_EQ(course, "eng101");
      sent << act + ":" + memo;
      return act == "GET" ? c.reply : QStringLiteral("OK");
    });
    QStringList lines;
    ASSERT_TRUE(ReadTextLines(path, &lines, kSettingsFileLimit));
    EXPECT_EQ(lines, c.fileAfter);
    // Every case sends exactly one GET with an empty memo, followed by a PUT only where a memo is
    // expected.
    QStringList expectSent{"GET:"};
    if (!c.putMemo.isEmpty()) expectSent << "PUT:" + c.putMemo;
    EXPECT_EQ(sent, expectSent);
    EXPECT_EQ(gsScheduleType, c.typeAfter);
    EXPECT_EQ(giScheduleDays, c.daysAfter);
    EXPECT_EQ(gsCourseTitle, c.titleAfter);
  }
}

// Without a plan file, the single GET still sets the type and the days, and 60 days gives 按步就班型.
// Nothing is pushed, and no plan file is created.
TEST(PlanMerge, WithoutPlanFileOnlyTheTypeIsSet) {
  testenv::WorkRoot root;
  gsCourseId = "ENG101";
  int requests = 0;
  SyncSchedule([&](const QString&, const QString&, const QString&, const QString&) {
    ++requests;
    return QStringLiteral("OK#60@2013/5/3@2013/7/1");
  });
  EXPECT_EQ(requests, 1);
  EXPECT_FALSE(FileExists(PlanFilePath("ENG101")));
  EXPECT_EQ(gsScheduleType, "按步就班型");
  EXPECT_EQ(giScheduleDays, 60);
}

// The file is named by gsCourseId, but its first line is gsCourseRootId. The dates are written as
// yyyy/M/d with the time dropped. The folder listing at the end shows only the plan file, so no
// temporary file stays behind.
TEST(PlanFileWrite, RunTimePlanBecomesSixLinesAndNoTempFileStays) {
  testenv::WorkRoot root;
  gsCourseId = "ENG101";
  gsCourseRootId = "ENG10001";
  gsCourseTitle = "英文句型入門";
  gsScheduleType = PlanTypeName(20);
  giScheduleDays = 20;
  gdScheduleStart = QDateTime(QDate(2013, 5, 3), QTime(0, 0));
  gdScheduleEnd = QDateTime(QDate(2013, 5, 23), QTime(23, 59, 59));
  ASSERT_TRUE(WriteScheduleSetFile());
  QStringList lines;
  ASSERT_TRUE(ReadTextLines(PlanFilePath("ENG101"), &lines, kSettingsFileLimit));
  EXPECT_EQ(lines, (QStringList{"ENG10001", "英文句型入門", "日以繼夜型", "20", "2013/5/3", "2013/5/23"}));
  EXPECT_EQ(QDir(root.path() + "/Lexorin").entryList(QDir::Files), QStringList{"ENG101.ies"});
}

}  // namespace
