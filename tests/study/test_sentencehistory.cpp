// The sentence history: the statement by scope, the rows read, the page.
#include "dialogs/sentencehistory.h"
#include "platform/db.h"
#include "tests/support/testenv.h"

#include <gtest/gtest.h>

namespace {

// Turns a UTF-8 literal into a QString so the Chinese expected lines compare as text.
QString U(const char* s) { return QString::fromUtf8(s); }
const QString kIcon = "file:///tmp/w/Lexorin/basic/ui/sentence-ok.gif";

// The unit scope gives the same line whatever rightArea is. The question scope gives its own line
// when rightArea is true and the not-a-question line when it is false. Each line sits in a red
// font tag ending in CRLF, and an empty list shows no icon.
TEST(SentenceHistory, NoneLines) {
  struct Case {
    int scope;
    bool rightArea;
    const char* line;
  } cases[] = {
      {kScopeUnit, true, "抱歉！本單元無歷史造句。"},
      {kScopeUnit, false, "抱歉！本單元無歷史造句。"},
      {kScopeQuestion, true, "抱歉！本題無歷史造句。"},
      {kScopeQuestion, false, "選項非題型項目，無法提供歷史造句。"},
  };
  for (const Case& c : cases) {
    const QString page = SentenceHistoryPage(c.scope, c.rightArea, {}, kIcon);
    EXPECT_TRUE(page.contains("<font color='#FF0000'>" + U(c.line) + "</font>\r\n")) << c.scope << c.rightArea;
    EXPECT_FALSE(page.contains("sentence-ok.gif"));
  }
}

// Each sentence gets one img tag with the given icon, so two rows give two tags. Apostrophes
// become &#39; and <, > and & are escaped, so stored text never turns into markup. A page with
// rows shows none of the empty-list lines.
TEST(SentenceHistory, RowsAreText) {
  const QString page =
      SentenceHistoryPage(kScopeQuestion, true, {"I'm a student.", "<script>alert(1)</script> & <b>x</b>"}, kIcon);
  EXPECT_EQ(page.count("<img src='" + kIcon + "' border='0'>"), 2);
  EXPECT_TRUE(page.contains("color: #008080'>\r\nI&#39;m a student.     </td>"));
  EXPECT_TRUE(page.contains("&lt;script&gt;alert(1)&lt;/script&gt; &amp; &lt;b&gt;x&lt;/b&gt;"));
  EXPECT_FALSE(page.contains("<script>"));
  EXPECT_FALSE(page.contains("<b>"));
  EXPECT_FALSE(page.contains(U("歷史造句")));
  EXPECT_TRUE(page.endsWith("</table>\r\n</body>\r\n</html>\r\n"));
}

// The question scope compares qcode with the node key minus its QUIZ_ prefix, or with the key
// itself. The unit scope matches with like on four characters plus %, taken from unitId or, when
// unitId is empty, from the node key ("E1U20" gives "E1U2%"). The value is always bound as a
// parameter.
TEST(SentenceHistory, ScopeByQuestionOrUnit) {
  struct Case {
    int scope;
    const char* nodeKey;
    const char* unitId;
    bool rightArea;
    const char* sql;
    const char* param;
  } cases[] = {
      {kScopeQuestion, "QUIZ_E1Q1", "E1U1", true, "select * from UserSntn where qcode = ?", "E1Q1"},
      {kScopeUnit, "QUIZ_E1Q1", "E1U1", true, "select * from UserSntn where Qcode like ?", "E1U1%"},
      {kScopeUnit, "E1U20", "", false, "select * from UserSntn where Qcode like ?", "E1U2%"},
      {kScopeQuestion, "E1U2", "", false, "select * from UserSntn where qcode = ?", "E1U2"},
  };
  for (const Case& c : cases) {
    const HistoryQuery q = SentenceHistoryQuery(c.scope, c.nodeKey, c.unitId, c.rightArea);
    EXPECT_EQ(q.sql, QString(c.sql)) << c.nodeKey;
    EXPECT_EQ(q.params, SqlParams({QString(c.param)})) << c.nodeKey;
  }
}

TEST(SentenceHistory, RowsReadFromTheUserDatabase) {
  testenv::WorkRoot root;
  const QString db = root.path() + "/userData.mdb";
  {
    auto d = Database::Create(db);
    ASSERT_TRUE(d);
    // qcode is created with COLLATE NOCASE. The rows include a curly apostrophe and surrounding
    // blanks.
    ASSERT_TRUE(d->execScript("CREATE TABLE UserSntn (id TEXT, qcode TEXT COLLATE NOCASE, Sentence TEXT, date TEXT);"));
    for (const auto& [q, s] : std::initializer_list<std::pair<const char*, const char*>>{
             {"E1Q1", "  I\u2019m a student. "}, {"E1Q2", "Mr. Wang is our teacher."}, {"E1Q1", "Hi' or '1'='1"}})
      ASSERT_TRUE(d->exec("insert into UserSntn values ('1', ?, ?, '')", {QString(q), U(s)}));
  }
  // Reading trims each sentence and turns U+2019 into a plain apostrophe. The matching rows come
  // back in the order inserted, and the SQL-like text comes back as an ordinary sentence.
  EXPECT_EQ(ReadHistorySentences(db, SentenceHistoryQuery(kScopeQuestion, "QUIZ_E1Q1", "E1U1", true)),
            QStringList({"I'm a student.", "Hi' or '1'='1"}));
  // The unit scope takes the first four characters of the unit id.
  EXPECT_EQ(ReadHistorySentences(db, SentenceHistoryQuery(kScopeUnit, "QUIZ_E1Q2", "E1Q2-UNIT", true)),
            QStringList({"Mr. Wang is our teacher."}));
  // A node key with an apostrophe is a value, not SQL.
  EXPECT_TRUE(ReadHistorySentences(db, SentenceHistoryQuery(kScopeQuestion, "QUIZ_x' or '1'='1", "", true)).isEmpty());
  // No user database: nothing to list.
  EXPECT_TRUE(ReadHistorySentences(root.path() + "/missing.mdb",
                                   SentenceHistoryQuery(kScopeQuestion, "QUIZ_E1Q1", "E1U1", true))
                  .isEmpty());
}

}  // namespace
