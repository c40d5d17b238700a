// Course version, progress comparison and the course pages of the
// stand-in service, read back across requests.
#include "foundation/courserequests.h"
#include "foundation/globals.h"
#include "platform/db.h"
#include "platform/files.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

using Units = QList<QPair<QString, QString>>;

TEST(ProgressList, DistinctItemsInOrder) {
  EXPECT_EQ(ProgressItems("U1:3,U1:3,U2:1"), (QStringList{"U1:3", "U2:1"}));
  EXPECT_EQ(ProgressItems(""), QStringList{});
  EXPECT_EQ(ProgressItems(" U1:3 ,,U2:2,"), (QStringList{"U1:3", "U2:2"}));
}

TEST(ProgressList, ComparesWholeItems) {
  const QStringList list = ProgressItems("U1:3,U1:3,U2:1,U10:3");
  struct {
    const char* name;
    Units local;
    bool agrees;
  } cases[] = {
      {"same states", {{"U1", "3"}, {"U2", "1"}, {"U10", "3"}}, true},
      {"U2 differs", {{"U1", "3"}, {"U2", "3"}}, false},
      {"unit the list does not name", {{"U3", "2"}}, true},
      {"blanks around local values", {{" U1 ", "3 "}}, true},
      {"U10 differs although U1:3 is listed", {{"U10", "1"}}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgressAgrees(list, c.local), c.agrees) << c.name;

  // "U1" must not be found inside "U10:3": U1 is not listed at all here.
  EXPECT_TRUE(ProgressAgrees(ProgressItems("U10:3"), {{"U1", "1"}}));
  // An empty reply names nothing, so nothing can disagree.
  EXPECT_TRUE(ProgressAgrees(ProgressItems(""), {{"U1", "2"}}));
}

class CourseServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root.pointServersAt(svc.baseUrl());
    gsPno = "demo01";
    gsCourseId = "ENG101";
    MakeFolder(gsTmpPath + "/Lexorin/ENG101");
  }
  void TearDown() override { qunsetenv("LEXORIN_AUTOANSWER"); }
  void setVersion(const QString& v) {
    std::lock_guard<std::recursive_mutex> lock(svc->dbMutex());
    svc->db().exec("UPDATE courses SET version = ? WHERE courseid = ?", {v, "ENG101"});
  }
  QString verFile() const { return CourseVersionFile("ENG101"); }

  testenv::WorkRoot root;
  testenv::LocalService svc;
};

TEST_F(CourseServerTest, VersionFileFirstCheckEqualChangedAndOffline) {
  setVersion("2");
  // First check: the server's version is recorded.
  EXPECT_TRUE(CheckCourseVersion("ENG101"));
  EXPECT_EQ(ReadFirstLine(verFile()), "2");

  // A trailing blank in the file still matches.
  ASSERT_TRUE(WriteTextLines(verFile(), {"2 "}));
  EXPECT_TRUE(CheckCourseVersion("ENG101"));

  // A new version on the server stops the opening with message "2974".
  setVersion("3");
  qputenv("LEXORIN_AUTOANSWER", "OK");
  const QString trace = root.path() + "/trace.log";
  qputenv("LEXORIN_TRACE", trace.toLocal8Bit());
  EXPECT_FALSE(CheckCourseVersion("ENG101"));
  qunsetenv("LEXORIN_TRACE");
  EXPECT_TRUE(testenv::ReadFile(trace).contains("msgbox 2974\n"));
  EXPECT_EQ(ReadFirstLine(verFile()), "2 ");

  // Offline: the stored version stands and nothing is written.
  svc->setFault("p_getconn.asp", {service::FaultMode::Drop, 0});
  EXPECT_TRUE(CheckCourseVersion("ENG101"));
  EXPECT_EQ(ReadFirstLine(verFile()), "2 ");
  DeleteFile(verFile());
  EXPECT_TRUE(CheckCourseVersion("ENG101"));
  EXPECT_FALSE(FileExists(verFile()));

  // Online, but the page gives no version: still nothing recorded.
  svc->clearFaults();
  svc->setFault("p_all_getcoursever.asp", {service::FaultMode::Busy, 0});
  EXPECT_TRUE(CheckCourseVersion("ENG101"));
  EXPECT_FALSE(FileExists(verFile()));

  // A version sent with a trailing blank is kept trimmed, so it matches
  // at the next check instead of stopping the course for good.
  svc->clearFaults();
  setVersion("4 ");
  EXPECT_TRUE(CheckCourseVersion("ENG101"));
  EXPECT_EQ(ReadFirstLine(verFile()), "4");
  EXPECT_TRUE(CheckCourseVersion("ENG101"));
}

TEST_F(CourseServerTest, OddVersionRepliesNeverLockTheCourse) {
  // The reply as raw bytes: a second line, or bytes that are no Big5
  // character (0x80 leads nothing; 0xFF 0xFF is no code).
  struct Case {
    const char* name;
    QByteArray reply;
    QString recorded;
  } cases[] = {
      {"second line", "1.1\r\nbuild 7", "1.1"},
      {"bytes outside Big5", QByteArray("2.0-\x80\x41\xFF\xFF", 8), QString()},
      {"leading line break", "\r\n3.0", ""},
  };
  qputenv("LEXORIN_AUTOANSWER", "OK");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray bytes = c.reply;
    svc->addPage("p_all_getcoursever.asp", [bytes](const service::Request&) {
      service::Reply r;
      r.raw = bytes;
      return r;
    });
    DeleteFile(verFile());
    EXPECT_TRUE(CheckCourseVersion("ENG101"));  // first load records it
    EXPECT_TRUE(CheckCourseVersion("ENG101"));  // the second load passes
    if (!c.recorded.isNull()) {
      EXPECT_EQ(ReadFirstLine(verFile()), c.recorded);
    }
  }
}

// Only a whole line, as the load writes it, names a version: a file cut
// short names none, so the server's version is recorded instead of the
// course being sent to the catalogue (2974) at every start.
TEST_F(CourseServerTest, OnlyAWholeVersionLineNamesAVersion) {
  setVersion("1.0");
  qputenv("LEXORIN_AUTOANSWER", "OK");
  struct Case {
    const char* name;
    QByteArray bytes;
    QString read;
    bool damaged;
  } cases[] = {
      {"as written", "1.0\r\n", "1.0", false},
      {"blank before the line end", "1.0 \r\n", "1.0", false},
      {"blank line after it", "1.0\r\n\r\n", "1.0", false},
      {"older version", "0.9\r\n", "0.9", false},
      {"empty", "", "", false},
      {"blank line only", "\r\n", "", false},
      {"cut in the version", "1.", "", true},
      {"cut before the line end", "0.9", "", true},
      {"cut between CR and LF", "0.9\r", "", true},
      {"LF alone", "0.9\n", "", true},
  };
  const QDir folder = QFileInfo(verFile()).dir();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testenv::WriteFile(verFile(), c.bytes);
    bool damaged = !c.damaged;
    EXPECT_EQ(ReadCourseVersionFile(verFile(), &damaged), c.read);
    EXPECT_EQ(damaged, c.damaged);
    // Only a whole older version stops the load.
    const bool older = c.read == "0.9";
    EXPECT_EQ(CheckCourseVersion("ENG101"), !older);
    EXPECT_EQ(ReadFirstLine(verFile()).trimmed(), older ? "0.9" : "1.0");
    const QStringList aside = folder.entryList({"ENG101.ver.damaged-*"}, QDir::Files);
    EXPECT_EQ(aside.size(), c.damaged ? 1 : 0);
    for (const QString& f : aside) {
      EXPECT_EQ(testenv::ReadFile(folder.filePath(f)), c.bytes);
      QFile::remove(folder.filePath(f));
    }
  }
}

TEST_F(CourseServerTest, ProgressSyncedAgainstTheCourseDatabase) {
  const QString dbPath = gsTmpPath + "/Lexorin/ENG101/Lexorin.mdb";
  {
    auto db = Database::Create(dbPath);
    ASSERT_TRUE(db);
    db->execScript("CREATE TABLE unittree (UNITID TEXT COLLATE NOCASE, PARENT TEXT, TEXT TEXT, isexercise TEXT,"
                   " teachnotes TEXT, VISITED TEXT);"
                   "INSERT INTO unittree VALUES ('U1', 'R', 'a', '1', '', '3');"
                   "INSERT INTO unittree VALUES ('U10', 'R', 'b', '1', '', '2');"
                   "INSERT INTO unittree VALUES ('U2', 'R', 'c', '1', '', '1');"
                   "INSERT INTO unittree VALUES ('R', '', 'root', '0', '', '3');");
  }
  gsConnCourse = "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + dbPath + ";";

  bool failed = true;
  EXPECT_TRUE(IsProgressSynced(&failed));  // the server holds nothing yet
  EXPECT_FALSE(failed);

  service::SetUnitProgress(*svc, "demo01", "ENG101", "U1", "3");
  service::SetUnitProgress(*svc, "demo01", "ENG101", "U10", "2");
  EXPECT_TRUE(IsProgressSynced());
  service::SetUnitProgress(*svc, "demo01", "ENG101", "U2", "3");
  EXPECT_FALSE(IsProgressSynced());
  // Another account's progress is not this learner's.
  gsPno = "other";
  EXPECT_TRUE(IsProgressSynced());
  gsPno = "demo01";

  // The reset page clears the progress the list is read from.
  EXPECT_EQ(ResetProgressOnServer("progress", "demo01", "ENG101"), "OK");
  EXPECT_EQ(service::ProgressList(*svc, "demo01", "ENG101"), "");
  EXPECT_TRUE(IsProgressSynced());

  // No answer: reported as failed, and not as a difference.
  svc->setFault("p_all_getprogress.asp", {service::FaultMode::Drop, 0});
  EXPECT_TRUE(IsProgressSynced(&failed));
  EXPECT_TRUE(failed);
}

TEST_F(CourseServerTest, MemoWorkAndCourseInfoReadBack) {
  EXPECT_EQ(SetMemoOnServer("GET", "", "demo01", "ENG101"), "OK#0@@");
  const QString memo = QStringLiteral("30@2026/12/1@2026/12/31 a&b=c+d%e 計畫");
  EXPECT_EQ(SetMemoOnServer("PUT", memo, "demo01", "ENG101"), "OK");
  EXPECT_EQ(SetMemoOnServer("GET", "", "demo01", "ENG101"), "OK#" + memo);
  EXPECT_EQ(SetMemoOnServer("GET", "", "demo01", "ENG102"), "OK#0@@");

  EXPECT_EQ(GetSetWork("ENG101", "demo01"), "ERR_NO_WORK");
  {
    std::lock_guard<std::recursive_mutex> lock(svc->dbMutex());
    svc->db().exec("INSERT INTO setwork VALUES (?, ?, ?, ?, ?)", {"demo01", "ENG101", "2027/1/31", 4, "U1|U2"});
  }
  EXPECT_EQ(GetSetWork("ENG101", "demo01"), "OK_2027/1/31#4#U1|U2");

  EXPECT_TRUE(GetCourseInfo("ENG101").startsWith("OK_"));
  EXPECT_TRUE(GetCourseInfo("NOPE").startsWith("ERR"));
  EXPECT_EQ(GetCourseVersion("ENG102"), "1.0");

  // The reset page hands record kinds to the groups that keep them.
  QStringList seen;
  service::OnRecordsReset(*svc, [&](const QString& tp, const QString& pno, const QString& course) {
    seen << tp + "/" + pno + "/" + course;
  });
  EXPECT_EQ(ResetProgressOnServer("sentence", "demo01", "ENG101"), "OK");
  EXPECT_EQ(ResetProgressOnServer("bogus", "demo01", "ENG101"), "ERR_TYPE");
  EXPECT_EQ(seen, QStringList{"sentence/demo01/ENG101"});
}

TEST(IesFile, SecondLineIsTheCourseName) {
  testenv::WorkRoot root;
  EXPECT_EQ(ReadIesFile("ENG101"), "");
  ASSERT_TRUE(WriteTextLines(gsTmpPath + "/Lexorin/ENG101.ies", {"ENG101", QStringLiteral("英文句型入門"), "A", "30"}));
  EXPECT_EQ(ReadIesFile("ENG101"), QStringLiteral("英文句型入門"));
}

}  // namespace
