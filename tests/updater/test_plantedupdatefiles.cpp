// What another local user can leave where the two programs look for an
// update's files: beside the program folder (journal, staging, rollback,
// lock) and in the hand-off folder of the work root. Nothing of his is
// read, moved, removed or started, the program stays as it was, and the
// refusal names what stopped it.
#include "foundation/updatejournal.h"
#include "platform/files.h"
#include "tests/support/testenv.h"
#include "tests/updater/packagefixture.h"
#include "tests/updater/plantfixture.h"
#include "tests/updater/signfixture.h"
#include "tests/updater/updaterfakes.h"
#include "updater/installsteps.h"
#include "updater/updateprocedure.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace updaterfakes;
using plantfix::GiveToOtherUser;
using plantfix::Plant;

namespace {

bool Chmod(const QString& path, mode_t mode) { return ::chmod(QFile::encodeName(path).constData(), mode) == 0; }

// A learner's program folder in root/apps, a work root of his own naming
// it in its hand-off file, and the signed package of the next version.
class Planted : public ::testing::Test {
 protected:
  QTemporaryDir root;
  QString holder() const { return root.path() + "/apps"; }
  QString program() const { return holder() + "/Lexorin"; }
  QString work() const { return root.path() + "/work"; }
  QString marker() const { return root.path() + "/his-program-ran"; }
  // What his program does when it runs: leaves the marker.
  QByteArray hisProgram() const { return "#!/bin/sh\ntouch " + QFile::encodeName(marker()) + "\n"; }
  QByteArray oldProgram;
  FileDownload download;
  RecordingView view;
  FakeStarter starter;

  void SetUp() override {
    // The other user may reach the folders he plants into.
    Chmod(root.path(), 0711);
    oldProgram = QByteArray::fromStdString(signfix::Program("old", "1.0.5.0"));
    MakeProgramFolder();
    testenv::WriteFile(work() + "/orvanta/setup.txt", program().toUtf8() + "\r\nedition=LXC\r\n");
    const QString plain = root.path() + "/plain.giz";
    ASSERT_TRUE(pkgfix::WriteOfSize(plain, 120000, {{"Lexorin", 0755, signfix::Program("new", "1.0.6.0")}}));
    ASSERT_TRUE(signfix::Sign(plain, root.path() + "/served.giz", "lxr", "updater", "1.0.6"));
    download.source = root.path() + "/served.giz";
  }

  void MakeProgramFolder() {
    QDir(holder()).removeRecursively();
    testenv::WriteFile(program() + "/Lexorin", oldProgram);
    Chmod(program() + "/Lexorin", 0755);
    testenv::WriteFile(program() + "/giz/basic.giz", "old basic");
    testenv::WriteFile(program() + "/" + kManifestName, "product={P}\nLexorin\ngiz/basic.giz\nuninstall.lst\n");
  }

  UpdateOutcome RunUpdater() {
    UpdateContext ctx;
    ctx.tmpPath = work();
    ctx.ownFolder = root.path() + "/own";
    ctx.start = ParseUpdaterCommandLine({"lxr_updater", "h"}, work());
    ctx.waitForProgramMs = 2000;
    ctx.startWatchMs = 0;
    return DownloadUpdate(ctx, download, view, starter);
  }

  // An interrupted update of the learner's own: the journal, and the
  // staged new program (with "new" as its word, as the package's).
  void LearnersInterruptedUpdate() {
    const UpdatePaths p = UpdatePathsFor(program());
    UpdateJournal j;
    j.target = program();
    j.files = {"Lexorin"};
    j.hadOld = {true};
    ASSERT_TRUE(WriteUpdateJournal(p, j));
    testenv::WriteFile(p.staging + "/Lexorin", QByteArray::fromStdString(signfix::Program("staged", "1.0.6.0")));
    Chmod(p.staging, 0700);
    testenv::WriteFile(p.rollback + "/Lexorin", oldProgram);
    Chmod(p.rollback, 0700);
  }
};

}  // namespace

// Each planting, met by the program's start (the recovery) and by the
// updater's: the recovery is refused and touches nothing; the updater
// says so, naming the path, and installs and starts nothing; an install
// never unpacks into (or keeps old files in) a folder found there.
TEST_F(Planted, UpdateFilesBesideTheProgramFolderAreUsedOnlyWhenTheLearnersOwn) {
  const bool otherUser = plantfix::OtherUserAvailable();
  const UpdatePaths p = UpdatePathsFor(program());
  const QByteArray hisJournal = "lexorin update journal 1\ntarget=" + QFile::encodeName(program()) +
                                "\nstate=moving\nold=Lexorin\n";
  struct Case {
    const char* name;
    bool shared;                                 // the folder holding the program folder is 1777
    QList<Plant> plants;                         // his, in that folder
    std::function<bool()> learnerMakes;  // then the learner's own (false: needs root)
    QString refused;                             // the path the refusal names
    bool reachesInstall;                         // no journal: an install meets it too
  };
  const auto learners = [this] {
    LearnersInterruptedUpdate();
    return true;
  };
  const Case cases[] = {
      {"his journal and staging holding his program, in a shared folder",
       true,
       {{Plant::File, ".Lexorin.journal", hisJournal},
        {Plant::Folder, ".Lexorin.staging", {}},
        {Plant::File, ".Lexorin.staging/Lexorin", hisProgram(), 0777}},
       nullptr,
       holder(),
       false},
      {"the learner's own interrupted update, in a shared folder", true, {}, learners, holder(), false},
      {"his journal beside the learner's staging",
       false,
       {},
       [&] { return learners() && GiveToOtherUser(p.journal); },
       p.journal,
       false},
      {"his staging", false, {}, [&] { return learners() && GiveToOtherUser(p.staging); }, p.staging, false},
      {"his program inside the learner's staging",
       false,
       {},
       [&] {
         learners();
         testenv::WriteFile(p.staging + "/Lexorin", hisProgram());
         return GiveToOtherUser(p.staging + "/Lexorin");
       },
       p.staging + "/Lexorin",
       false},
      {"the learner's staging, others may write it",
       false,
       {},
       [&] { return learners() && Chmod(p.staging, 0777); },
       p.staging,
       false},
      {"his rollback", false, {}, [&] { return learners() && GiveToOtherUser(p.rollback); }, p.rollback, false},
      {"a link in the learner's staging",
       false,
       {},
       [&] {
         learners();
         QFile::remove(p.staging + "/Lexorin");
         return QFile::link(marker(), p.staging + "/Lexorin");
       },
       p.staging + "/Lexorin",
       false},
      {"his lock, alone",
       false,
       {},
       [&] {
         testenv::WriteFile(p.lock, "");
         return GiveToOtherUser(p.lock);
       },
       p.lock,
       false},
      {"his staging left without a journal",
       false,
       {},
       [&] {
         testenv::WriteFile(p.staging + "/Lexorin", hisProgram());
         return GiveToOtherUser(p.staging + "/Lexorin") && GiveToOtherUser(p.staging);
       },
       p.staging,
       true},
      {"his rollback left without a journal",
       false,
       {},
       [&] {
         testenv::WriteFile(p.rollback + "/Lexorin", "his");
         return GiveToOtherUser(p.rollback + "/Lexorin");
       },
       p.rollback + "/Lexorin",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeProgramFolder();
    view.messages.clear();
    starter.started.clear();
    ASSERT_TRUE(Chmod(holder(), c.shared ? 01777 : 0755));
    ASSERT_TRUE(plantfix::PlantAsOtherUser(holder(), c.plants));
    if (c.learnerMakes && !c.learnerMakes()) {
      ASSERT_FALSE(otherUser) << "could not set up";
      continue;  // needs a second user
    }
    const auto before = Snapshot(holder());

    UpdateRefusal refusal;
    EXPECT_EQ(RecoverInterruptedUpdate(program(), &refusal), UpdateRecovery::Refused);
    EXPECT_EQ(refusal.path, c.refused);
    EXPECT_FALSE(refusal.offence.isEmpty());
    EXPECT_EQ(Snapshot(holder()), before);

    EXPECT_EQ(RunUpdater(), UpdateOutcome::Failed);
    ASSERT_EQ(view.messages.size(), 1);
    EXPECT_TRUE(view.messages[0].contains("\n" + c.refused + "\n")) << view.messages[0].toStdString();
    EXPECT_TRUE(starter.started.isEmpty());
    EXPECT_EQ(download.calls, 0);
    EXPECT_EQ(Snapshot(holder()), before);

    if (c.reachesInstall) {
      QString error;
      EXPECT_FALSE(InstallPackage(root.path() + "/plain.giz", program(), &error));
      EXPECT_TRUE(error.contains(c.refused)) << error.toStdString();
      EXPECT_EQ(Snapshot(holder()), before);
    }
    EXPECT_EQ(testenv::ReadFile(program() + "/Lexorin"), oldProgram);
    EXPECT_FALSE(QFile::exists(marker()));
  }
}

// The learner may keep a hard-linked copy of the program anywhere: the
// old program kept in rollback then has a name outside, which gives no one
// else a way in, so the learner's interrupted update is still ended.
TEST_F(Planted, AProgramWithASecondNameOfTheLearnersStillRecovers) {
  const UpdatePaths p = UpdatePathsFor(program());
  const QString backup = root.path() + "/Lexorin.backup";
  for (const bool rolledBack : {false, true}) {
    SCOPED_TRACE(rolledBack ? "rolled back" : "finished");
    MakeProgramFolder();
    QFile::remove(backup);
    LearnersInterruptedUpdate();
    if (rolledBack) {
      // Neither staged nor in place: the update is undone.
      QFile::remove(p.staging + "/Lexorin");
      QFile::remove(program() + "/Lexorin");
    }
    ASSERT_EQ(::link(QFile::encodeName(p.rollback + "/Lexorin").constData(), QFile::encodeName(backup).constData()), 0);
    UpdateRefusal refusal;
    EXPECT_EQ(RecoverInterruptedUpdate(program(), &refusal),
              rolledBack ? UpdateRecovery::RolledBack : UpdateRecovery::Finished)
        << refusal.path.toStdString() << ": " << refusal.offence.toStdString();
    EXPECT_FALSE(QFileInfo::exists(p.journal));
    EXPECT_EQ(testenv::ReadFile(backup), oldProgram);
    EXPECT_EQ(testenv::ReadFile(program() + "/Lexorin").contains("staged"), !rolledBack);
  }
}

// The hand-off file names the folder whose program the updater replaces
// and starts: one that is not the learner's own, or that others may
// write, names nothing; the updater says so and starts nothing of his.
TEST_F(Planted, AHandOffFileIsReadOnlyWhenTheLearnersOwn) {
  const QString orvanta = work() + "/orvanta", handOff = orvanta + "/setup.txt";
  const QString his = root.path() + "/his/Lexorin";
  testenv::WriteFile(his + "/Lexorin", hisProgram());
  Chmod(his + "/Lexorin", 0755);
  const QByteArray names = QFile::encodeName(his) + "\r\nedition=LXC\r\n";
  const QString elsewhere = root.path() + "/elsewhere.txt";
  struct Case {
    const char* name;
    std::function<bool()> make;  // false: needs root
    QString refused;
  };
  const Case cases[] = {
      {"his file", [&] { testenv::WriteFile(handOff, names); return GiveToOtherUser(handOff); }, handOff},
      {"the learner's, others may write it",
       [&] { testenv::WriteFile(handOff, names); return Chmod(handOff, 0666); }, handOff},
      {"a link to his file",
       [&] { testenv::WriteFile(elsewhere, names); return QFile::link(elsewhere, handOff); }, handOff},
      {"a second name of a file",
       [&] {
         testenv::WriteFile(elsewhere, names);
         return ::link(QFile::encodeName(elsewhere).constData(), QFile::encodeName(handOff).constData()) == 0;
       },
       handOff},
      {"a pipe", [&] { return ::mkfifo(QFile::encodeName(handOff).constData(), 0600) == 0; }, handOff},
      {"his folder", [&] { testenv::WriteFile(handOff, names); return GiveToOtherUser(orvanta); }, orvanta},
      {"a folder others may write",
       [&] { testenv::WriteFile(handOff, names); return Chmod(orvanta, 0777); }, orvanta},
      {"a link to his folder",
       [&] {
         testenv::WriteFile(root.path() + "/hisfolder/setup.txt", names);
         return QDir(orvanta).removeRecursively() && QFile::link(root.path() + "/hisfolder", orvanta);
       },
       orvanta},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(orvanta);  // a link
    QDir(orvanta).removeRecursively();
    QFile::remove(elsewhere);
    QDir(root.path() + "/hisfolder").removeRecursively();
    ASSERT_TRUE(QDir().mkpath(orvanta));
    if (!c.make()) {
      ASSERT_FALSE(plantfix::OtherUserAvailable()) << "could not set up";
      continue;
    }
    view.messages.clear();
    UpdateRefusal refused;
    EXPECT_EQ(ResolveInstallFolder(work(), root.path() + "/own", "lxr", &refused), QString());
    EXPECT_EQ(refused.path, c.refused);
    EXPECT_TRUE(RestartArguments(work()).isEmpty());
    EXPECT_EQ(RunUpdater(), UpdateOutcome::Failed);
    ASSERT_EQ(view.messages.size(), 1);
    EXPECT_TRUE(view.messages[0].contains("\n" + c.refused + "\n")) << view.messages[0].toStdString();
    EXPECT_TRUE(starter.started.isEmpty());
    EXPECT_EQ(download.calls, 0);
    EXPECT_EQ(testenv::ReadFile(his + "/Lexorin"), hisProgram());
    EXPECT_EQ(testenv::ReadFile(program() + "/Lexorin"), oldProgram);
    EXPECT_FALSE(QFile::exists(marker()));
  }
}
