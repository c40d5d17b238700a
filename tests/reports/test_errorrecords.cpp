// The error-record overview: the page from fixture databases, and the
// page itself in a real browser pane (folding, marking, the code link).
#include "mainwindow/errorrecords.h"
#include "platform/db.h"
#include "platform/pump.h"
#include "platform/web/browserpane.h"
#include "tests/support/paneclick.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using errorrecords::BuildOverviewPage;

namespace {

// Shorthand for QString::fromUtf8, used for the Chinese texts the page contains.
QString U(const char* s) { return QString::fromUtf8(s); }

struct Overview : ::testing::Test {
  QTemporaryDir dir;
  QString err, user;
  void SetUp() override {
    err = dir.path() + "/err4list.mdb";
    user = dir.path() + "/userData.mdb";
    // A type id is the first three characters of a six-character code. The '02_' type holds the
    // LIKE wildcard _, so an unescaped prefix search would also catch 021 codes. 021003 has a NULL
    // outline and 021011 has markup in its outline.
    Database::Create(err)->execScript(
        "CREATE TABLE errtype (errtype_id TEXT COLLATE NOCASE, errtype TEXT COLLATE NOCASE);"
        "CREATE TABLE errmain (errcode TEXT COLLATE NOCASE, outline TEXT COLLATE NOCASE);"
        "INSERT INTO errtype VALUES ('000', 'Capitals & marks');"
        "INSERT INTO errtype VALUES ('02_', 'Wildcard type');"
        "INSERT INTO errtype VALUES ('021', 'Names');"
        "INSERT INTO errtype VALUES ('051', 'Doubled words');"
        "INSERT INTO errmain VALUES ('000003', 'First letter');"
        "INSERT INTO errmain VALUES ('021003', NULL);"
        "INSERT INTO errmain VALUES ('021011', 'Names <capital>');");
    Database::Create(user)->execScript(
        "CREATE TABLE errsentence (id TEXT, sentence TEXT, errcode TEXT COLLATE NOCASE, date TEXT);");
  }
  // Adds one record; only its id and code matter to the page.
  void Add(const QString& id, const QString& code) {
    ExecuteSql(user, "insert into errsentence values (?, 'x', ?, '')", {id, code});
  }
};

TEST_F(Overview, NoRecords) {
  const auto page = BuildOverviewPage(err, user, dir.path());
  EXPECT_EQ(page.codeLines, 0);
  EXPECT_TRUE(page.html.contains(U("目前尚無任何犯錯記錄。")));
  // With no records there is no type header to fold, so no extendArea link appears.
  EXPECT_FALSE(page.html.contains("extendArea('"));
}

TEST_F(Overview, RecordsOfOneCodeOnly) {
  Add("1", "021011");
  Add("2", "021011");
  const auto page = BuildOverviewPage(err, user, dir.path());
  EXPECT_EQ(page.codeLines, 1);
  EXPECT_TRUE(page.html.contains(U("以下是依據您的犯錯類別所歸納整理的記錄。")));
  EXPECT_EQ(page.html.count("javascript:extendArea('"), 1) << "only type 021; '02_' is no wildcard";
  EXPECT_TRUE(page.html.contains("<table width='100%' id='div021' style='display:none;'>"));
  EXPECT_TRUE(page.html.contains("<td id='td_021011' width='98%' align='left'>"));
  EXPECT_TRUE(page.html.contains("href='cmd:errcode:021011' onclick=\"javascript:selectTD('td_021011');\""));
  EXPECT_TRUE(page.html.contains("Names &lt;capital&gt;"));
  // The count of the code's two records appears in the highlight colour.
  EXPECT_TRUE(page.html.contains("color: #FFCC00'>2</font>"));
  EXPECT_TRUE(page.html.contains("/ui/flash-err.gif' border='0'>"));
}

TEST_F(Overview, NullOutlineAndCodesMissingFromTheList) {
  Add("1", "021003");
  Add("2", "051009");  // a code the error list does not name
  const auto page = BuildOverviewPage(err, user, dir.path());
  // A NULL outline shows as the word Null in white.
  EXPECT_TRUE(page.html.contains("color: #FFFFFF'>Null</font>"));
  EXPECT_TRUE(page.html.contains("javascript:extendArea('051');"));
  EXPECT_TRUE(page.html.contains("id='div051' style='display:none;'>\r\n</table>")) << "a type with no code lines";
  // Only 021003 gets a code line. 051009 has no errmain row, so type 051 shows with an empty
  // table.
  EXPECT_EQ(page.codeLines, 1);
  EXPECT_TRUE(page.html.contains("Capitals") == false) << "no records of type 000";
}

TEST_F(Overview, MissingDatabasesGiveTheEmptyPage) {
  const auto page = BuildOverviewPage(dir.path() + "/none.mdb", user, dir.path());
  // ok is false because the error list could not be opened, yet the page is still the no-records
  // page.
  EXPECT_FALSE(page.ok);
  EXPECT_TRUE(page.html.contains(U("目前尚無任何犯錯記錄。")));
}

// Records are counted per code as the NOCASE column compares them: the
// case of ASCII letters is ignored, that of other letters is not, and a
// record without a code counts nowhere.
TEST_F(Overview, CodesCountTogetherWhateverTheCaseOfTheirAsciiLetters) {
  ExecuteSql(err, "insert into errtype values ('Ab', 'Letters'), (?, 'Umlaut')", {U("Äb")});
  ExecuteSql(err, "insert into errmain values ('Ab01', 'Letters one'), ('Ab02', 'Letters two'), (?, 'Umlaut one')",
             {U("Äb01")});
  int id = 0;
  // ab01, AB01 and Ab01 fold into Ab01 (3) and aB02 into Ab02 (1). Äb01 matches only itself (1),
  // and äb01 matches no code, since NOCASE folds ASCII letters only.
  for (const char* code : {"ab01", "AB01", "Ab01", "aB02", "äb01", "Äb01"}) Add(QString::number(++id), U(code));
  ExecuteSql(user, "insert into errsentence values ('n', 'x', NULL, '')");
  const auto page = BuildOverviewPage(err, user, dir.path());
  const QString count = QStringLiteral("</font>\r\n</a>\r\n&nbsp;&nbsp;&nbsp;&nbsp;<font style='font-family: Arial; "
                                       "font-size: 12px; color: #FFCC00'>");
  // Three code lines: Ab01, Ab02 and Äb01. The Letters type total is 3 + 1 = 4.
  EXPECT_EQ(page.codeLines, 3);
  EXPECT_TRUE(page.html.contains("Letters one" + count + "3</font>"));
  EXPECT_TRUE(page.html.contains("Letters two" + count + "1</font>"));
  EXPECT_TRUE(page.html.contains("Umlaut one" + count + "1</font>")) << "\"äb01\" is another code";
  EXPECT_TRUE(page.html.contains("color: #FFCC00'>Letters</font>\r\n&nbsp;&nbsp;&nbsp;&nbsp;<font style='font-family: "
                                 "Arial; font-size: 14px; color: #FFCC00'>4</font>"));
}

TEST(OverviewLike, EscapesWildcards) {
  // LikePrefix escapes _, % and the backslash itself with a backslash and appends %, so a type id
  // matches only as a literal prefix.
  EXPECT_EQ(errorrecords::LikePrefix("02_"), "02\\_%");
  EXPECT_EQ(errorrecords::LikePrefix("5%"), "5\\%%");
  EXPECT_EQ(errorrecords::LikePrefix("a\\b"), "a\\\\b%");
}

// The page in a browser pane: a type click unfolds its codes, a code
// click marks its cell and navigates to "cmd:errcode:<code>".
TEST_F(Overview, ClickingACodeLineInTheBrowser) {
  Add("1", "021011");
  Add("2", "000003");
  const auto page = BuildOverviewPage(err, user, dir.path());
  BrowserPane pane;
  QStringList seen;
  // Records every address the page opens; the waits below look for the code clicks in this list.
  pane.setBeforeNavigate([&](const QString& url) {
    seen << url;
    return true;
  });
  pane.resize(500, 400);
  pane.show();
  pane.WriteHtml(page.html, dir.path());
  ASSERT_TRUE(pane.WaitLoaded());
  auto js = [&](const QString& s) { return pane.RunScript(s); };
  // ClickLikeALearner clicks the element the selector finds; a miss fails the test at once.
  auto click = [&](const QString& selector) { ASSERT_TRUE(testenv::ClickLikeALearner(&pane, selector)) << selector.toStdString(); };
  EXPECT_EQ(js("document.getElementById('div021').style.display").toString(), "none");
  click("a[href*=\"extendArea('021')\"]");
  ASSERT_TRUE(WaitUntil([&] { return js("document.getElementById('div021').style.display").toString() == "inline"; },
                        5000));
  EXPECT_EQ(js("document.getElementById('imgon021').style.display").toString(), "inline");
  EXPECT_EQ(js("document.getElementById('imgoff021').style.display").toString(), "none");

  click("#td_021011 a");
  ASSERT_TRUE(WaitUntil([&] { return seen.contains("cmd:errcode:021011"); }, 5000)) << seen.join(' ').toStdString();
  // The chosen cell turns black. After a second code is chosen, the earlier cell goes back to
  // rgb(88, 88, 88).
  EXPECT_EQ(js("document.getElementById('td_021011').style.background").toString(), "rgb(0, 0, 0)");
  // A second code: the first cell returns to the page's grey.
  click("a[href*=\"extendArea('000')\"]");
  ASSERT_TRUE(WaitUntil([&] { return js("document.getElementById('div000').style.display").toString() == "inline"; },
                        5000));
  click("#td_000003 a");
  ASSERT_TRUE(WaitUntil([&] { return seen.contains("cmd:errcode:000003"); }, 5000));
  EXPECT_EQ(js("document.getElementById('td_021011').style.background").toString(), "rgb(88, 88, 88)");
  EXPECT_EQ(js("document.getElementById('td_000003').style.background").toString(), "rgb(0, 0, 0)");
  // The page is still there: every program address was cancelled.
  EXPECT_TRUE(js("document.getElementById('div021') != null").toBool());

  // Folding again.
  click("a[href*=\"extendArea('021')\"]");
  ASSERT_TRUE(WaitUntil([&] { return js("document.getElementById('div021').style.display").toString() == "none"; },
                        5000));
}

// Type names and descriptions holding markup and quotes show as the text
// they are, in the page and in every attribute and script they reach.
TEST_F(Overview, HostileTextShowsAsText) {
  // This text combines markup carrying an onerror script with both kinds of quote. It is put into
  // a type name and an outline, and a quote also goes into a type id and a code, which reach
  // element ids and script calls.
  const QString hostile = U("<img src=x onerror=\"document.title='pwned'\">it's \"quoted\"");
  ExecuteSql(err, "update errtype set errtype = ? where errtype_id = '021'", {hostile});
  ExecuteSql(err, "update errmain set outline = ? where errcode = '021011'", {hostile});
  ExecuteSql(err, "insert into errtype values (?, 'Quote type')", {QString("0'9")});
  ExecuteSql(err, "insert into errmain values (?, 'Quote code')", {QString("0'9001")});
  Add("1", "021011");
  Add("2", "0'9001");
  const auto page = BuildOverviewPage(err, user, dir.path());
  // The raw page must not contain the tag unescaped.
  EXPECT_FALSE(page.html.contains("<img src=x"));
  BrowserPane pane;
  pane.resize(500, 400);
  pane.show();
  pane.WriteHtml(page.html, dir.path());
  ASSERT_TRUE(pane.WaitLoaded());
  // A pause so that an onerror handler would have had time to run.
  PumpFor(300);
  EXPECT_NE(pane.RunScript("document.title").toString(), "pwned");
  EXPECT_EQ(pane.RunScript("document.querySelectorAll('img[src=x]').length").toInt(), 0);
  // The cell shows the text literally, quotes included.
  EXPECT_EQ(pane.RunScript("document.getElementById('td_021011').textContent.indexOf(" + QString("'it\\'s \"quoted\"'") +
                           ") >= 0").toBool(), true);
  // The quoted code keeps its cell id and folding.
  EXPECT_TRUE(pane.RunScript("document.getElementById(\"td_0'9001\") != null").toBool());
  // The type's fold table keeps the quote in its id.
  EXPECT_TRUE(pane.RunScript("document.getElementById(\"div0'9\") != null").toBool());
}

}  // namespace
