// The error example sentences: the highlighting of marked parts, the list
// page, the feedback link's row, and the window with its feedback link.
#include "dialogs/errsentence.h"
#include "dialogs/frmErrSentence.h"
#include "foundation/dbconn.h"
#include "foundation/globals.h"
#include "platform/db.h"
#include "platform/pump.h"
#include "platform/web/browserpane.h"
#include "tests/support/paneclick.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace errsentence;

namespace {

// The markup GetSentenceStyle wraps around each starred part: bold white text on red.
const QString kOn = "<span style='background-color: #FF0000'><font color='#FFFFFF'><b>";
const QString kOff = "</b></font></span>";

// A pair of asterisks marks a part, and the asterisks themselves are dropped. An unclosed asterisk
// marks everything to the end. < and & are escaped.
TEST(SentenceStyle, Table) {
  const struct {
    const char* in;
    QString out;
  } cases[] = {
      {"ab*cd*ef", "ab" + kOn + "cd" + kOff + "ef"},
      {"abc", "abc"},
      {"*abc*", kOn + "abc" + kOff},
      {"ab*cd", "ab" + kOn + "cd" + kOff},
      {"", ""},
      {"a<b", "a&lt;b"},
      {"I *has* a cat & a dog.", "I " + kOn + "has" + kOff + " a cat &amp; a dog."},
  };
  for (const auto& c : cases) EXPECT_EQ(GetSentenceStyle(QString::fromUtf8(c.in)), c.out) << c.in;
}

// Only exactly six characters pass, and even six letters are refused. Prefixed and SQL-quoted
// forms are refused too.
TEST(SentenceStyle, ErrorCodeForm) {
  EXPECT_TRUE(IsErrorCode("021011"));
  for (const char* bad : {"", "02101", "0210111", "cmd:021011", "021011' or '1'='1", "abcdef"})
    EXPECT_FALSE(IsErrorCode(bad)) << bad;
}

struct SentenceDb : ::testing::Test {
  testenv::WorkRoot root;
  void SetUp() override {
    gsCourseId = "C01";
    const QString folder = root.work() + "/C01";
    QDir().mkpath(folder);
    QDir().mkpath(root.work() + "/basic/ui");
    Database::Create(folder + "/Lexorin.mdb")->execScript("CREATE TABLE unittree (UNITID TEXT);");
    // Row ' 101 ' has blanks around its id and sentence. Row 102 carries markup and an &. Row 103
    // has another code.
    Database::Create(folder + "/userData.mdb")
        ->execScript(
            "CREATE TABLE errsentence (id TEXT, sentence TEXT, errcode TEXT COLLATE NOCASE, date TEXT);"
            "INSERT INTO errsentence VALUES (' 101 ', ' She *go* to school. ', '031001', '');"
            "INSERT INTO errsentence VALUES ('102', 'He <b>*like*</b> tea & milk', '031001', '');"
            "INSERT INTO errsentence VALUES ('103', 'an *a* apple', '041001', '');");
    SetConnStrings();
  }
};

TEST_F(SentenceDb, ListPageAndRows) {
  const QString page = BuildSentencePage(gsConnUser, "031001", root.work() + "/basic");
  EXPECT_EQ(page.count("<a href='cmd:feed:"), 2);
  // The blanks around the id are trimmed in the feed link.
  EXPECT_TRUE(page.contains("<a href='cmd:feed:101'>"));
  EXPECT_TRUE(page.contains("She " + kOn + "go" + kOff + " to school.     </td>"));
  EXPECT_TRUE(page.contains("He &lt;b&gt;" + kOn + "like" + kOff + "&lt;/b&gt; tea &amp; milk"));
  // Row 103 belongs to another code and is left out.
  EXPECT_FALSE(page.contains("apple"));
  // No rows, or a code that is not a code: an empty table.
  for (const char* code : {"999999", "031001' or '1'='1", "cmd:031001"}) {
    const QString empty = BuildSentencePage(gsConnUser, code, root.work() + "/basic");
    EXPECT_FALSE(empty.contains("cmd:feed:")) << code;
    EXPECT_TRUE(empty.contains("<table border='0' width='100%' id='table1'>\r\n</table>")) << code;
  }
  const auto row = ReadSentenceRow(gsConnUser, "103");
  ASSERT_TRUE(row.has_value());
  EXPECT_EQ(row->errcode, "041001");
  EXPECT_EQ(row->sentence, "an *a* apple");
  // An unknown id and an empty id both give no row.
  EXPECT_FALSE(ReadSentenceRow(gsConnUser, "999").has_value());
  EXPECT_FALSE(ReadSentenceRow(gsConnUser, "").has_value());
}

TEST_F(SentenceDb, WindowListsAndItsFeedbackLinkClosesItFirst) {
  QStringList opened;
  bool listOpenWhenFeedback = true;
  // Replaces the feedback opener with a recorder. It notes whether the list window was still open
  // when the opener was called.
  FeedbackOpener() = [&](const QString& code, const QString& sentence) {
    listOpenWhenFeedback = gbErrSentenceOpen || frmErrSentenceInstance::IsLoaded();
    opened << code + "|" + sentence;
  };
  OpenErrSentence("031001");
  frmErrSentence* f = frmErrSentenceInstance::Peek();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(gbErrSentenceOpen);
  EXPECT_EQ(f->shownCode(), "031001");
  EXPECT_TRUE(f->isVisible());
  EXPECT_EQ(f->webMain->RunScript("document.querySelectorAll('a').length").toInt(), 2);
  // Opening again refills the same window.
  OpenErrSentence("041001");
  EXPECT_EQ(frmErrSentenceInstance::Peek(), f);
  EXPECT_EQ(f->webMain->RunScript("document.querySelectorAll('a').length").toInt(), 1);

  ASSERT_TRUE(testenv::ClickLikeALearner(f->webMain, "a"));
  ASSERT_TRUE(WaitUntil([&] { return !opened.isEmpty(); }, 5000));
  EXPECT_EQ(opened.first(), "041001|an *a* apple");
  EXPECT_FALSE(listOpenWhenFeedback);
  EXPECT_FALSE(gbErrSentenceOpen);

  // A row removed after the page was built opens nothing.
  OpenErrSentence("031001");
  ExecuteSql(gsConnUser, "delete from errsentence where id = '102'");
  // Calls the navigation handler directly with a feed address whose row is gone.
  frmErrSentenceInstance::Peek()->webMain_BeforeNavigate2("cmd:feed:102");
  PumpFor(200);
  EXPECT_EQ(opened.size(), 1);
  // The window still closes even though no feedback opened.
  EXPECT_FALSE(frmErrSentenceInstance::IsLoaded());
  // The opener is reset so later tests get the default one.
  FeedbackOpener() = nullptr;
}

TEST_F(SentenceDb, ALinkWhileTheWindowFadesOutOpensAFreshOne) {
  OpenErrSentence("031001");
  frmErrSentence* old = frmErrSentenceInstance::Peek();
  // closeForm starts the fade, and the open flag drops at once.
  old->closeForm();
  EXPECT_FALSE(gbErrSentenceOpen);
  OpenErrSentence("041001");
  frmErrSentence* fresh = frmErrSentenceInstance::Peek();
  ASSERT_NE(fresh, nullptr);
  EXPECT_TRUE(old->isUnloading());
  EXPECT_FALSE(fresh->isUnloading());
  EXPECT_TRUE(gbErrSentenceOpen);
  EXPECT_EQ(fresh->shownCode(), "041001");
  // Once the old window's fade ends, the open flag and the fresh window both remain.
  PumpFor(400);  // past the old window's fade
  EXPECT_TRUE(gbErrSentenceOpen);
  EXPECT_TRUE(frmErrSentenceInstance::IsLoaded());
  fresh->Unload();
  DoEvents();
}

}  // namespace
