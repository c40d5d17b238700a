/*
 * Exercises the shared helpers through their public calls alone: word matching and splicing,
 * error-code extraction, page headers, dates, unique numbers, key filters, e-mail checks, Big5
 * files, files and folders, the desktop and processes. The clock and shell tests install a fake
 * with SetClock or SetShell, make the call under test, then hand SetClock or SetShell nullptr
 * before the fake object goes out of scope. Each table-driven test streams its inputs into the
 * failure message, so a failing row can be found.
 */
#include "foundation/helpers.h"
#include "platform/big5.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "tests/support/testenv.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

TEST(Words, IsWordAtAcceptsOnlyWholeWords) {
  struct Case {
    const char* text;
    int pos;
    const char* word;
    bool expected;
  };
  const Case cases[] = {
      {"I am here", 3, "am", true},
      {"I amen", 3, "am", false},          // part of a longer word
      {"I am", 3, "am", true},             // ends the text
      {"I am, he is", 3, "am", true},      // the marks that end a word
      {"am I?", 1, "am", true},
      {"I am; he is", 3, "am", true},
      {"Can I swim?", 7, "swim", true},
      {"I can swim.", 7, "swim", true},    // before a final "." or "!"
      {"I can swim!", 7, "swim", true},
      {"I can’t swim.", 3, "can", false},  // the apostrophe is inside a word
      {"I can-do", 3, "can", false},
      {"Santa is here", 5, "a", false},    // must also begin a word
      {"I saw a cat.", 7, "a", true},
      {"I saw.a cat", 7, "a", true},
      {"I AM here", 3, "am", false},       // exact comparison
      {"I am here", 2, "am", false},       // not at that position
      {"I am", 4, "am", false},            // runs past the end
      {"I am", 0, "I", false},
      {"I am", 1, "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsWordAt(QString::fromUtf8(c.text), c.pos, QString::fromUtf8(c.word)), c.expected)
        << c.text << " @" << c.pos << " " << c.word;
}

// Same 1-based position as IsWordAt. Only sOld's length is used: at position 2 of "abcdef", two
// characters ("bc") are dropped and "Z" is put in their place, giving "aZdef".
TEST(Words, ReplaceAtSplicesWithoutChecking) {
  EXPECT_EQ(ReplaceAt("I can swim.", 3, "can", "be able to"), "I be able to swim.");
  EXPECT_EQ(ReplaceAt("I can swim.", 7, "swim", "run"), "I can run.");
  EXPECT_EQ(ReplaceAt("abcdef", 2, "xy", "Z"), "aZdef");  // sOld is not checked
  EXPECT_EQ(ReplaceAt("a cat", 1, "a", "one"), "one cat");
}

// Digits are collected past any other character, a '#' ends the scan and at most six are kept. So
// "!1!2!3!4!5!6!7" gives "123456", and "#123" gives an empty code.
TEST(Words, EngineErrCode) {
  const std::pair<const char*, const char*> cases[] = {
      {"!000012#some text", "000012"}, {"021011", "021011"},     {"  0210 # x", "0210"},
      {"!1!2!3!4!5!6!7", "123456"},   {"12345678", "123456"},   {"", ""},
      {"#123", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(GetEngineErrCode(in), out) << in;
}

TEST(Pages, HeaderAndFooterTexts) {
  const QString head =
      "<html>\r\n<head>\r\n<meta http-equiv='Content-Type' content='text/html; charset=big5'>\r\n"
      "<title></title>\r\n</head>\r\n<style>\r\nbody {\r\n   border-style:none; background-color: #FFFFFF;\r\n"
      "}\r\n</style>\r\n";
  // Lines end in CR LF, and an empty colour falls back to #BBD1FF. Any section name other than
  // HEADER or FOOTER in this table gives an empty string.
  EXPECT_EQ(GetHtmlHeadFoot("HEADER", "#FFFFFF"), head);
  QString defaultHead = head;
  defaultHead.replace("#FFFFFF", "#BBD1FF");
  EXPECT_EQ(GetHtmlHeadFoot("HEADER", ""), defaultHead);
  EXPECT_EQ(GetHtmlHeadFoot("FOOTER", "#FFFFFF"), "</body>\r\n</html>\r\n");
  EXPECT_EQ(GetHtmlHeadFoot("BODY", "#FFFFFF"), "");
}

TEST(Dates, DateToStrHasNoLeadingZeros) {
  EXPECT_EQ(DateToStr(QDate(2013, 5, 3), "-"), "2013-5-3");
  EXPECT_EQ(DateToStr(QDate(2013, 12, 31), "/"), "2013/12/31");
  // The time part of a QDateTime is ignored, so 23:59:59 still prints the same day.
  EXPECT_EQ(DateToStr(QDateTime(QDate(2000, 1, 1), QTime(23, 59, 59)), "/"), "2000/1/1");
}

// The returned time is whatever the test last stored in t.
class FixedClock : public IClock {
 public:
  QDateTime t;
  QDateTime now() override { return t; }
};

TEST(UniqueNo, SecondsSince2006ThenFiveDigits) {
  // Ten seconds after 2006-01-01 00:00 gives "10" and five more digits, seven characters in all.
  const QString n = GetUniqueNoAt(QDateTime(QDate(2006, 1, 1), QTime(0, 0, 10)));
  ASSERT_EQ(n.size(), 7);
  EXPECT_TRUE(n.startsWith("10"));
  const int digits = n.mid(2).toInt();
  EXPECT_GE(digits, 1);
  EXPECT_LE(digits, 99999);

  // One day later: 86400 seconds, whatever the local time zone.
  FixedClock clock;
  clock.t = QDateTime(QDate(2006, 1, 2), QTime(0, 0, 0));
  SetClock(&clock);
  const QString m = GetUniqueNo();
  // Removed before the checks: clock lives on the stack and must not stay installed after this
  // test.
  SetClock(nullptr);
  EXPECT_EQ(m.size(), 10);
  EXPECT_TRUE(m.startsWith("86400"));
}

TEST(UniqueNo, NoRepeatWithinOneSecondEvenInABurst) {
  const QDateTime t(QDate(2026, 12, 12), QTime(13, 0, 0));
  QSet<QString> seen;
  for (int i = 0; i < 20000; ++i) {
    const QString n = GetUniqueNoAt(t);
    ASSERT_FALSE(seen.contains(n)) << "repeated " << n.toStdString() << " after " << i;
    seen.insert(n);
    const QString digits = n.right(5);
    // The five-digit part runs from 00001 to 99999, so "00000" never appears.
    ASSERT_NE(digits, "00000");
  }
}

TEST(UniqueNo, PastAllNumbersOfASecondTheSecondsMoveOn) {
  // Twice what one second can give, all asked at the same moment.
  const QDateTime t(QDate(2026, 12, 13), QTime(9, 0, 0));
  const QString first = GetUniqueNoAt(t);
  // Dropping the last five digits leaves the seconds count, however many digits it has.
  const qint64 secs = first.left(first.size() - 5).toLongLong();
  QSet<QString> seen{first};
  qint64 lastSecs = secs;
  for (int i = 1; i < 200000; ++i) {
    const QString n = GetUniqueNoAt(t);
    ASSERT_FALSE(seen.contains(n)) << "repeated " << n.toStdString() << " after " << i;
    seen.insert(n);
    lastSecs = n.left(n.size() - 5).toLongLong();
  }
  // One second holds 99999 numbers. 99999 × 2 = 199998 is below 200000, so the last numbers borrow
  // a third second, secs + 2.
  EXPECT_EQ(lastSecs, secs + 2);  // 200000 numbers span three seconds of 99999
  // The clock reaching a second that was borrowed goes on from there.
  EXPECT_FALSE(seen.contains(GetUniqueNoAt(t.addSecs(1))));
}

// FilterKeyCase maps the key by sCase and lets space and '-' through only with allowSpace.
// FilterKeyAccount also lets '-', '.' and '_' through. Both drop '@', '!' and Tab (9), returning
// 0.
TEST(KeyFilters, FilterKeyCaseAndAccount) {
  struct Case {
    int key;
    const char* sCase;
    bool allowSpace;
    int caseResult;
    int accountResult;
  };
  const Case cases[] = {
      {'a', "UPPER", false, 'A', 'A'}, {'A', "LOWER", false, 'a', 'a'}, {'q', "", false, 'q', 'q'},
      {'Z', "UPPER", false, 'Z', 'Z'}, {'5', "UPPER", false, '5', '5'}, {13, "", false, 13, 13},
      {8, "", false, 8, 8},            {22, "", false, 22, 22},          // Ctrl+V
      {' ', "", false, 0, 0},          {' ', "", true, ' ', ' '},        {'-', "", false, 0, '-'},
      {'-', "", true, '-', '-'},       {'.', "", false, 0, '.'},         {'_', "", true, 0, '_'},
      {'@', "", true, 0, 0},           {'!', "UPPER", true, 0, 0},       {9, "", true, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FilterKeyCase(c.key, c.sCase, c.allowSpace), c.caseResult) << c.key << " " << c.sCase;
    EXPECT_EQ(FilterKeyAccount(c.key, c.sCase, c.allowSpace), c.accountResult) << c.key << " " << c.sCase;
  }
}

TEST(KeyFilters, InputKeyCodes) {
  // Each code that is kept comes back unchanged, and each code that is swallowed comes back as 0.
  const int kept[] = {8, 13, 32, 33, 35, 36, 37, 39, 46, 48, 57, 65, 90, 97, 122, 186, 188, 189, 190, 191, 222};
  for (int k : kept) EXPECT_EQ(IsInputKeyCode(k), k) << k;
  const int swallowed[] = {9, 16, 27, 34, 38, 40, 45, 112 + 32, 123, 187, 192, 47, 64, 91};
  for (int k : swallowed) EXPECT_EQ(IsInputKeyCode(k), 0) << k;
}

TEST(Email, IsValidEmail) {
  const std::pair<const char*, bool> cases[] = {
      {"a@b.c", false},         // too short
      {"ab@c.de", true},        {"abcdef", false},  // no "@" or "."
      {"abc@def", false},       {"abcd.ef", false}, {".b@c.de", false},
      {"@bc.def", false},       {"ab@c.d.", false}, {"ab@cde@", false},
  };
  for (const auto& [mail, ok] : cases) EXPECT_EQ(IsValidEmail(mail), ok) << mail;
}

// A file needs its two leading bytes ("\r\n" here) so that the body survives the read. A file of
// one byte, or one that is missing, reads as empty.
TEST(Big5Files, ReadDropsTheFirstTwoBytesAndKeepsTheRestAsItIs) {
  QTemporaryDir dir;
  const QString body = QString::fromUtf8("第一課 Lesson\r\nline\ttwo\n");
  testenv::WriteFile(dir.path() + "/page.htm", "\r\n" + ToBig5(body));
  EXPECT_EQ(ReadBig5File(dir.path() + "/page.htm"), body);
  EXPECT_EQ(ReadBig5File2(dir.path() + "/page.htm"), body);
  EXPECT_EQ(ReadBig5File(dir.path() + "/missing.htm"), "");
  testenv::WriteFile(dir.path() + "/one", "x");
  EXPECT_EQ(ReadBig5File(dir.path() + "/one"), "");

  // Written as Big5 bytes, replacing what was there.
  ASSERT_TRUE(WriteBig5File(dir.path() + "/page.htm", QString::fromUtf8("\r\n課程 ok")));
  // The bytes on disk are the Big5 form of the whole text, leading CR LF included.
  EXPECT_EQ(testenv::ReadFile(dir.path() + "/page.htm"), ToBig5(QString::fromUtf8("\r\n課程 ok")));
  EXPECT_EQ(ReadBig5File(dir.path() + "/page.htm"), QString::fromUtf8("課程 ok"));
  EXPECT_FALSE(WriteBig5File(dir.path() + "/no/such/folder/x.htm", "x"));
}

TEST(Files, FileVersionAndExistence) {
  // The updater built next to the tests must report 1.0.0.0. A missing file gives an empty string.
  EXPECT_EQ(GetFileVersion(testenv::BinDir() + "/updater"), "1.0.0.0");
  EXPECT_EQ(GetFileVersion(testenv::BinDir() + "/no-such-file"), "");
  QTemporaryDir dir;
  EXPECT_TRUE(FolderExists(dir.path()));
  // FileExists is false for a folder, even one that exists.
  EXPECT_FALSE(FileExists(dir.path()));
  EXPECT_FALSE(FileExists(dir.path() + "/x"));
}

class RecordingShell : public IShell {
 public:
  QStringList urls;
  bool execute(const QString&, const QString&, const QString&) override { return false; }
  bool openUrl(const QString& url) override {
    urls << url;
    // Returning false lets the test show that OpenUrlInIE passes the URL unchanged and does not
    // act on the result.
    return false;  // a failing browser is ignored
  }
};

TEST(Desktop, OpenUrlInIEUsesTheDesktopBrowser) {
  RecordingShell shell;
  SetShell(&shell);
  OpenUrlInIE("http://127.0.0.1:1/p_download_ace.asp");
  SetShell(nullptr);
  EXPECT_EQ(shell.urls, QStringList{"http://127.0.0.1:1/p_download_ace.asp"});
}

TEST(Desktop, CenterFormCentresOnTheScreen) {
  QWidget w;
  w.resize(200, 100);
  CenterForm(&w);
  const QRect s = QGuiApplication::primaryScreen()->geometry();
  // Integer division, taken from the screen's own origin: on a 1920-wide screen at x 0, (1920 −
  // 200) / 2 = 860.
  EXPECT_EQ(w.x(), s.x() + (s.width() - 200) / 2);
  EXPECT_EQ(w.y(), s.y() + (s.height() - 100) / 2);
  CenterForm(nullptr);  // harmless
}

TEST(Processes, KillProcessWithExitCode) {
  // A 30-second sleep gives a process that is still running when it is killed.
  const long long pid = StartHidden("/bin/sleep", {"30"});
  ASSERT_GT(pid, 0);
  EXPECT_TRUE(KillProcess(pid, 0));
  int code = 0;
  // Waits up to 5000 ms for the killed process and fills code. Its value is not checked.
  EXPECT_TRUE(WaitForExit(pid, 5000, &code));
  // A pid of −1 names no process, so the kill is refused.
  EXPECT_FALSE(KillProcess(-1, 0));
}

}  // namespace
