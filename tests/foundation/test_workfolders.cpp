/*
 * Tests for how the program lays out and protects its per-user folders. They cover choosing the
 * work root (TMP itself, a private folder inside a sticky shared TMP, or the XDG data folder) and
 * setting aside or keeping the work folder according to its stamp file. They also cover
 * re-extracting the engine and basic packages, copying the updater only when the program's copy is
 * newer, and refusing or rebuilding folders that others could write. The WorkFolders fixture
 * points the program folder at the test binaries and gives each test a fresh root; many tests set
 * globals such as gsTmpPath directly before calling. Tests that change TMP or XDG_DATA_HOME
 * restore them afterwards.
 */
#include "foundation/globals.h"
#include "foundation/ownfolders.h"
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
  // The program folder is cleared in TearDown so no test leaks its setting into the next.
  void SetUp() override { SetProgramFolder(testenv::BinDir()); }
  void TearDown() override { SetProgramFolder(QString()); }
  testenv::WorkRoot root;
  QString work() const { return root.path() + "/Lexorin"; }
  // Because st is zero-initialised, a failed stat yields inode 0. Comparing inodes shows a file
  // was replaced by a new one rather than rewritten in place.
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
  // The edition has to be set before InitGlobals, which derives paths and files from it.
  gsEdition = "LXR";
  InitGlobals();
  EXPECT_EQ(gsTmpPath, root.path());
  EXPECT_EQ(gsSetupSetFile, work() + "/setup.set");
  EXPECT_EQ(gsRegistrySetFile, root.path() + "/synteq/registry.set");
  EXPECT_EQ(testenv::ReadFile(work() + "/verify.set"), "20130503-0830\r\n");
  EXPECT_TRUE(FileExists(work() + "/basic/index.htm"));
  EXPECT_TRUE(FileExists(root.path() + "/synteq/data/err4list.mdb"));
  // The checker file is removed at every start, so the engine package is
  // extracted again next time; its version is read first, for the About
  // window.
  EXPECT_FALSE(FileExists(root.path() + "/synteq/synteq2.exe"));
  EXPECT_EQ(gsEngineVersion, "2.1.0.7");
  EXPECT_TRUE(FileExists(root.path() + "/basic.exe"));
  EXPECT_EQ(gsMainServerURL.right(1), "/");
  // The registry settings file is stored in Big5, so it is decoded before its header line is
  // checked.
  EXPECT_TRUE(FromBig5(testenv::ReadFile(gsRegistrySetFile)).startsWith("**settings for synteq=\r\n"));
}

// A stamp that is missing or says something else gives a fresh work folder;
// what the learner had is kept beside it, and the learner is told where.
TEST_F(WorkFolders, StampDecidesWhetherTheWorkFolderIsSetAside) {
  // LEXORIN_AUTOANSWER makes message boxes answer themselves, and the trace file records each one
  // as "msgbox <id>". That lets the test see whether the learner was told.
  qputenv("LEXORIN_AUTOANSWER", "OK");
  const QString trace = root.traceToFile();
  struct Case {
    const char* what;
    QByteArray stamp;  // "-" for no stamp file at all
    bool setAside;
  } cases[] = {
      {"current, CR LF", "20130503-0830\r\n", false},
      {"current, LF", "20130503-0830\n", false},
      {"current, no line end", "20130503-0830", false},
      {"blanks after it", "20130503-0830   \r\n", true},
      {"another stamp", "20120101-0000\r\n", true},
      {"empty", "", true},
      {"zeroed", QByteArray(14, '\0'), true},
      {"cut short", "20130503", true},
      {"garbage", "\x8f\xff\x01garbage\r\n", true},
      {"missing", "-", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set-aside folders from the previous case are cleared so each case sees at most its own.
    for (const QString& old : QDir(root.path()).entryList({"Lexorin.old-*"}, QDir::Dirs))
      QDir(root.path() + "/" + old).removeRecursively();
    QDir(work()).removeRecursively();
    QFile::remove(trace);
    // userData.mdb stands for learner records, which must either stay in place or move whole into
    // the set-aside folder.
    testenv::WriteFile(work() + "/ENG101/userData.mdb", "records");
    if (c.stamp != "-") testenv::WriteFile(work() + "/verify.set", c.stamp);
    InstallEngine();
    // Whichever way the case goes, the work folder ends with the current stamp and a rebuilt basic
    // page set.
    EXPECT_EQ(ReadFirstLine(work() + "/verify.set"), kWorkStamp);
    EXPECT_TRUE(FileExists(work() + "/basic/index.htm"));
    const QStringList aside = QDir(root.path()).entryList({"Lexorin.old-*"}, QDir::Dirs);
    const QString traced = QString::fromUtf8(testenv::ReadFile(trace));
    if (!c.setAside) {
      EXPECT_EQ(testenv::ReadFile(work() + "/ENG101/userData.mdb"), "records");
      EXPECT_TRUE(aside.isEmpty());
      EXPECT_FALSE(traced.contains("msgbox 1102"));
      continue;
    }
    // When set aside, the records leave the fresh folder and appear in exactly one Lexorin.old-*
    // folder. WorkFolderSetAside reports that folder's path.
    EXPECT_FALSE(FileExists(work() + "/ENG101/userData.mdb"));
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(testenv::ReadFile(root.path() + "/" + aside.first() + "/ENG101/userData.mdb"), "records");
    EXPECT_EQ(WorkFolderSetAside(), root.path() + "/" + aside.first());
    EXPECT_TRUE(traced.contains("msgbox 1102")) << traced.toStdString();
  }
  // A folder holding only what the program rebuilds is renewed in place.
  QDir(work()).removeRecursively();
  // This folder holds only basic/ contents, which the program rebuilds, so no records are at risk.
  MakeFolder(work() + "/basic");
  testenv::WriteFile(work() + "/basic/old.htm", "old page set");
  QFile::remove(trace);
  InstallEngine();
  // The count stays at one, left by the "missing" case: renewing in place makes no new set-aside
  // folder and shows no message.
  EXPECT_EQ(QDir(root.path()).entryList({"Lexorin.old-*"}, QDir::Dirs).size(), 1);  // the one from above
  EXPECT_FALSE(FileExists(work() + "/basic/old.htm"));
  EXPECT_FALSE(QString::fromUtf8(testenv::ReadFile(trace)).contains("msgbox"));
  qunsetenv("LEXORIN_AUTOANSWER");
}

// A stamp that cannot be read says nothing about the folder: nothing
// changes, and no start waits on it.
TEST_F(WorkFolders, StampThatCannotBeReadKeepsTheCourses) {
  QTemporaryDir outside;
  // A link case points the stamp here, and this file must come through unchanged.
  testenv::WriteFile(outside.path() + "/verify.set", "20120101-0000\r\n");
  struct Case {
    const char* what;
    std::function<void(const QString&)> make;
  } cases[] = {
      {"mode 000",
       [](const QString& stamp) {
         testenv::WriteFile(stamp, "20120101-0000\r\n");
         QFile::setPermissions(stamp, QFile::Permissions());
       }},
      {"dangling link", [](const QString& stamp) { QFile::link(stamp + ".gone", stamp); }},
      {"link to outside", [&](const QString& stamp) { QFile::link(outside.path() + "/verify.set", stamp); }},
      {"link to a device", [](const QString& stamp) { QFile::link("/dev/zero", stamp); }},
      {"folder", [](const QString& stamp) { QDir().mkpath(stamp); }},
      {"huge",
       [](const QString& stamp) {
         testenv::WriteFile(stamp, "20120101-0000\r\n");
         ::truncate(QFile::encodeName(stamp), qint64(2) << 30);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(work()).removeRecursively();
    testenv::WriteFile(work() + "/ENG101/userData.mdb", "records");
    const QString stamp = work() + "/verify.set";
    c.make(stamp);
    QByteArray probe;
    // The probe uses the program's own reader and limit. Only the superuser can read the mode-000
    // file, and then the case is skipped.
    if (ReadAllBytes(stamp, &probe, kOneLineFileLimit)) {
      ASSERT_EQ(geteuid(), 0u) << "the stamp was meant to be unreadable";
      continue;  // root reads a mode-000 file
    }
    InstallEngine();
    EXPECT_TRUE(FileExists(work() + "/ENG101/userData.mdb"));
    // The stamp entry itself, even a dangling link, is still there after the install.
    EXPECT_TRUE(QFileInfo(stamp).isSymLink() || QFileInfo::exists(stamp));
    EXPECT_TRUE(QDir(root.path()).entryList({"Lexorin.old-*"}, QDir::Dirs).isEmpty());
    EXPECT_EQ(testenv::ReadFile(outside.path() + "/verify.set"), "20120101-0000\r\n");
    // Owner permissions are restored so the next case's removeRecursively can delete the file.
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
  // A new inode shows the engine data was extracted afresh, and stray files in the engine folder
  // are cleared along the way.
  EXPECT_NE(Inode(db), before);
  EXPECT_FALSE(FileExists(root.path() + "/synteq/tmp123.htm"));
}

TEST_F(WorkFolders, FailedBasicPackageIsRetriedNextStart) {
  QTemporaryDir emptyProgram;
  SetProgramFolder(emptyProgram.path());  // no giz/ folder: extraction fails
  InstallEngine();
  // A failed extraction leaves no basic folder behind, so the next start with a good program
  // folder extracts it again.
  EXPECT_FALSE(FolderExists(work() + "/basic"));
  SetProgramFolder(testenv::BinDir());
  InstallEngine();
  EXPECT_TRUE(FileExists(work() + "/basic/index.htm"));
}

TEST_F(WorkFolders, UpdaterCopyRule) {
  QTemporaryDir program;
  SetProgramFolder(program.path());
  const QString copy = root.path() + "/orvanta/updater";
  // The fake updater binary embeds "LXVER:" followed by the version and a NUL byte. PrepareUpdater
  // compares the version found there in the program's copy and in the existing copy.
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
    // A copy happened exactly when the copy's contents equal the program's stamp.
    EXPECT_EQ(testenv::ReadFile(copy) == stamp(c.appVer), c.copied) << c.appVer;
  }
  // The folder, then the edition for the updater's restart.
  EXPECT_EQ(testenv::ReadFile(root.path() + "/orvanta/setup.txt"),
            (program.path() + "\r\nedition=" + gsEdition + "\r\n").toLocal8Bit());

  // A pending updater0 in the program folder is installed as the copy and removed from the program
  // folder.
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
  // This link lies inside the work root but leads outside it.
  QFile::link(outside.path(), root.path() + "/link");

  // The refused list covers an empty path, the root and the work folder themselves (with or
  // without a slash), a folder outside, a link inside leading out, and a ".." path escaping the
  // root.
  for (const QString& refused : {QString(), root.path(), root.path() + "/", work(), work() + "/",
                                 outside.path(), root.path() + "/link", work() + "/../.."})
    EXPECT_FALSE(DeleteFolderEx(refused)) << refused.toStdString();
  EXPECT_TRUE(FileExists(outside.path() + "/keep.txt"));
  EXPECT_TRUE(FileExists(work() + "/ENG101/Lexorin.mdb"));

  // Only a subfolder of the work folder is removed, a trailing slash is accepted, and a missing
  // folder returns false.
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
  // With TMP unset, the root becomes XDG_DATA_HOME/lexorin, with no read access for group or
  // others and no write access for others.
  EXPECT_EQ(root, data.path() + "/lexorin");
  EXPECT_EQ(QFileInfo(root).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther),
            QFile::Permissions());
  qputenv("TMP", "/some/where/");
  // With TMP set, WorkRootPath returns it with the trailing slash removed.
  EXPECT_EQ(WorkRootPath(), "/some/where");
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
  // After the reset, coursePath reads back as the work folder plus gsCourseId, so the course id
  // must be set first.
  ASSERT_TRUE(ResetRegistrySet("RESET"));
  // In SetFileValue, "R" reads a key and returns its value, and "W" writes the given value.
  EXPECT_EQ(SetFileValue(gsRegistrySetFile, "R", "coursePath", ""), gsTmpPath + "/Lexorin/ENG101");
  SetFileValue(gsRegistrySetFile, "W", "coursePath", gsTmpPath + "/Lexorin/ENG102");
  EXPECT_EQ(SetFileValue(gsRegistrySetFile, "R", "coursePath", ""), gsTmpPath + "/Lexorin/ENG102");
  SetFileValue(gsSetupSetFile, "W", "lastCourse", "ENG102");
  EXPECT_EQ(SetFileValue(gsSetupSetFile, "R", "lastCourse", ""), "ENG102");

  PrepareUpdater();
  const QString line = ReadFirstLine(gsTmpPath + "/orvanta/setup.txt");
  // A '?' would mark a character lost in conversion. Decoding the line must give back the program
  // folder exactly.
  EXPECT_FALSE(line.contains('?'));
  EXPECT_EQ(DecodeSettingValue(line), program);
}

// ---- ownership of the work folders -------------------------------------

namespace {
// lchown changes a link itself rather than its target. It hands the file to uid and gid 4242; for
// anyone but the superuser this returns false, and callers then skip the case.
bool ChownAway(const QString& path) {
  // Only the superuser can hand a file to another user.
  return ::geteuid() == 0 && ::lchown(QFile::encodeName(path).constData(), 4242, 4242) == 0;
}
// lstat reports a link's own mode. Only permission and special bits are kept, and a failed lstat
// gives 0.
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
  // A freshly written work folder with owner-only modes has to pass before any change is tested.
  ASSERT_TRUE(CheckWorkFolders(&why)) << why.toStdString();

  // The work folder holds the learner's records: refused, never removed.
  ::chmod(QFile::encodeName(work()).constData(), 0770);
  // A group-writable work folder (0770) is refused, and the reason names the folder.
  EXPECT_FALSE(CheckWorkFolders(&why));
  EXPECT_TRUE(why.contains(work())) << why.toStdString();
  EXPECT_TRUE(FileExists(work() + "/ENG101/userData.mdb"));
  ::chmod(QFile::encodeName(work()).constData(), 0700);
  ::chmod(QFile::encodeName(work() + "/ENG101/userData.mdb").constData(), 0666);
  // A world-writable file inside the work folder is refused as well, and the reason names the
  // file.
  EXPECT_FALSE(CheckWorkFolders(&why));
  EXPECT_TRUE(why.contains("userData.mdb")) << why.toStdString();
  ::chmod(QFile::encodeName(work() + "/ENG101/userData.mdb").constData(), 0600);
  EXPECT_TRUE(CheckWorkFolders(&why)) << why.toStdString();

  // The engine folder comes from the program folder: made anew.
  const QString engine = root.path() + "/synteq";
  testenv::WriteFile(engine + "/data/planted.mdb", "x");
  ::chmod(QFile::encodeName(engine + "/data").constData(), 0777);
  // A world-writable engine subfolder does not cause a refusal: the engine folder is rebuilt at
  // 0700, and the planted file disappears with it.
  EXPECT_TRUE(CheckWorkFolders(&why)) << why.toStdString();
  EXPECT_FALSE(FileExists(engine + "/data/planted.mdb"));
  EXPECT_EQ(Mode(engine), 0700u);

  // A link in place of the updater folder is removed, not followed.
  QTemporaryDir elsewhere;
  testenv::WriteFile(elsewhere.path() + "/updater", "keep");
  // The existing updater folder is removed first so the link can take its name.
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
  // Without the superuser the folder cannot be given away, so the test is skipped.
  if (!ChownAway(work())) GTEST_SKIP() << "needs the superuser to hand a folder to another user";
  QString why;
  EXPECT_FALSE(CheckWorkFolders(&why));
  EXPECT_TRUE(why.contains("another user")) << why.toStdString();
  // The program never works right in a root others may write, sticky or
  // not: such a root holds the learner's private folder instead.
  ::lchown(QFile::encodeName(work()).constData(), ::geteuid(), ::getegid());
  for (mode_t mode : {0777, 01777}) {
    ::chmod(QFile::encodeName(root.path()).constData(), mode);
    // Both 0777 and the sticky 01777 on the work root are refused.
    EXPECT_FALSE(CheckWorkFolders(&why)) << std::oct << mode;
  }
  ::chmod(QFile::encodeName(root.path()).constData(), 0700);
  EXPECT_TRUE(CheckWorkFolders(&why)) << why.toStdString();
}

// ---- a shared work root ----------------------------------------------------

// Where the program works for each kind of TMP folder.
TEST(SharedWorkRoot, APrivateFolderInsideOrRefused) {
  // The private folder's name is "lexorin-" followed by the effective uid.
  const QString mine = QStringLiteral("lexorin-%1").arg(::geteuid());
  struct Case {
    const char* what;
    mode_t mode;
    std::function<bool(const QString&)> plant;  // false: cannot be set up here
    const char* result;                         // "root", "private", "refused" or "taken"
  } cases[] = {
      {"own and closed", 0700, [](const QString&) { return true; }, "root"},
      {"sticky and shared", 01777, [](const QString&) { return true; }, "private"},
      {"shared, not sticky", 0777, [](const QString&) { return true; }, "refused"},
      {"group may write, not sticky", 0770, [](const QString&) { return true; }, "refused"},
      {"private folder made open earlier", 01777,
       [&](const QString& r) { return ::mkdir(QFile::encodeName(r + "/" + mine), 0755) == 0; }, "private"},
      {"private name taken by a link", 01777,
       [&](const QString& r) { return QFile::link(r, r + "/" + mine); }, "taken"},
      {"private name taken by a file", 01777,
       [&](const QString& r) {
         testenv::WriteFile(r + "/" + mine, "x");
         return true;
       },
       "taken"},
      {"private name taken by another user", 01777,
       [&](const QString& r) {
         return ::mkdir(QFile::encodeName(r + "/" + mine), 0700) == 0 && ChownAway(r + "/" + mine);
       },
       "taken"},
      {"root of another user", 01777, [](const QString& r) { return ChownAway(r); }, "refused"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString r = dir.path();
    // Cases that cannot be set up, such as ChownAway without the superuser, are skipped.
    if (!c.plant(r)) continue;
    ::chmod(QFile::encodeName(r).constData(), c.mode);
    QString why;
    // taken starts true so the test proves PrivateWorkRoot clears it when the name is not taken.
    bool taken = true;
    const QString got = PrivateWorkRoot(r, &why, &taken);
    const QString want = QString::fromLatin1(c.result);
    EXPECT_EQ(taken, want == "taken");
    if (want == "root") {
      EXPECT_EQ(got, r);
    }
    if (want == "refused" || want == "taken") {
      EXPECT_EQ(got, QString());
      EXPECT_FALSE(why.isEmpty());
    }
    if (want == "private") {
      EXPECT_EQ(got, r + "/" + mine);
      EXPECT_FALSE(QFileInfo(got).isSymLink());
      // A private folder made 0755 earlier is tightened to 0700.
      EXPECT_EQ(Mode(got), 0700u);
    }
    ::chmod(QFile::encodeName(r).constData(), 0700);
  }
}

// Whatever holds the private folder's name in a sticky TMP (another user
// first, or a link or file the learner cannot remove there) locks nobody
// out: the learner works in the data folder, as without TMP, and what
// holds the name is left as it is. TMP naming the learner's folder through
// a link works in the real folder.
TEST(SharedWorkRoot, APrivateNameTakenSendsTheLearnerToTheDataFolder) {
  // The same private name as PrivateWorkRoot uses, built from the effective uid.
  const QString mine = QStringLiteral("lexorin-%1").arg(::geteuid());
  QTemporaryDir elsewhere;
  const QString notes = elsewhere.path() + "/notes.txt";
  struct Case {
    const char* what;
    std::function<bool(const QString& shared)> plant;  // false: cannot be set up here
    bool toData;  // else the real private folder inside TMP
  } cases[] = {
      {"another user's folder",
       [&](const QString& r) {
         return ::mkdir(QFile::encodeName(r + "/" + mine), 0777) == 0 && ChownAway(r + "/" + mine);
       },
       true},
      {"another user's file",
       [&](const QString& r) {
         testenv::WriteFile(r + "/" + mine, "theirs");
         return ChownAway(r + "/" + mine);
       },
       true},
      {"a link to a folder of the learner's",
       [&](const QString& r) { return QFile::link(elsewhere.path(), r + "/" + mine); }, true},
      {"nothing: TMP itself a link to the shared folder", [](const QString&) { return true; }, false},
  };
  const QByteArray oldTmp = qgetenv("TMP"), oldData = qgetenv("XDG_DATA_HOME");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // TMP names the shared root through a link in the links folder, so the link case is covered
    // too.
    QTemporaryDir shared, data, links;
    const QString r = shared.path();
    ::chmod(QFile::encodeName(r).constData(), 01777);
    testenv::WriteFile(notes, "the learner's notes");
    if (!c.plant(r)) continue;
    struct stat before {};
    ::lstat(QFile::encodeName(r + "/" + mine).constData(), &before);
    const QString tmp = links.path() + "/tmp";
    ASSERT_TRUE(QFile::link(r, tmp));
    qputenv("TMP", QFile::encodeName(tmp));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    QString why;
    const QString got = ResolveWorkRoot(&why);
    // A taken name sends the learner to XDG_DATA_HOME/lexorin. Otherwise the result is the private
    // folder under the real shared path, not under the link.
    EXPECT_EQ(got, c.toData ? data.path() + "/lexorin" : r + "/" + mine) << why.toStdString();
    EXPECT_EQ(Mode(got), 0700u);
    if (c.toData) {
      struct stat after {};
      ::lstat(QFile::encodeName(r + "/" + mine).constData(), &after);
      EXPECT_TRUE(after.st_ino == before.st_ino && after.st_uid == before.st_uid && after.st_mode == before.st_mode);
    }
    EXPECT_EQ(testenv::ReadFile(notes), "the learner's notes");
    // The linked folder still holds only the notes, so nothing was made there through the link.
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size() == 1);
    if (!c.toData) continue;
    // The learner works there; the name is given back: the learner stays
    // with that work instead of starting afresh in the freed name.
    testenv::WriteFile(got + "/Lexorin/verify.set", "20130503-0830\r\n");
    ASSERT_TRUE(::unlink(QFile::encodeName(r + "/" + mine).constData()) == 0 ||
                QDir(r + "/" + mine).removeRecursively());
    // With the name free again, the root still resolves to the data folder that holds the stamped
    // work.
    EXPECT_EQ(ResolveWorkRoot(&why), data.path() + "/lexorin") << why.toStdString();
  }
  if (oldTmp.isNull()) qunsetenv("TMP"); else qputenv("TMP", oldTmp);
  if (oldData.isNull()) qunsetenv("XDG_DATA_HOME"); else qputenv("XDG_DATA_HOME", oldData);
}

// The program on a sticky shared root works in its private folder; what an
// earlier version kept right in the root moves in when it is wholly the
// learner's, and anything of anyone else's there is neither read nor
// changed.
TEST(SharedWorkRoot, TheProgramWorksInItsPrivateFolder) {
  QTemporaryDir shared;
  ::chmod(QFile::encodeName(shared.path()).constData(), 01777);
  const QByteArray oldTmp = qgetenv("TMP");
  qputenv("TMP", shared.path().toLocal8Bit());
  SetProgramFolder(testenv::BinDir());
  // This is the older layout: the work folder and the upload queue sit right in the shared root
  // and belong to the learner.
  testenv::WriteFile(shared.path() + "/Lexorin/ENG101/userData.mdb", "records");
  testenv::WriteFile(shared.path() + "/Lexorin/verify.set", "20130503-0830\r\n");
  testenv::WriteFile(shared.path() + "/uploadqueue.mdb", "waiting uploads");
  ::chmod(QFile::encodeName(shared.path() + "/uploadqueue.mdb").constData(), 0600);
  // Another's journal beside the learner's queue stays where it is.
  testenv::WriteFile(shared.path() + "/uploadqueue.mdb-journal", "planted");
  ::chmod(QFile::encodeName(shared.path() + "/uploadqueue.mdb-journal").constData(), 0666);
  // A lock file left by another user in the shared root must not be taken over.
  testenv::WriteFile(shared.path() + "/.lexorin.lock", "planted");

  gsEdition = "LXR";
  ASSERT_TRUE(InitGlobals());
  const QString own = shared.path() + QStringLiteral("/lexorin-%1").arg(::geteuid());
  EXPECT_EQ(gsTmpPath, own);
  EXPECT_EQ(qEnvironmentVariable("TMP"), own);  // for the updater and the extractors
  EXPECT_EQ(testenv::ReadFile(own + "/Lexorin/ENG101/userData.mdb"), "records");
  EXPECT_EQ(testenv::ReadFile(own + "/uploadqueue.mdb"), "waiting uploads");
  // The journal is left behind because others could write it (0666).
  EXPECT_FALSE(QFileInfo::exists(own + "/uploadqueue.mdb-journal"));
  EXPECT_EQ(testenv::ReadFile(shared.path() + "/uploadqueue.mdb-journal"), "planted");
  EXPECT_EQ(testenv::ReadFile(shared.path() + "/.lexorin.lock"), "planted");
  // The instance lock lives in the private folder.
  EXPECT_EQ(InstanceLockPath(ResolveWorkRoot()), own + "/.lexorin.lock");
  EXPECT_TRUE(FolderExists(own + "/synteq") && FolderExists(own + "/orvanta"));
  // Nothing new is made in the shared root itself.
  QStringList names = QDir(shared.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  names.sort();
  EXPECT_EQ(names, QStringList({".lexorin.lock", QStringLiteral("lexorin-%1").arg(::geteuid()),
                                "uploadqueue.mdb-journal"}));

  if (oldTmp.isNull()) qunsetenv("TMP"); else qputenv("TMP", oldTmp);
  SetProgramFolder(QString());
  // InitGlobals changed the globals, so they are reset for later tests.
  ResetGlobalsForTest();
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
    // The updater folder is recreated owner-only so only the planted copy varies between cases.
    MakeFolder(root.path() + "/orvanta", 0700);
    QFile::remove(copy);
    c.plant();
    PrepareUpdater();
    // The copy now holds the program's version and is owner-only.
    EXPECT_EQ(testenv::ReadFile(copy), stamp("1.0.0.0")) << c.name;
    EXPECT_EQ(Mode(copy), 0700u) << c.name;
  }
  // The extractor copies are the user's own, whatever stood there.
  testenv::WriteFile(root.path() + "/target.txt", "keep");
  QFile::remove(root.path() + "/basic.exe");
  // A link stands where the extractor copy will go, leading to a file that must stay unchanged.
  ASSERT_TRUE(QFile::link(root.path() + "/target.txt", root.path() + "/basic.exe"));
  SetProgramFolder(testenv::BinDir());
  // The arguments are the package file, the package name and the destination folder.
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
    // The file does not exist yet, so this write creates it.
    SetFileValue(file, "W", "password", "secret");
    EXPECT_EQ(Mode(file), c.mode) << c.name;
    ::chmod(QFile::encodeName(file).constData(), 0644);
    SetFileValue(file, "W", "password", "other");
    EXPECT_EQ(Mode(file), c.mode) << c.name;
    EXPECT_EQ(SetFileValue(file, "R", "password", ""), "other");
  }
}
