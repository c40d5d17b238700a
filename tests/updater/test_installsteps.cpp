// Putting a package in place and removing an installed product.
#include "foundation/settings.h"
#include "platform/files.h"
#include "tests/support/testenv.h"
#include "tests/updater/packagefixture.h"
#include "updater/installsteps.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <QFile>
#include <gtest/gtest.h>
#include <cstdio>
#include <optional>

namespace {

class InstallSteps : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString folder() const { return dir.path() + "/Lexorin"; }
  QString pkg() const { return dir.path() + "/lxrmain.exe"; }
  void SetUp() override {
    testenv::WriteFile(folder() + "/Lexorin", "old program");
    testenv::WriteFile(folder() + "/giz/basic.giz", "old basic");
    testenv::WriteFile(folder() + "/" + kManifestName,
                       "product={P}\nLexorin\ngiz/basic.giz\nuninstall.lst\n");
  }
  QString read(const QString& rel) const { return QString::fromUtf8(testenv::ReadFile(folder() + "/" + rel)); }
  QStringList entriesBelow(const QString& root) const {
    QStringList all;
    QDirIterator it(root, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) all << QDir(root).relativeFilePath(it.next());
    all.sort();
    return all;
  }
};

}  // namespace

TEST_F(InstallSteps, ReplacesFilesAddsNewOnesAndListsThem) {
  ASSERT_TRUE(pkgfix::Write(pkg(), {{"Lexorin", 0755, "new program"}, {"help/readme.txt", 0644, "help"}}));
  QString error;
  ASSERT_TRUE(InstallPackage(pkg(), folder(), &error)) << error.toStdString();
  EXPECT_EQ(read("Lexorin"), "new program");
  EXPECT_TRUE(QFileInfo(folder() + "/Lexorin").isExecutable());
  EXPECT_EQ(read("help/readme.txt"), "help");
  EXPECT_EQ(read("giz/basic.giz"), "old basic");
  EXPECT_TRUE(read(kManifestName).contains("help/readme.txt"));
  // Nothing is left beside the folder.
  EXPECT_EQ(entriesBelow(dir.path()).filter(QRegularExpression("^\\.")), QStringList());
}

TEST_F(InstallSteps, RefusedPackagesChangeNothing) {
  const QStringList before = entriesBelow(dir.path());
  struct Case {
    const char* name;
    std::vector<giz::Entry> entries;
  };
  const Case cases[] = {
      {"parent folder", {{"Lexorin", 0755, "new"}, {"../escaped", 0644, "x"}}},
      {"absolute", {{"/tmp/escaped-lexorin", 0644, "x"}}},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pkgfix::WriteRaw(pkg(), c.entries);
    QString error;
    EXPECT_FALSE(CheckPackage(pkg(), &error));
    EXPECT_FALSE(InstallPackage(pkg(), folder(), &error));
    EXPECT_EQ(read("Lexorin"), "old program");
    EXPECT_FALSE(QFile::exists(dir.path() + "/escaped"));
  }
  testenv::WriteFile(pkg(), "<html>404 Not Found</html>");
  QString error;
  EXPECT_FALSE(CheckPackage(pkg(), &error));
  QFile::remove(pkg());
  EXPECT_EQ(entriesBelow(dir.path()), before);
}

TEST_F(InstallSteps, AFailurePartWayPutsTheOldFilesBack) {
  ASSERT_TRUE(pkgfix::Write(pkg(), {{"Lexorin", 0755, "new program"},
                                    {"giz/basic.giz", 0644, "new basic"},
                                    {"new/extra.txt", 0644, "extra"}}));
  const QStringList before = entriesBelow(folder());
  // Moves go in path order: Lexorin and giz/basic.giz move, new/extra.txt fails.
  InstallHooks hooks;
  hooks.beforeMove = [](const QString& rel) { return rel != "new/extra.txt"; };
  QString error;
  EXPECT_FALSE(InstallPackage(pkg(), folder(), &error, hooks));
  EXPECT_TRUE(error.contains("new/extra.txt"));
  EXPECT_EQ(read("Lexorin"), "old program");
  EXPECT_EQ(read("giz/basic.giz"), "old basic");
  EXPECT_EQ(entriesBelow(folder()), before);

  // A file in the way of a folder fails the real rename the same way.
  testenv::WriteFile(folder() + "/new", "a file, not a folder");
  EXPECT_FALSE(InstallPackage(pkg(), folder(), &error));
  EXPECT_EQ(read("Lexorin"), "old program");
  EXPECT_EQ(read("new"), "a file, not a folder");
}

TEST_F(InstallSteps, RemovalDeletesExactlyTheListedFiles) {
  testenv::WriteFile(folder() + "/learner-notes.txt", "mine");
  QStringList removed;
  QString error;
  ASSERT_TRUE(RemoveInstalledProduct(folder(), "{P}", &removed, &error)) << error.toStdString();
  removed.sort();
  EXPECT_EQ(removed, QStringList({"Lexorin", "giz/basic.giz"}));
  EXPECT_EQ(entriesBelow(folder()), QStringList({"learner-notes.txt"}));  // giz/ went, being empty
}

TEST_F(InstallSteps, RemovalRefusesWhatItCannotTrust) {
  const QString outside = dir.path() + "/outside.txt";
  testenv::WriteFile(outside, "not ours");
  QDir().mkpath(dir.path() + "/elsewhere");
  testenv::WriteFile(dir.path() + "/elsewhere/f", "not ours");
  QFile::link(dir.path() + "/elsewhere", folder() + "/link");
  struct Case {
    const char* name;
    QString manifest;
    QString code;
  };
  const Case cases[] = {
      {"other product", "product={Q}\nLexorin\n", "{P}"},
      {"empty product code", "product=\nLexorin\n", ""},
      {"path leaves the folder", "product={P}\nLexorin\n../outside.txt\n", "{P}"},
      {"path through a link", "product={P}\nLexorin\nlink/f\n", "{P}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testenv::WriteFile(folder() + "/" + kManifestName, c.manifest.toUtf8());
    QStringList removed;
    QString error;
    EXPECT_FALSE(RemoveInstalledProduct(folder(), c.code, &removed, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_TRUE(removed.isEmpty());
    EXPECT_EQ(read("Lexorin"), "old program");
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_TRUE(QFile::exists(dir.path() + "/elsewhere/f"));
  }
}

// A list that names no product (missing, empty, garbage) is made again
// from the product's own files in the folder; the damaged one is kept
// aside. The learner's own files stay, and a folder without the program
// is never taken for the product's.
TEST_F(InstallSteps, ADamagedListIsMadeAgainFromTheFolder) {
  struct Case {
    const char* name;
    std::optional<QByteArray> manifest;  // nullopt: none
    bool program;                        // the folder holds the program
  };
  const Case cases[] = {
      {"missing", std::nullopt, true},
      {"empty", QByteArray(), true},
      {"garbage", QByteArray("\x8f\x00\xffLexorin\n../../x\n", 17), true},
      {"cut in the first line", QByteArray("produ"), true},
      {"no program beside a damaged list", QByteArray("\x01\x02"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(folder()).removeRecursively();
    if (c.program) testenv::WriteFile(folder() + "/Lexorin", "old program");
    testenv::WriteFile(folder() + "/giz/basic.giz", "old basic");
    testenv::WriteFile(folder() + "/learner-notes.txt", "mine");
    if (c.manifest) testenv::WriteFile(folder() + "/" + kManifestName, *c.manifest);
    QStringList removed;
    QString error;
    const bool ok = RemoveInstalledProduct(folder(), "{P}", &removed, &error);
    EXPECT_EQ(ok, c.program) << error.toStdString();
    removed.sort();
    EXPECT_EQ(removed, c.program ? QStringList({"Lexorin", "giz/basic.giz"}) : QStringList());
    EXPECT_EQ(read("learner-notes.txt"), "mine");
    const QStringList aside = QDir(folder()).entryList({QString(kManifestName) + ".damaged-*"}, QDir::Files);
    EXPECT_EQ(aside.size(), c.manifest && c.program ? 1 : 0);
    if (c.manifest && !aside.isEmpty()) {
      EXPECT_EQ(testenv::ReadFile(folder() + "/" + aside.first()), *c.manifest);
    }
  }
}

TEST_F(InstallSteps, InstallFolderComesFromTheHandOffWhenUsable) {
  const QString tmp = dir.path() + "/work";
  const QString own = dir.path() + "/own";
  const QString handOff = tmp + "/orvanta/setup.txt";
  EXPECT_EQ(ResolveInstallFolder(tmp, own, "lxr"), own);  // no setup.txt
  struct Case {
    QByteArray firstLine;
    QString expected;
  };
  const Case cases[] = {
      {folder().toUtf8() + "\r\nsecond\r\n", folder()},
      {folder().toUtf8() + "/\r\n", folder()},
      // A hand-off file that names no usable program folder: no guess.
      {"\r\n", ""},
      {"/\r\n", ""},
      {"relative/path\r\n", ""},
      {dir.path().toUtf8() + "/missing\r\n", ""},
      {dir.path().toUtf8() + "\r\n", ""},  // a folder without the program
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.firstLine.toStdString());
    testenv::WriteFile(handOff, c.firstLine);
    EXPECT_EQ(ResolveInstallFolder(tmp, own, "lxr"), c.expected);
  }
  // A folder an interrupted update left without its program is still it.
  QFile::remove(folder() + "/Lexorin");
  testenv::WriteFile(handOff, folder().toUtf8() + "\r\n");
  EXPECT_EQ(ResolveInstallFolder(tmp, own, "lxr"), "");
  testenv::WriteFile(UpdatePathsFor(folder()).journal, "lexorin update journal 1\n");
  EXPECT_EQ(ResolveInstallFolder(tmp, own, "lxr"), folder());
  // A folder that Big5 cannot hold arrives in the program's settings form.
  const QString odd = dir.path() + QString::fromUtf8("/josé 100%/Lexorin");
  ASSERT_TRUE(QDir().mkpath(odd));
  testenv::WriteFile(odd + "/Lexorin", "program");
  ASSERT_TRUE(WriteTextLines(handOff, {EncodeSettingValue(odd)}));
  EXPECT_EQ(ResolveInstallFolder(tmp, own, "lxr"), odd);
}

TEST_F(InstallSteps, RestartTakesTheEditionFromTheHandOff) {
  const QString tmp = dir.path() + "/work";
  EXPECT_TRUE(RestartArguments(tmp).isEmpty());  // no setup.txt
  const struct {
    QByteArray file;
    QStringList args;
  } cases[] = {
      {"/opt/Lexorin\r\nedition=LXC\r\n", {"LXC"}},
      {"/opt/Lexorin\r\n Edition= lxc \r\n", {"LXC"}},
      {"/opt/Lexorin\r\nedition=LXR\r\n", {}},
      {"/opt/Lexorin\r\n", {}},  // an older program's one line
      {"/opt/Lexorin\r\nedition=LXC -x\r\n", {}},
      {"/opt/Lexorin\r\nedition=\r\n", {}},
      {"edition=LXC\r\n", {}},  // the first line is the folder, never the edition
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    testenv::WriteFile(tmp + "/orvanta/setup.txt", c.file);
    EXPECT_EQ(RestartArguments(tmp), c.args);
  }
}

TEST(RestartPrograms, OneStartPerProductWordInThePath) {
  QTemporaryDir dir;
  const QString lx = dir.path() + "/Lexorin";
  QDir().mkpath(lx);
  EXPECT_EQ(RestartPrograms(lx), QStringList({lx + "/Lexorin"}));
  testenv::WriteFile(lx + "/LexorinCloud", "x");
  EXPECT_EQ(RestartPrograms(lx), QStringList({lx + "/LexorinCloud"}));
  EXPECT_EQ(RestartPrograms("/opt/lexorin"), QStringList());  // the test is case-sensitive
  EXPECT_EQ(RestartPrograms("/opt/Mondrel-Lexorin"), QStringList({"/opt/Mondrel-Lexorin/Mondrel", "/opt/Mondrel-Lexorin/Lexorin"}));
}

namespace {
struct Killed {};

// What "Lexorin" prints when run, or an empty string when it cannot run.
QString RunProgram(const QString& path) {
  QProcess p;
  p.start(path, {});
  if (!p.waitForStarted(5000)) return QString();
  p.waitForReadyRead(5000);
  const QString said = QString::fromUtf8(p.readLine()).trimmed();
  p.kill();
  p.waitForFinished(2000);
  return said;
}
}  // namespace

// A kill after each step of the move, then the next start: the folder
// always holds a program that starts, and afterwards every file is of one
// version, with nothing left beside the folder.
TEST_F(InstallSteps, AKillAtEveryStepOfTheMoveLeavesAProgramThatStarts) {
  const std::string oldProgram = "#!/bin/sh\necho old\nexec sleep 5\n";
  ASSERT_TRUE(pkgfix::Write(pkg(), {{"Lexorin", 0755, "#!/bin/sh\necho new\nexec sleep 5\n"},
                                    {"giz/basic.giz", 0644, "new basic"},
                                    {"help/readme.txt", 0644, "help"}}));
  for (const QString& killAt : QStringList{"journal", "Lexorin", "giz/basic.giz", "help/readme.txt"}) {
    SCOPED_TRACE(killAt.toStdString());
    testenv::WriteFile(folder() + "/Lexorin", QByteArray::fromStdString(oldProgram));
    QFile::setPermissions(folder() + "/Lexorin", QFile::permissions(folder() + "/Lexorin") | QFile::ExeOwner);
    testenv::WriteFile(folder() + "/giz/basic.giz", "old basic");
    InstallHooks hooks;
    hooks.keepUntilConfirmed = true;
    hooks.afterStep = [&](const QString& step) {
      if (step == killAt) throw Killed{};
    };
    QString error;
    EXPECT_THROW(InstallPackage(pkg(), folder(), &error, hooks), Killed);
    const QString atKill = RunProgram(folder() + "/Lexorin");
    EXPECT_TRUE(atKill == "old" || atKill == "new") << atKill.toStdString();

    // The killed updater's lock file stays behind; the kernel dropped its lock.
    testenv::WriteFile(UpdatePathsFor(folder()).lock, "");
    EXPECT_NE(RecoverInterruptedUpdate(folder()), UpdateRecovery::Failed);
    // Every step's files were staged and checked before the journal, so
    // the next start finishes the update.
    EXPECT_EQ(RunProgram(folder() + "/Lexorin"), "new");
    EXPECT_EQ(read("giz/basic.giz"), "new basic");
    EXPECT_EQ(read("help/readme.txt"), "help");
    EXPECT_TRUE(read(kManifestName).contains("help/readme.txt"));
    EXPECT_EQ(entriesBelow(dir.path()).filter(QRegularExpression("^\\.")), QStringList());
    QDir(folder() + "/help").removeRecursively();
  }
}

TEST_F(InstallSteps, AKillDuringARollBackEndsWithTheOldFiles) {
  ASSERT_TRUE(pkgfix::Write(pkg(), {{"Lexorin", 0755, "new program"}, {"giz/basic.giz", 0644, "new basic"}}));
  InstallHooks hooks;
  hooks.keepUntilConfirmed = true;
  QString error;
  ASSERT_TRUE(InstallPackage(pkg(), folder(), &error, hooks)) << error.toStdString();
  // The roll-back began (the journal says so), one file went back, then a kill.
  const UpdatePaths paths = UpdatePathsFor(folder());
  UpdateJournal journal;
  ASSERT_TRUE(ReadUpdateJournal(paths.journal, &journal));
  journal.rollingBack = true;
  ASSERT_TRUE(WriteUpdateJournal(paths, journal));
  ASSERT_EQ(std::rename(QFile::encodeName(paths.rollback + "/Lexorin").constData(),
                        QFile::encodeName(folder() + "/Lexorin").constData()),
            0);
  EXPECT_EQ(RecoverInterruptedUpdate(folder()), UpdateRecovery::RolledBack);
  EXPECT_EQ(read("Lexorin"), "old program");
  EXPECT_EQ(read("giz/basic.giz"), "old basic");
  EXPECT_EQ(entriesBelow(dir.path()).filter(QRegularExpression("^\\.")), QStringList());
}

// A link planted where the update keeps its staging or rollback folder is
// removed as a link: the folder it points to keeps every file.
TEST_F(InstallSteps, LinksAtTheStagingAndRollbackFoldersAreNotFollowed) {
  const QString victim = dir.path() + "/victim";
  testenv::WriteFile(victim + "/precious.txt", "keep me");
  testenv::WriteFile(victim + "/sub/deeper.txt", "me too");
  ASSERT_TRUE(pkgfix::Write(pkg(), {{"Lexorin", 0755, "new program"}}));
  const UpdatePaths paths = UpdatePathsFor(folder());
  for (const QString& link : {paths.staging, paths.rollback}) {
    SCOPED_TRACE(link.toStdString());
    ASSERT_TRUE(QFile::link(victim, link));
    // At a start (leftovers without a journal) and in an install.
    EXPECT_EQ(RecoverInterruptedUpdate(folder()), UpdateRecovery::Nothing);
    EXPECT_FALSE(QFileInfo(link).isSymLink());
    ASSERT_TRUE(QFile::link(victim, link));
    QString error;
    EXPECT_TRUE(InstallPackage(pkg(), folder(), &error)) << error.toStdString();
    EXPECT_EQ(testenv::ReadFile(victim + "/precious.txt"), "keep me");
    EXPECT_EQ(testenv::ReadFile(victim + "/sub/deeper.txt"), "me too");
    EXPECT_EQ(QDir(victim).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList({"precious.txt", "sub"}));
    EXPECT_EQ(read("Lexorin"), "new program");
  }
}

// The program the updater restarts runs its own start-up recovery while
// the updater still watches it: the updater's lock keeps it off.
TEST_F(InstallSteps, WhileTheUpdaterHoldsTheFolderAStartLeavesTheUpdateAlone) {
  ASSERT_TRUE(pkgfix::Write(pkg(), {{"Lexorin", 0755, "new program"}}));
  UpdateFolderLock lock(folder());
  ASSERT_TRUE(lock.acquire());
  InstallHooks hooks;
  hooks.keepUntilConfirmed = true;
  QString error;
  ASSERT_TRUE(InstallPackage(pkg(), folder(), &error, hooks)) << error.toStdString();
  EXPECT_EQ(RecoverInterruptedUpdate(folder()), UpdateRecovery::Nothing);
  EXPECT_TRUE(QFile::exists(UpdatePathsFor(folder()).journal));
  // The new program did not come up: the updater undoes the update.
  EXPECT_TRUE(RollBackInstall(folder()));
  lock.release();
  EXPECT_EQ(read("Lexorin"), "old program");
  EXPECT_EQ(entriesBelow(dir.path()).filter(QRegularExpression("^\\.")), QStringList());
}

// The journal is read at the next start, and recovery removes what it
// lists: a damaged one naming a path that leaves the folder (or holds a
// NUL, which cuts the name short) is not followed, and nothing is touched.
TEST_F(InstallSteps, AJournalNamingAPathOutsideTheFolderIsNotFollowed) {
  const QString victim = dir.path() + "/victim.txt";
  const UpdatePaths paths = UpdatePathsFor(folder());
  const QByteArray head = "lexorin update journal 1\ntarget=" + QFile::encodeName(folder()) + "\nstate=rollback\n";
  const QByteArray cases[] = {"new=../victim.txt\n", "new=%2E%2E/victim.txt\n", "new=giz/../../victim.txt\n",
                              QByteArray("dir=giz\0\0[[[\nnew=giz\n", 21)};
  for (const QByteArray& lines : cases) {
    SCOPED_TRACE(lines.toStdString());
    testenv::WriteFile(victim, "keep me");
    testenv::WriteFile(paths.journal, head + lines);
    UpdateJournal journal;
    EXPECT_FALSE(ReadUpdateJournal(paths.journal, &journal));
    EXPECT_EQ(RecoverInterruptedUpdate(folder()), UpdateRecovery::Failed);
    EXPECT_EQ(testenv::ReadFile(victim), "keep me");
    EXPECT_EQ(read("Lexorin"), "old program");
    EXPECT_EQ(read("giz/basic.giz"), "old basic");
  }
}
