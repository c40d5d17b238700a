#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/workfolders.h"
#include "platform/big5.h"
#include "platform/files.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
class WorkFolders : public ::testing::Test {
 protected:
  void SetUp() override { SetProgramFolder(testenv::BinDir()); }
  void TearDown() override { SetProgramFolder(QString()); }
  testenv::WorkRoot root;
  QString work() const { return root.path() + "/Lexorin"; }
  static ino_t Inode(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
  }
};
}  // namespace

TEST_F(WorkFolders, FirstRunPreparesEverything) {
  QDir(work()).removeRecursively();
  QDir(root.path() + "/synteq").removeRecursively();
  gsEdition = "LXR";
  InitGlobals();
  EXPECT_EQ(gsTmpPath, root.path());
  EXPECT_EQ(gsSetupSetFile, work() + "/setup.set");
  EXPECT_EQ(gsRegistrySetFile, root.path() + "/synteq/registry.set");
  EXPECT_EQ(testenv::ReadFile(work() + "/verify.set"), "20130503-0830\r\n");
  EXPECT_TRUE(FileExists(work() + "/basic/index.htm"));
  EXPECT_TRUE(FileExists(root.path() + "/synteq/data/err4list.mdb"));
  // The checker file is removed at every start, so the engine package is
  // extracted again next time.
  EXPECT_FALSE(FileExists(root.path() + "/synteq/synteq2.exe"));
  EXPECT_TRUE(FileExists(root.path() + "/basic.exe"));
  EXPECT_EQ(gsMainServerURL.right(1), "/");
  EXPECT_TRUE(FromBig5(testenv::ReadFile(gsRegistrySetFile)).startsWith("**settings for synteq=\r\n"));
}

TEST_F(WorkFolders, StampDecidesWhetherTheWorkFolderIsWiped) {
  struct Case {
    QByteArray stamp;
    bool wiped;
  } cases[] = {
      {"20130503-0830\r\n", false},
      {"20130503-0830\n", false},
      {"20130503-0830", false},
      {"20130503-0830   \r\n", true},
      {"20120101-0000\r\n", true},
      {"", true},
  };
  for (const Case& c : cases) {
    QDir(work()).removeRecursively();
    testenv::WriteFile(work() + "/ENG101/userData.mdb", "records");
    testenv::WriteFile(work() + "/verify.set", c.stamp);
    InstallEngine();
    EXPECT_EQ(!FileExists(work() + "/ENG101/userData.mdb"), c.wiped) << c.stamp.constData();
    EXPECT_EQ(ReadFirstLine(work() + "/verify.set"), kWorkStamp);
  }
}

TEST_F(WorkFolders, StampThatCannotBeReadKeepsTheCourses) {
  // A stamp the program may not read, and one whose entry points nowhere
  // (the only unreadable kind when the tests run as root).
  struct Case {
    const char* what;
    std::function<void(const QString&)> make;
  } cases[] = {
      {"mode 000",
       [](const QString& stamp) {
         testenv::WriteFile(stamp, "20130503-0830\r\n");
         QFile::setPermissions(stamp, QFile::Permissions());
       }},
      {"dangling link", [](const QString& stamp) { QFile::link(stamp + ".gone", stamp); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(work()).removeRecursively();
    testenv::WriteFile(work() + "/ENG101/userData.mdb", "records");
    const QString stamp = work() + "/verify.set";
    c.make(stamp);
    QByteArray probe;
    if (ReadAllBytes(stamp, &probe, kOneLineFileLimit)) {
      ASSERT_EQ(geteuid(), 0u) << "the stamp was meant to be unreadable";
      continue;  // root reads a mode-000 file
    }
    InstallEngine();
    EXPECT_TRUE(FileExists(work() + "/ENG101/userData.mdb"));
    EXPECT_TRUE(QFileInfo(stamp).isSymLink() || QFileInfo::exists(stamp));
    QFile::setPermissions(stamp, QFile::ReadOwner | QFile::WriteOwner);
  }
}

TEST_F(WorkFolders, EngineIsExtractedAgainAtEachStart) {
  InstallEngine();
  const QString db = root.path() + "/synteq/data/err4list.mdb";
  ASSERT_TRUE(FileExists(db));
  testenv::WriteFile(root.path() + "/synteq/tmp123.htm", "old page");
  const ino_t before = Inode(db);
  InstallEngine();
  EXPECT_NE(Inode(db), before);
  EXPECT_FALSE(FileExists(root.path() + "/synteq/tmp123.htm"));
}

TEST_F(WorkFolders, FailedBasicPackageIsRetriedNextStart) {
  QTemporaryDir emptyProgram;
  SetProgramFolder(emptyProgram.path());  // no giz/ folder: extraction fails
  InstallEngine();
  EXPECT_FALSE(FolderExists(work() + "/basic"));
  SetProgramFolder(testenv::BinDir());
  InstallEngine();
  EXPECT_TRUE(FileExists(work() + "/basic/index.htm"));
}

TEST_F(WorkFolders, UpdaterCopyRule) {
  QTemporaryDir program;
  SetProgramFolder(program.path());
  const QString copy = root.path() + "/orvanta/updater";
  auto stamp = [](const char* v) { return QByteArray("bin\x7fLXVER:") + v + QByteArray(1, '\0'); };
  struct Case {
    const char* appVer;
    const char* copyVer;  // nullptr: no copy yet
    bool copied;
  } cases[] = {
      {"1.0.10.0", "1.0.9.0", true},  // fields compare as numbers
      {"1.0.9.0", "1.0.10.0", false},
      {"1.0.9.1", "1.0.9.0", true},
      {"1.0.0.0", nullptr, true},
      {"1.0.0.0", "1.0.0.0", false},
  };
  for (const Case& c : cases) {
    QFile::remove(copy);
    testenv::WriteFile(program.path() + "/updater", stamp(c.appVer));
    if (c.copyVer) testenv::WriteFile(copy, stamp(c.copyVer) + "old copy");
    PrepareUpdater();
    EXPECT_EQ(testenv::ReadFile(copy) == stamp(c.appVer), c.copied) << c.appVer;
  }
  // The folder, then the edition for the updater's restart.
  EXPECT_EQ(testenv::ReadFile(root.path() + "/orvanta/setup.txt"),
            (program.path() + "\r\nedition=" + gsEdition + "\r\n").toLocal8Bit());

  testenv::WriteFile(program.path() + "/updater0", stamp("2.0.0.0"));
  PrepareUpdater();
  EXPECT_EQ(testenv::ReadFile(copy), stamp("2.0.0.0"));
  EXPECT_FALSE(FileExists(program.path() + "/updater0"));
}

TEST_F(WorkFolders, DeleteFolderExStaysInsideTheWorkRoot) {
  QTemporaryDir outside;
  testenv::WriteFile(outside.path() + "/keep.txt", "x");
  testenv::WriteFile(work() + "/ENG101/Lexorin.mdb", "x");
  testenv::WriteFile(work() + "/ENG102/Lexorin.mdb", "x");
  QFile::link(outside.path(), root.path() + "/link");

  for (const QString& refused : {QString(), root.path(), root.path() + "/", work(), work() + "/",
                                 outside.path(), root.path() + "/link", work() + "/../.."})
    EXPECT_FALSE(DeleteFolderEx(refused)) << refused.toStdString();
  EXPECT_TRUE(FileExists(outside.path() + "/keep.txt"));
  EXPECT_TRUE(FileExists(work() + "/ENG101/Lexorin.mdb"));

  EXPECT_TRUE(DeleteFolderEx(work() + "/ENG101/"));
  EXPECT_FALSE(FolderExists(work() + "/ENG101"));
  EXPECT_TRUE(FolderExists(work() + "/ENG102"));
  EXPECT_FALSE(DeleteFolderEx(work() + "/missing"));
}

TEST(WorkRoot, PrivatePerUserFolderWhenTmpIsUnset) {
  QTemporaryDir data;
  const QByteArray oldTmp = qgetenv("TMP"), oldData = qgetenv("XDG_DATA_HOME");
  qunsetenv("TMP");
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  const QString root = ResolveWorkRoot();
  EXPECT_EQ(root, data.path() + "/lexorin");
  EXPECT_EQ(QFileInfo(root).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
            QFile::Permissions());
  qputenv("TMP", "/some/where/");
  EXPECT_EQ(ResolveWorkRoot(), "/some/where");
  if (oldTmp.isNull()) qunsetenv("TMP"); else qputenv("TMP", oldTmp);
  if (oldData.isNull()) qunsetenv("XDG_DATA_HOME"); else qputenv("XDG_DATA_HOME", oldData);
}

TEST_F(WorkFolders, PathsBig5CannotHoldComeBackIntact) {
  // A work root and a program folder whose names Big5 cannot hold, with a
  // "%" and Chinese beside them.
  gsTmpPath = root.path() + QStringLiteral("/josé 100% 台北");
  gsEnginePath = gsTmpPath + "/synteq/";
  gsRegistrySetFile = gsEnginePath + "registry.set";
  gsSetupSetFile = gsTmpPath + "/Lexorin/setup.set";
  QDir().mkpath(gsEnginePath);
  QDir().mkpath(gsTmpPath + "/Lexorin");
  QTemporaryDir base;
  const QString program = base.path() + QStringLiteral("/Zoë");
  QDir().mkpath(program);
  SetProgramFolder(program);

  gsCourseId = "ENG101";
  ASSERT_TRUE(ResetRegistrySet("RESET"));
  EXPECT_EQ(SetFileValue(gsRegistrySetFile, "R", "coursePath", ""), gsTmpPath + "/Lexorin/ENG101");
  SetFileValue(gsRegistrySetFile, "W", "coursePath", gsTmpPath + "/Lexorin/ENG102");
  EXPECT_EQ(SetFileValue(gsRegistrySetFile, "R", "coursePath", ""), gsTmpPath + "/Lexorin/ENG102");
  SetFileValue(gsSetupSetFile, "W", "lastCourse", "ENG102");
  EXPECT_EQ(SetFileValue(gsSetupSetFile, "R", "lastCourse", ""), "ENG102");

  PrepareUpdater();
  const QString line = ReadFirstLine(gsTmpPath + "/orvanta/setup.txt");
  EXPECT_FALSE(line.contains('?'));
  EXPECT_EQ(DecodeSettingValue(line), program);
}

// ---- ownership of the work folders -------------------------------------

namespace {
bool ChownAway(const QString& path) {
  // Only the superuser can hand a file to another user.
  return ::geteuid() == 0 && ::lchown(QFile::encodeName(path).constData(), 4242, 4242) == 0;
}
mode_t Mode(const QString& path) {
  struct stat st {};
  ::lstat(QFile::encodeName(path).constData(), &st);
  return st.st_mode & 07777;
}
}  // namespace

TEST_F(WorkFolders, FoldersOthersCouldWriteAreRefusedOrMadeAnew) {
  gsTmpPath = root.path();
  gsAppFolder = "Lexorin";
  testenv::WriteFile(work() + "/ENG101/userData.mdb", "records");
  QString why;
  ASSERT_TRUE(CheckWorkFolders(&why)) << why.toStdString();

  // The work folder holds the learner's records: refused, never removed.
  ::chmod(QFile::encodeName(work()).constData(), 0770);
  EXPECT_FALSE(CheckWorkFolders(&why));
  EXPECT_TRUE(why.contains(work())) << why.toStdString();
  EXPECT_TRUE(FileExists(work() + "/ENG101/userData.mdb"));
  ::chmod(QFile::encodeName(work()).constData(), 0700);
  ::chmod(QFile::encodeName(work() + "/ENG101/userData.mdb").constData(), 0666);
  EXPECT_FALSE(CheckWorkFolders(&why));
  EXPECT_TRUE(why.contains("userData.mdb")) << why.toStdString();
  ::chmod(QFile::encodeName(work() + "/ENG101/userData.mdb").constData(), 0600);
  EXPECT_TRUE(CheckWorkFolders(&why)) << why.toStdString();

  // The engine folder comes from the program folder: made anew.
  const QString engine = root.path() + "/synteq";
  testenv::WriteFile(engine + "/data/planted.mdb", "x");
  ::chmod(QFile::encodeName(engine + "/data").constData(), 0777);
  EXPECT_TRUE(CheckWorkFolders(&why)) << why.toStdString();
  EXPECT_FALSE(FileExists(engine + "/data/planted.mdb"));
  EXPECT_EQ(Mode(engine), 0700u);

  // A link in place of the updater folder is removed, not followed.
  QTemporaryDir elsewhere;
  testenv::WriteFile(elsewhere.path() + "/updater", "keep");
  DeleteFolderForce(root.path() + "/orvanta");
  ASSERT_TRUE(QFile::link(elsewhere.path(), root.path() + "/orvanta"));
  EXPECT_TRUE(CheckWorkFolders(&why)) << why.toStdString();
  EXPECT_FALSE(QFileInfo(root.path() + "/orvanta").isSymLink());
  EXPECT_EQ(testenv::ReadFile(elsewhere.path() + "/updater"), "keep");
}

TEST_F(WorkFolders, AWorkFolderOfAnotherUserIsRefused) {
  gsTmpPath = root.path();
  gsAppFolder = "Lexorin";
  testenv::WriteFile(work() + "/setup.set", "pno=x");
  if (!ChownAway(work())) GTEST_SKIP() << "needs the superuser to hand a folder to another user";
  QString why;
  EXPECT_FALSE(CheckWorkFolders(&why));
  EXPECT_TRUE(why.contains("another user")) << why.toStdString();
  // A shared, non-sticky work root is refused too.
  ::lchown(QFile::encodeName(work()).constData(), ::geteuid(), ::getegid());
  ::chmod(QFile::encodeName(root.path()).constData(), 0777);
  EXPECT_FALSE(CheckWorkFolders(&why));
  ::chmod(QFile::encodeName(root.path()).constData(), 01777);
  EXPECT_TRUE(CheckWorkFolders(&why)) << why.toStdString();
  ::chmod(QFile::encodeName(root.path()).constData(), 0700);
}

TEST_F(WorkFolders, AnUpdaterCopyOthersCouldWriteIsReplacedBeforeItRuns) {
  QTemporaryDir program;
  SetProgramFolder(program.path());
  auto stamp = [](const char* v) { return QByteArray("bin\x7fLXVER:") + v + QByteArray(1, '\0'); };
  testenv::WriteFile(program.path() + "/updater", stamp("1.0.0.0"));
  const QString copy = root.path() + "/orvanta/updater";
  struct Case {
    const char* name;
    std::function<void()> plant;
  } cases[] = {
      {"writable by others", [&] {
         testenv::WriteFile(copy, stamp("9.0.0.0") + "planted");
         ::chmod(QFile::encodeName(copy).constData(), 0777);
       }},
      {"a link", [&] {
         testenv::WriteFile(root.path() + "/planted", stamp("9.0.0.0") + "planted");
         QFile::link(root.path() + "/planted", copy);
       }},
      {"another user's", [&] {
         testenv::WriteFile(copy, stamp("9.0.0.0") + "planted");
         ::chmod(QFile::encodeName(copy).constData(), 0755);
         ChownAway(copy);
       }},
  };
  for (const Case& c : cases) {
    MakeFolder(root.path() + "/orvanta", 0700);
    QFile::remove(copy);
    c.plant();
    PrepareUpdater();
    EXPECT_EQ(testenv::ReadFile(copy), stamp("1.0.0.0")) << c.name;
    EXPECT_EQ(Mode(copy), 0700u) << c.name;
  }
  // The extractor copies are the user's own, whatever stood there.
  testenv::WriteFile(root.path() + "/target.txt", "keep");
  QFile::remove(root.path() + "/basic.exe");
  ASSERT_TRUE(QFile::link(root.path() + "/target.txt", root.path() + "/basic.exe"));
  SetProgramFolder(testenv::BinDir());
  EXPECT_TRUE(RunPackageAndWait(testenv::BinDir() + "/giz/basic.giz", "basic", root.path() + "/x"));
  EXPECT_EQ(testenv::ReadFile(root.path() + "/target.txt"), "keep");
  EXPECT_FALSE(QFileInfo(root.path() + "/basic.exe").isSymLink());
}

// Settings files holding the password are the learner's alone, new or old.
TEST_F(WorkFolders, PasswordFilesAreOwnerOnly) {
  struct Case {
    const char* name;
    mode_t mode;
  } cases[] = {{"setup.set", 0600}, {"lxccert.set", 0600}, {"registry.set", 0644}};
  for (const Case& c : cases) {
    const QString file = root.path() + "/" + c.name;
    SetFileValue(file, "W", "password", "secret");
    EXPECT_EQ(Mode(file), c.mode) << c.name;
    ::chmod(QFile::encodeName(file).constData(), 0644);
    SetFileValue(file, "W", "password", "other");
    EXPECT_EQ(Mode(file), c.mode) << c.name;
    EXPECT_EQ(SetFileValue(file, "R", "password", ""), "other");
  }
}
