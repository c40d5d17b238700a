/*
 * Checks how a scrambled lesson page becomes HTML that a view can load. PrepareLessonHtml is
 * tested on text alone: it drops one leading "?", puts the course folder in front of relative
 * "pic/" and "css/" references, and replaces a lowercase "<body " with the guard attributes. The
 * fixture writes scrambled Big5 pages, each led by a line end, into a course folder under a work
 * root. PrepareLessonPage then reads a page by its tag, writes tmp.htm and returns a file URL
 * carrying a "tid" query item. Refused tags, missing pages and an unwritable tmp.htm all give ok
 * false and "about:blank".
 */
#include "mainwindow/lessonpage.h"

#include "foundation/digest.h"
#include "foundation/helpers.h"
#include "platform/big5.h"
#include "platform/files.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QUrl>
#include <QUrlQuery>
#include <gtest/gtest.h>

TEST(LessonPage, PreparesDescrambledText) {
  const QString c = "/w/Lexorin/ENG101";
  // The guard takes the place of the whole "<body " including its blank, so "<body class='x'>"
  // turns into guard + "class='x'>".
  const QString guard = kBodyGuardAttributes;
  struct Case {
    QString in, out;
  };
  // The folder goes in front of each relative reference with a slash between them, whatever quote
  // surrounds it or none: "pic/a.png" under c becomes "/w/Lexorin/ENG101/pic/a.png".
  const Case cases[] = {
      {"?<p>x</p>", "<p>x</p>"},                      // one leading "?" dropped
      {"??a", "?a"},                                  // only one
      {"a?b", "a?b"},                                 // not at the start: kept
      {"<img src='pic/a.png'>", "<img src='" + c + "/pic/a.png'>"},
      {"<link href=\"css/l.css\"><img src=pic/b.svg>", "<link href=\"" + c + "/css/l.css\"><img src=" + c + "/pic/b.svg>"},
      {"Pic/a.png CSS/x", "Pic/a.png CSS/x"},         // case-sensitive
      {"<body class='x'>", guard + "class='x'>"},
      {"<BODY class='x'>", "<BODY class='x'>"},
      {"<body>", "<body>"},                           // only "<body " with a blank
      {"", ""},
  };
  for (const Case& t : cases) EXPECT_EQ(PrepareLessonHtml(t.in, c), t.out) << t.in.toStdString();

  // A course folder that itself holds "css/" or "pic/" is put in once.
  const QString odd = "/tmp/css/pic/Lexorin/C1";
  // Both "css/" and "pic/" appear inside odd, so rewriting the output a second time would nest
  // folders; the expected text shows each reference prefixed exactly once.
  EXPECT_EQ(PrepareLessonHtml("pic/a css/b", odd), odd + "/pic/a " + odd + "/css/b");
  EXPECT_TRUE(guard.startsWith("<body ONDRAGSTART='window.event.returnValue=false' ONCONTEXTMENU="));
  EXPECT_TRUE(guard.endsWith("onSelectStart='event.returnValue=false' "));
}

class LessonPageFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // tmp.htm sits in the basic folder beside the course folder, so both folders must exist before
    // any page is written or prepared.
    course_ = root_.path() + "/Lexorin/C1";
    ASSERT_TRUE(MakeFolder(course_));
    ASSERT_TRUE(MakeFolder(root_.path() + "/Lexorin/basic"));
    tmp_ = root_.path() + "/Lexorin/basic/tmp.htm";
  }
  void WritePage(const QString& name, const QString& body) {
    // Stored pages start with a line end, then the scrambled text.
    testenv::WriteFile(course_ + "/" + name + ".xtm", "\r\n" + ToBig5(HtmlScramble(body, {3, 7, 11, 19})));
  }
  testenv::WorkRoot root_;
  QString course_, tmp_;
};

// The tid value passes through unchanged as the URL's query item, and the written file is read
// back with FromBig5, so the page is stored in Big5.
TEST_F(LessonPageFile, WritesTmpAndGivesCacheBustingUrl) {
  WritePage("U1", QString::fromUtf8("?<html><body class='l'><h1>第一課</h1><img src='pic/a.svg'></body></html>"));
  const LessonPage page = PrepareLessonPage(course_, "U1", tmp_, "123456789012345");
  ASSERT_TRUE(page.ok);
  const QUrl url(page.url);
  EXPECT_EQ(url.scheme(), "file");
  EXPECT_EQ(url.toLocalFile(), tmp_);
  EXPECT_EQ(QUrlQuery(url).queryItemValue("tid"), "123456789012345");
  const QString html = FromBig5(testenv::ReadFile(tmp_));
  EXPECT_TRUE(html.startsWith("<html>" + kBodyGuardAttributes + "class='l'>")) << html.toStdString();
  EXPECT_TRUE(html.contains(QString::fromUtf8("<h1>第一課</h1>")));
  EXPECT_TRUE(html.contains("src='" + course_ + "/pic/a.svg'"));
}

TEST_F(LessonPageFile, RefusedOrUnreadablePagesGiveAnEmptyPage) {
  WritePage("U1", "<body >x");
  testenv::WriteFile(root_.path() + "/Lexorin/outside.xtm", "\r\n" + ToBig5(HtmlScramble("<p>secret</p>", {1, 2, 3, 4})));
  // "../outside" names a real scrambled page one folder up, "sub/U1" carries a slash, "missing"
  // has no file and "" is empty, so none of them may be read.
  for (const char* tag : {"../outside", "sub/U1", "missing", ""}) {
    const LessonPage page = PrepareLessonPage(course_, tag, tmp_, "1");
    EXPECT_FALSE(page.ok) << tag;
    EXPECT_EQ(page.url, "about:blank") << tag;
  }
  // Refused and unreadable tags leave no tmp.htm behind.
  EXPECT_FALSE(FileExists(tmp_));
  // An unwritable tmp.htm (its folder is gone) also shows the empty page.
  const LessonPage page = PrepareLessonPage(course_, "U1", root_.path() + "/nofolder/x/tmp.htm", "1");
  EXPECT_FALSE(page.ok);
  EXPECT_EQ(page.url, "about:blank");
}

TEST(LessonPage, DemoCoursePagesDescramble) {
  // The course path comes from a build-time macro, and the test stops with "demo course not built"
  // when the page file is absent.
  const QString course = QStringLiteral(LEXORIN_COURSE_BUILD_DIR "/ENG101/ENG101");
  ASSERT_TRUE(FileExists(course + "/E1U1.xtm")) << "demo course not built";
  testenv::WorkRoot root;
  const QString tmp = root.path() + "/tmp.htm";
  const LessonPage page = PrepareLessonPage(course, "E1U1", tmp, "42");
  ASSERT_TRUE(page.ok);
  const QString html = FromBig5(testenv::ReadFile(tmp));
  // Failure messages show only the first 300 characters of the page.
  EXPECT_TRUE(html.startsWith("<html>")) << html.left(300).toStdString();
  EXPECT_TRUE(html.contains(course + "/css/lesson.css")) << html.left(300).toStdString();
  EXPECT_TRUE(html.contains(course + "/pic/")) << html.left(300).toStdString();
  EXPECT_FALSE(html.startsWith("?"));
}
