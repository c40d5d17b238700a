#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/setupfile.h"
#include "platform/big5.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <functional>
#include <sys/stat.h>
#include <gtest/gtest.h>

namespace {
QString Bytes(const QString& path) { return FromBig5(testenv::ReadFile(path)); }
}  // namespace

TEST(SettingsFile, ReadCases) {
  struct Case {
    const char* content;
    const char* key;
    const char* value;
  } cases[] = {
      {"a = b\r\n", "a", "b"},
      {"a=b=c\r\n", "a", "b"},
      {"k=1\r\nk=2\r\n", "k", "1"},           // the first of duplicate keys wins
      {"\r\n   \r\nx=1\r\n", "x", "1"},       // blank lines are skipped
      {"=x\r\n", "", "x"},                     // an empty key is an entry too
      {"lonely line\r\n", "lonely line", ""},  // no "=": the line is the key
      {"A=1\r\n", "a", ""},                    // keys compare exactly
      {"x=1\n", "x", "1"},                     // LF-only files read alike
  };
  testenv::WorkRoot root;
  const QString path = root.path() + "/s.set";
  for (const Case& c : cases) {
    testenv::WriteFile(path, c.content);
    EXPECT_EQ(SetFileValue(path, "R", c.key, ""), QString::fromUtf8(c.value)) << c.content;
  }
  EXPECT_EQ(SetFileValue(root.path() + "/missing.set", "R", "a", ""), "");
}

TEST(SettingsFile, WriteCases) {
  struct Case {
    const char* file;
    const char* content;
    const char* key;
    const char* value;
    const char* after;
  } cases[] = {
      {"s.set", "a=b=c\r\n", "x", "1", "a=b\r\nx=1\r\n"},
      {"s.set", "k=1\r\nk=2\r\n", "k", "3", "k=3\r\nk=2\r\n"},
      {"s.set", "=x\r\ny=2\r\n", "y", "3", "y=3\r\n"},
      {"s.set", "lonely\r\n", "z", "1", "lonely=\r\nz=1\r\n"},
      {"s.set", "\r\n\r\na=1\r\n\r\n", "a", "2", "a=2\r\n"},
      {"setup.set", "", "lastCourse", "ENG101", "lastCourse=ENG101\r\n"},
      {"registry.set", "sentence=0\r\n", "qcode", "7",
       "**settings for synteq=\r\nsentence=0\r\nqcode=7\r\n"},
      {"registry.set", "**settings for synteq=\r\nsentence=0\r\n", "sentence", "I am here.",
       "**settings for synteq=\r\nsentence=I am here.\r\n"},
      // Only the file's own name makes it the engine's file.
      {"my.registry.settings/work/setup.set", "pno=demo01\r\n", "lastCourse", "ENG101",
       "pno=demo01\r\nlastCourse=ENG101\r\n"},
      {"registry.set.d/setup.set", "", "lastCourse", "ENG101", "lastCourse=ENG101\r\n"},
      {"registry.set.d/registry.set", "sentence=0\r\n", "qcode", "7",
       "**settings for synteq=\r\nsentence=0\r\nqcode=7\r\n"},
  };
  testenv::WorkRoot root;
  for (const Case& c : cases) {
    const QString path = root.path() + "/" + c.file;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile::remove(path);
    if (*c.content) testenv::WriteFile(path, c.content);
    bool ok = false;
    EXPECT_EQ(SetFileValue(path, "W", c.key, QString::fromUtf8(c.value), &ok), "");
    EXPECT_TRUE(ok);
    EXPECT_EQ(Bytes(path), QString::fromUtf8(c.after)) << c.file << " " << c.content;
  }
}

TEST(SettingsFile, OtherModesChangeNothing) {
  testenv::WorkRoot root;
  const QString path = root.path() + "/s.set";
  testenv::WriteFile(path, "a=1\r\n");
  EXPECT_EQ(SetFileValue(path, "X", "a", "2"), "");
  EXPECT_EQ(Bytes(path), "a=1\r\n");
}

TEST(SettingsFile, LongFilesKeepEveryLine) {
  testenv::WorkRoot root;
  const QString path = root.path() + "/long.set";
  QByteArray content;
  for (int i = 1; i <= 150; ++i) content += "key" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\r\n";
  testenv::WriteFile(path, content);
  EXPECT_EQ(SetFileValue(path, "R", "key150", ""), "150");
  SetFileValue(path, "W", "key120", "changed");
  SetFileValue(path, "W", "new", "x");
  const QStringList lines = Bytes(path).split("\r\n", Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 151);
  EXPECT_EQ(lines.at(119), "key120=changed");
  EXPECT_EQ(lines.last(), "new=x");
}

TEST(SettingsFile, ResetRegistryWritesHeaderAndDefaults) {
  testenv::WorkRoot root;
  gsCourseId = "ENG101";
  ASSERT_TRUE(ResetRegistrySet("RESET"));
  EXPECT_EQ(Bytes(gsRegistrySetFile),
            "**settings for synteq=\r\ncol_suggestion=0\r\ncollocationListHtm=\r\nerrcode=0\r\nfindMistake=0\r\n"
            "qcode=0\r\nsentence=0\r\nhtm4chk=\r\nsynChk=\r\ncoursePath=" +
                root.path() + "/Lexorin/ENG101\r\n");
  // Values given take their keys' places, stored as every value is; a key
  // without a default goes last.
  ASSERT_TRUE(ResetRegistrySet("RESET", {{"sentence", "I is = a student."}, {"qcode", "E1Q1"}, {"extra", "x"}}));
  EXPECT_EQ(Bytes(gsRegistrySetFile),
            "**settings for synteq=\r\ncol_suggestion=0\r\ncollocationListHtm=\r\nerrcode=0\r\nfindMistake=0\r\n"
            "qcode=E1Q1\r\nsentence=I is %3D a student.\r\nhtm4chk=\r\nsynChk=\r\ncoursePath=" +
                root.path() + "/Lexorin/ENG101\r\nextra=x\r\n");
  EXPECT_EQ(SetFileValue(gsRegistrySetFile, "R", "sentence", ""), "I is = a student.");
  EXPECT_FALSE(ResetRegistrySet("OTHER"));
}

TEST(SettingsFile, ValuesComeBackAsWritten) {
  testenv::WorkRoot root;
  const QString path = root.path() + "/registry.set";
  struct Case {
    QString value;
    QByteArray stored;  // the line as the file holds it
  } cases[] = {
      {"a=b", "k=a%3Db"},
      {"50%", "k=50%25"},
      {"two\r\nlines", "k=two%0D%0Alines"},
      {"=x", "k=%3Dx"},
      {"I is = a student.", "k=I is %3D a student."},
      {QStringLiteral("我是學生。"), "k=" + ToBig5(QStringLiteral("我是學生。"))},
      {QStringLiteral("/home/josé/Lexorin"), "k=/home/jos%C3%A9/Lexorin"},
      {QStringLiteral("it’s 100%% 台北"), "k=" + ToBig5(QStringLiteral("it’s 100%25%25 台北"))},
      {"%41 stays", "k=%2541 stays"},
      {"plain text, kept as it was", "k=plain text, kept as it was"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.toStdString());
    QFile::remove(path);
    SetFileValue(path, "W", "k", c.value);
    SetFileValue(path, "W", "after", "1");  // a rewrite keeps the stored form
    EXPECT_EQ(SetFileValue(path, "R", "k", ""), c.value);
    EXPECT_EQ(SetFileValue(path, "R", "after", ""), "1");
    EXPECT_TRUE(testenv::ReadFile(path).contains("\r\n" + c.stored + "\r\n"));
  }
}

TEST(SettingsFile, OldTextAndLinesWithoutEqualsSign) {
  testenv::WorkRoot root;
  const QString path = root.path() + "/setup.set";
  // A "%" that is no encoded text reads as it stands.
  testenv::WriteFile(path, "a=50%\r\nb=%zz\r\nc=%A4%40\r\n");
  EXPECT_EQ(SetFileValue(path, "R", "a", ""), "50%");
  EXPECT_EQ(SetFileValue(path, "R", "b", ""), "%zz");
  EXPECT_EQ(SetFileValue(path, "R", "c", ""), "%A4%40");
  // "pno " without "=" must not hide what is written under "pno" later.
  testenv::WriteFile(path, "pno \r\nlastCourse=ENG101\r\n");
  SetFileValue(path, "W", "pno", "demo01");
  EXPECT_EQ(SetFileValue(path, "R", "pno", ""), "demo01");
  SetFileValue(path, "W", "lastCourse", "ENG102");
  EXPECT_EQ(SetFileValue(path, "R", "pno", ""), "demo01");
  EXPECT_EQ(Bytes(path), "pno=demo01\r\nlastCourse=ENG102\r\n");
}

namespace {
struct stat StatOf(const QString& path) {
  struct stat st {};
  ::stat(QFile::encodeName(path).constData(), &st);
  return st;
}
// Writes bytes over the file in place (same inode), as another program
// editing it would.
void OverwriteInPlace(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite | QIODevice::Truncate));
  f.write(bytes);
}
void ReplaceByRename(const QString& path, const QByteArray& bytes) {
  testenv::WriteFile(path + ".new", bytes);
  ASSERT_TRUE(::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()) == 0);
}
}  // namespace

// The parsed file is kept between calls; every way another program can
// change the file is seen at the next call, even at once and at the same
// size.
TEST(SettingsFile, ChangesOnDiskAreSeenAtTheNextCall) {
  testenv::WorkRoot root;
  const QString path = root.path() + "/setup.set";
  struct Case {
    const char* how;
    std::function<void()> change;
    const char* value;
  } cases[] = {
      {"in place, same size", [&] { OverwriteInPlace(path, "k=2\r\n"); }, "2"},
      {"in place, longer", [&] { OverwriteInPlace(path, "k=345\r\n"); }, "345"},
      {"replaced, same size", [&] { ReplaceByRename(path, "k=678\r\n"); }, "678"},
      {"appended before", [&] { OverwriteInPlace(path, "k=9\r\nk=678\r\n"); }, "9"},
      {"removed", [&] { QFile::remove(path); }, ""},
      {"made again", [&] { testenv::WriteFile(path, "k=1\r\n"); }, "1"},
  };
  testenv::WriteFile(path, "k=1\r\n");
  EXPECT_EQ(SetFileValue(path, "R", "k", ""), "1");
  for (const Case& c : cases) {
    c.change();
    EXPECT_EQ(SetFileValue(path, "R", "k", ""), c.value) << c.how;
    EXPECT_EQ(SetFileValue(path, "R", "k", ""), c.value) << c.how << ", read again";
  }
  // Our own write, then another program's at once.
  SetFileValue(path, "W", "k", "5");
  OverwriteInPlace(path, "k=6\r\n");
  EXPECT_EQ(SetFileValue(path, "R", "k", ""), "6");
}

// A write that changes nothing leaves the file alone, unless the file is
// not in the form a rewrite gives: then it is rewritten as it always was.
TEST(SettingsFile, WritingTheSameValueRewritesOnlyWhatARewriteWouldChange) {
  testenv::WorkRoot root;
  struct Case {
    const char* file;
    QByteArray content;
    QFile::Permissions mode;
    const char* key;
    const char* value;
    bool rewritten;
    QByteArray after;
  };
  const auto rw = QFile::ReadOwner | QFile::WriteOwner;
  const Case cases[] = {
      {"s.set", "a=1\r\nb=2\r\n", rw, "b", "2", false, "a=1\r\nb=2\r\n"},
      {"s.set", "a=1\r\nb=2\r\n", rw, "", "", false, "a=1\r\nb=2\r\n"},
      {"s.set", "a=1\r\n\r\nb=2\r\n", rw, "b", "2", true, "a=1\r\nb=2\r\n"},
      {"s.set", "a = 1\r\n", rw, "a", "1", true, "a=1\r\n"},
      {"s.set", "a=1\n", rw, "a", "1", true, "a=1\r\n"},
      {"s.set", "a=1\r\n", rw, "a", "2", true, "a=2\r\n"},
      {"s.set", "a=1\r\n", rw, "b", "", true, "a=1\r\nb=\r\n"},
      {"registry.set", "sentence=0\r\n", rw, "sentence", "0", true, "**settings for synteq=\r\nsentence=0\r\n"},
      {"registry.set", "**settings for synteq=\r\nsentence=0\r\n", rw, "sentence", "0", false,
       "**settings for synteq=\r\nsentence=0\r\n"},
      {"setup.set", "lastCourse=ENG101\r\n", rw | QFile::ReadGroup | QFile::ReadOther, "lastCourse", "ENG101", true,
       "lastCourse=ENG101\r\n"},
  };
  for (const Case& c : cases) {
    const QString path = root.path() + "/" + c.file;
    QFile::remove(path);
    testenv::WriteFile(path, c.content);
    QFile::setPermissions(path, c.mode);
    SetFileValue(path, "R", "a", "");  // parsed and kept
    const ino_t before = StatOf(path).st_ino;
    bool ok = false;
    SetFileValue(path, "W", c.key, c.value, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(StatOf(path).st_ino != before, c.rewritten) << c.file << " " << c.content.constData();
    EXPECT_EQ(testenv::ReadFile(path), c.after) << c.file << " " << c.content.constData();
    if (QString(c.file) == "setup.set") {
      EXPECT_EQ(StatOf(path).st_mode & 0777, 0600u);
    }
  }
}

// Reads from the kept copy always agree with a fresh read of the file,
// through writes that change a value, keep it, or store blanks at its ends.
TEST(SettingsFile, KeptCopyAgreesWithTheFileThroughWrites) {
  testenv::WorkRoot root;
  const QString path = root.path() + "/s.set";
  testenv::WriteFile(path, "a=1\r\nb=2\r\n");
  struct Step {
    const char* key;
    const char* value;
    QByteArray after;
  } steps[] = {
      {"b", "2", "a=1\r\nb=2\r\n"},        {"b", "3 ", "a=1\r\nb=3 \r\n"}, {"b", "3", "a=1\r\nb=3\r\n"},
      {"a", "9", "a=9\r\nb=3\r\n"},        {"c", " x", "a=9\r\nb=3\r\nc= x\r\n"},
      {"c", "x", "a=9\r\nb=3\r\nc=x\r\n"}, {"a", "", "a=\r\nb=3\r\nc=x\r\n"},
  };
  int n = 0;
  for (const Step& s : steps) {
    SetFileValue(path, "W", s.key, s.value);
    EXPECT_EQ(testenv::ReadFile(path), s.after) << s.key << "=" << s.value;
    const QString fresh = root.path() + "/fresh" + QString::number(n++) + ".set";
    QFile::copy(path, fresh);
    for (const char* k : {"a", "b", "c"}) EXPECT_EQ(SetFileValue(path, "R", k, ""), SetFileValue(fresh, "R", k, "")) << k;
  }
}

// A settings file that is not one reads as empty; writing the key keeps
// whatever stood there (a link's target is never touched, anything else is
// set aside) and leaves a good file with the key.
TEST(SettingsFile, DamagedFilesReadAsEmptyAndAreKeptAside) {
  testenv::WorkRoot root;
  const QString outside = root.path() + "/outside.txt";
  struct Case {
    const char* what;
    std::function<void(const QString&)> make;
    bool keptAside;
  } cases[] = {
      {"link to outside", [&](const QString& p) { QFile::link(outside, p); }, false},
      {"link to a device", [](const QString& p) { QFile::link("/dev/zero", p); }, false},
      {"folder", [](const QString& p) { testenv::WriteFile(p + "/x", "kept"); }, true},
      {"huge",
       [](const QString& p) {
         testenv::WriteFile(p, "pno=a\r\n");
         ::truncate(QFile::encodeName(p).constData(), qint64(2) << 30);
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testenv::WriteFile(outside, "pno=outside\r\n");
    const QString path = root.work() + "/setup.set";
    QDir(root.work()).removeRecursively();
    QDir().mkpath(root.work());
    c.make(path);
    EXPECT_EQ(SetFileValue(path, "R", "pno", ""), "");
    bool ok = false;
    SetFileValue(path, "W", "lastCourse", "ENG101", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Bytes(path), "lastCourse=ENG101\r\n");
    EXPECT_EQ(testenv::ReadFile(outside), "pno=outside\r\n");
    EXPECT_EQ(QDir(root.work()).entryList({"setup.set.damaged-*"}, QDir::AllEntries).size(), c.keptAside ? 1 : 0);
  }
}

// setup.set is always written whole, each line with its end: a last line
// without one was cut short. The file is set aside, its whole lines kept,
// and the account counts as lost when its number or its password went
// with the cut (a password cut to its first letters reads like a whole
// one, and the server then refuses the account).
TEST(SetupFile, ALastLineWithoutItsEndWasCutShort) {
  struct Case {
    const char* what;
    QByteArray bytes;
    bool damaged;
    bool accountLost;
    QByteArray kept;  // the file afterwards
  } cases[] = {
      {"cut in the password", "pno=demo01\r\npassword=de", true, true, "pno=demo01\r\n"},
      {"cut in the account number", "pno=dem", true, true, ""},
      {"cut after the account", "pno=demo01\r\npassword=demo\r\nlastCou", true, false,
       "pno=demo01\r\npassword=demo\r\n"},
      {"cut in blanks after a value", "pno=demo01\r\npassword=demo  ", true, true, "pno=demo01\r\n"},
      {"whole", "pno=demo01\r\npassword=demo\r\n", false, false, "pno=demo01\r\npassword=demo\r\n"},
      {"LF line ends", "pno=demo01\npassword=demo\n", false, false, "pno=demo01\npassword=demo\n"},
      {"only the LF lost", "pno=demo01\r\npassword=demo\r", false, false, "pno=demo01\r\npassword=demo\r"},
      {"blanks after the last line", "pno=demo01\r\npassword=demo\r\n  ", false, false,
       "pno=demo01\r\npassword=demo\r\n  "},
  };
  testenv::WorkRoot root;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(root.work()).removeRecursively();
    QDir().mkpath(root.work());
    const QString path = root.work() + "/setup.set";
    testenv::WriteFile(path, c.bytes);
    const SetupFileRepair r = RepairSetupFile(path);
    EXPECT_EQ(r.damaged, c.damaged);
    EXPECT_EQ(r.accountLost, c.accountLost);
    EXPECT_EQ(testenv::ReadFile(path), c.kept);
    const QStringList aside = QDir(root.work()).entryList({"setup.set.damaged-*"}, QDir::Files);
    ASSERT_EQ(aside.size(), c.damaged ? 1 : 0);
    if (c.damaged) {
      EXPECT_EQ(testenv::ReadFile(root.work() + "/" + aside.first()), c.bytes);
    }
  }
}
