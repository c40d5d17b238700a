// The updater's download in a work root that others may write (sticky, as
// /tmp), with the names the download used to take planted beforehand by
// another user (as root: a child that takes the uid of "nobody"; else the
// same user, so only links): nothing of the learner's is read through
// them, changed or lost, nothing of the other user's is touched, and the
// signed package is what gets installed.
#include "foundation/leftovers.h"
#include "platform/files.h"
#include "tests/support/testenv.h"
#include "tests/updater/packagefixture.h"
#include "tests/updater/plantfixture.h"
#include "tests/updater/signfixture.h"
#include "tests/updater/updaterfakes.h"
#include "updater/updateprocedure.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace updaterfakes;

using plantfix::Plant;
using plantfix::PlantAsOtherUser;

TEST(HostileWorkRoot, PlantedNamesNeitherReachTheLearnersFilesNorGetInstalled) {
  const bool otherUser = ::geteuid() == 0;
  testenv::LocalService svc;
  QTemporaryDir packages;
  const QString plain = packages.path() + "/plain.giz", served = packages.path() + "/served.giz";
  const QString evil = packages.path() + "/evil.giz";
  const std::string next = signfix::Program("new", "1.0.6.0");
  ASSERT_TRUE(pkgfix::WriteOfSize(plain, 120000, {{"Lexorin", 0755, next}}));
  ASSERT_TRUE(signfix::Sign(plain, served, "lxr", "updater", "1.0.6"));
  ASSERT_TRUE(pkgfix::WriteOfSize(evil, 120000, {{"Lexorin", 0755, signfix::Program("evil", "1.0.9.0")}}));
  svc->setSetting("updater.file.updater", served);
  const QByteArray unsignedPackage = testenv::ReadFile(evil);

  struct Case {
    const char* name;
    std::function<QList<Plant>(const QString& home)> plants;
    bool needsOtherUser;  // pre-made files only mean something as another user's
  };
  const Case cases[] = {
      {"the download's name a link to the learner's notes",
       [](const QString& home) { return QList<Plant>{{Plant::Link, "lxrmain.exe", (home + "/notes.txt").toUtf8()}}; },
       false},
      {"its partial name a link to the learner's notes",
       [](const QString& home) {
         return QList<Plant>{{Plant::Link, "lxrmain.exe.part", (home + "/notes.txt").toUtf8()}};
       },
       false},
      {"both names links into the learner's home, one to a file not there yet",
       [](const QString& home) {
         return QList<Plant>{{Plant::Link, "lxrmain.exe", home.toUtf8()},
                             {Plant::Link, "lxrmain.exe.part", (home + "/planted.txt").toUtf8()}};
       },
       false},
      {"a link with the name of a download folder into the learner's home",
       [](const QString& home) { return QList<Plant>{{Plant::Link, "lxr-download.Ab12Cd", home.toUtf8()}}; }, false},
      {"the download's name a file of the other user's holding an unsigned package",
       [&](const QString&) { return QList<Plant>{{Plant::File, "lxrmain.exe", unsignedPackage}}; }, true},
      {"its partial name a file of the other user's, writable by all",
       [](const QString&) { return QList<Plant>{{Plant::File, "lxrmain.exe.part", "theirs"}}; }, true},
      {"a download folder of the other user's, writable by all, with an unsigned package",
       [&](const QString&) {
         return QList<Plant>{{Plant::Folder, "lxr-download.Zz99Yy", {}},
                             {Plant::File, "lxr-download.Zz99Yy/lxrmain.exe", unsignedPackage}};
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsOtherUser && !otherUser) continue;
    QTemporaryDir root;
    ::chmod(QFile::encodeName(root.path()).constData(), 0711);  // the other user may reach the work root
    const QString work = root.path() + "/work", home = root.path() + "/home", folder = root.path() + "/apps/Lexorin";
    ASSERT_TRUE(QDir().mkpath(work));
    ::chmod(QFile::encodeName(work).constData(), 01777);
    testenv::WriteFile(home + "/notes.txt", "the learner's notes");
    testenv::WriteFile(folder + "/Lexorin", QByteArray::fromStdString(signfix::Program("old", "1.0.5.0")));
    testenv::WriteFile(work + "/orvanta/setup.txt", folder.toUtf8() + "\r\n");
    const QList<Plant> plants = c.plants(home);
    ASSERT_TRUE(PlantAsOtherUser(work, plants));
    const auto homeBefore = Snapshot(home);
    const auto workBefore = Snapshot(work);

    UpdateContext ctx;
    ctx.tmpPath = work;
    ctx.ownFolder = root.path() + "/own";
    ctx.start = ParseUpdaterCommandLine({"lxr_updater", QStringLiteral("127.0.0.1:%1").arg(svc->port())}, work);
    ctx.startWatchMs = 0;
    const std::unique_ptr<IVicDownload> download = MakeVicDownload({});
    RecordingView view;
    FakeStarter starter;
    EXPECT_EQ(DownloadUpdate(ctx, *download, view, starter), UpdateOutcome::Updated) << view.messages.join('\n').toStdString();

    EXPECT_EQ(testenv::ReadFile(folder + "/Lexorin"), QByteArray::fromStdString(next));
    EXPECT_EQ(starter.started, QStringList({folder + "/Lexorin echo new"}));
    EXPECT_EQ(Snapshot(home), homeBefore);
    // The other user's entries are as they were; of the learner's own
    // nothing is left in the shared root but the program's folder.
    const auto workAfter = Snapshot(work);
    for (const Plant& p : plants) {
      if (otherUser) {
        EXPECT_EQ(workAfter.value(p.name), workBefore.value(p.name)) << p.name.toStdString();
      }
    }
    for (const QString& name : QDir(work).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
      struct stat st {};
      ::lstat(QFile::encodeName(work + "/" + name).constData(), &st);
      if (st.st_uid == ::geteuid()) {
        EXPECT_EQ(name, "orvanta");
      }
    }
  }
}
