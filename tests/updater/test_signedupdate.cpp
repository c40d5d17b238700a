// The update procedure against what a man in the middle, a damaged
// download or a broken release could hand it: only a package the maker
// signed for this product, kind and a newer version is installed, and
// anything refused leaves the program folder byte for byte as it was.
#include "foundation/leftovers.h"
#include "foundation/updatejournal.h"
#include "platform/files.h"
#include "platform/signature.h"
#include "tests/support/testenv.h"
#include "tests/updater/packagefixture.h"
#include "tests/updater/signfixture.h"
#include "tests/updater/updaterfakes.h"
#include "updater/installsteps.h"
#include "updater/updateprocedure.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <gtest/gtest.h>
#include <csignal>
#include <unistd.h>

namespace {

using namespace updaterfakes;

class SignedUpdate : public ::testing::Test {
 protected:
  QTemporaryDir root;
  QString folder() const { return root.path() + "/apps/Lexorin"; }
  QString tmp() const { return root.path() + "/work"; }
  QString served() const { return root.path() + "/served.giz"; }
  FileDownload download;
  RecordingView view;
  FakeStarter starter;

  // The manifest lists Lexorin, giz/basic.giz and uninstall.lst; the hand-off file holds only the
  // folder's path and a CRLF line end.
  void SetUp() override {
    testenv::WriteFile(folder() + "/Lexorin", QByteArray::fromStdString(signfix::Program("old", "1.0.5.0")));
    // The old program needs owner execute permission because the fake starter and the restart
    // checks treat it as a program.
    QFile::setPermissions(folder() + "/Lexorin", QFile::permissions(folder() + "/Lexorin") | QFile::ExeOwner);
    testenv::WriteFile(folder() + "/giz/basic.giz", "basic");
    testenv::WriteFile(folder() + "/" + kManifestName, "product={P}\nLexorin\ngiz/basic.giz\nuninstall.lst\n");
    testenv::WriteFile(tmp() + "/orvanta/setup.txt", folder().toUtf8() + "\r\n");
    download.source = served();
  }

  // An update package holding the next program (padded past 100 KB).
  void WritePackage(const QString& out, const std::string& programStamp = "1.0.6.0",
                    const std::string& programName = "Lexorin") {
    ASSERT_TRUE(pkgfix::WriteOfSize(out, 120000, {{programName, 0755, signfix::Program("new", programStamp)}}));
  }

  // Returns a new context on each call, so a test can change tmpPath, start or beforeUse before
  // passing it to DownloadUpdate itself; the mode word is the first command-line argument and is
  // parsed against the work root.
  UpdateContext Context(const QString& mode = "lxr_updater") {
    UpdateContext ctx;
    ctx.tmpPath = tmp();
    ctx.ownFolder = root.path() + "/own";
    ctx.start = ParseUpdaterCommandLine({mode, "h"}, tmp());
    ctx.waitForProgramMs = 2000;
    ctx.startWatchMs = 0;
    return ctx;
  }
  UpdateOutcome Run(const QString& mode = "lxr_updater") { return DownloadUpdate(Context(mode), download, view, starter); }
};

}  // namespace

TEST_F(SignedUpdate, OnlyTheMakersPackageForThisProductAndANewerVersionInstalls) {
  const QString plain = root.path() + "/plain.giz";
  WritePackage(plain);
  struct Case {
    const char* name;
    std::function<void()> make;  // writes served()
    bool installs;
  };
  // Returns a writer that captures by value, so each case signs plain into served() with its own
  // product, kind, version and key; the key defaults to the maker's.
  const auto signedAs = [&](const std::string& product, const std::string& kind, const std::string& version,
                            const std::string& key = signfix::MakerKey()) {
    return [=, this] { ASSERT_TRUE(signfix::Sign(plain, served(), product, kind, version, key)); };
  };
  // Signs a valid package and then XORs one bit at the given offset, so that byte is always
  // changed. A negative offset counts from the end: with at = -20 the byte at size - 20 is
  // flipped.
  const auto flip = [&](qint64 at) {
    return [=, this] {
      ASSERT_TRUE(signfix::Sign(plain, served(), "lxr", "updater", "1.0.6"));
      QByteArray b = testenv::ReadFile(served());
      b[at < 0 ? b.size() + at : at] = static_cast<char>(b[at < 0 ? b.size() + at : at] ^ 0x01);
      testenv::WriteFile(served(), b);
    };
  };
  const Case cases[] = {
      {"one flipped byte in the program's header", flip(3), false},
      {"one flipped byte in the package's middle", flip(60000), false},
      {"one flipped byte in the signature", flip(-20), false},
      {"cut short",
       [&] {
         // Drops the last 1000 bytes of a correctly signed file.
         ASSERT_TRUE(signfix::Sign(plain, served(), "lxr", "updater", "1.0.6"));
         QByteArray b = testenv::ReadFile(served());
         testenv::WriteFile(served(), b.left(b.size() - 1000));
       },
       false},
      {"unsigned", [&] { ASSERT_TRUE(CopyFileOverwrite(plain, served())); }, false},
      {"signed by another key", signedAs("lxr", "updater", "1.0.6", signfix::StrangerKey()), false},
      {"signed for another product", signedAs("vam", "updater", "1.0.6"), false},
      {"signed as an installer", signedAs("lxr", "installer", "1.0.6"), false},
      {"signed for an older version", signedAs("lxr", "updater", "1.0.4"), false},
      {"signed for the running version", signedAs("lxr", "updater", "1.0.5"), false},
      {"a course package",
       [&] { ASSERT_TRUE(CopyFileOverwrite(testenv::BinDir() + "/courses/ENG101.giz", served())); }, false},
      {"a signed course package",
       [&] {
         // The signature's facts are right here; only the content is not a program package.
         ASSERT_TRUE(signfix::Sign(testenv::BinDir() + "/courses/ENG101.giz", served(), "lxr", "updater", "1.0.6"));
       },
       false},
      {"no program of the product inside",
       [&] {
         // Signed correctly, but its only program is named Sonabric, not Lexorin.
         const QString other = root.path() + "/other.giz";
         WritePackage(other, "1.0.6.0", "Sonabric");
         ASSERT_TRUE(signfix::Sign(other, served(), "lxr", "updater", "1.0.6"));
       },
       false},
      {"a program that is not newer (the same offer again)",
       [&] {
         // Signed as 1.0.6, while the program inside carries the running stamp 1.0.5.0.
         const QString same = root.path() + "/same.giz";
         WritePackage(same, "1.0.5.0");
         ASSERT_TRUE(signfix::Sign(same, served(), "lxr", "updater", "1.0.6"));
       },
       false},
      {"valid", signedAs("lxr", "updater", "1.0.6"), true},
  };
  // The fixture is not reset between cases, so "valid" comes last: after it installs, the folder
  // no longer holds the old program.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    view.messages.clear();
    starter.started.clear();
    c.make();
    // The snapshot is taken after make(), so any difference comes from Run alone.
    const auto before = Snapshot(root.path() + "/apps");
    const UpdateOutcome outcome = Run();
    // This must hold whatever the outcome, including a refusal.
    EXPECT_FALSE(QFile::exists(tmp() + "/lxrmain.exe"));
    if (c.installs) {
      EXPECT_EQ(outcome, UpdateOutcome::Updated);
      // Exactly one start, naming the installed program and carrying the new program's word.
      EXPECT_EQ(starter.started, QStringList({folder() + "/Lexorin echo new"}));
      EXPECT_EQ(view.messages, QStringList({"更新已經完成! 將重新啟動Lexorin程式"}));
      // The package does not hold giz/basic.giz, so the update leaves it as it was.
      EXPECT_EQ(testenv::ReadFile(folder() + "/giz/basic.giz"), "basic");
      // Nothing is left beside the folder.
      EXPECT_EQ(QDir(root.path() + "/apps").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                QStringList({"Lexorin"}));
    } else {
      // A refusal means exactly one message, nothing started, and the apps folder byte for byte as
      // before.
      EXPECT_NE(outcome, UpdateOutcome::Updated);
      EXPECT_TRUE(starter.started.isEmpty());
      EXPECT_EQ(view.messages.size(), 1);
      EXPECT_EQ(Snapshot(root.path() + "/apps"), before);
    }
  }
}

// Once the download passed its checks, an attacker puts an unsigned
// package of their own at its name (the folder made again if need be):
// what was checked is what is unpacked or started, never what the name
// holds now.
TEST_F(SignedUpdate, ADownloadSwappedAfterItsChecksIsNeverUsed) {
  const QString plain = root.path() + "/plain.giz", evil = root.path() + "/evil.giz";
  WritePackage(plain);
  ASSERT_TRUE(pkgfix::WriteOfSize(evil, 120000, {{"Lexorin", 0755, signfix::Program("evil", "1.0.9.0")}}));
  // The manifest carries the product's real code; the reinstaller case needs it to match the
  // folder to the product.
  const QString lxrProduct = LookUpProduct("lxr").productCode;
  struct Case {
    const char* mode;
    const char* kind;
    UpdateOutcome outcome;
  };
  for (const Case c : {Case{"lxr_updater", "updater", UpdateOutcome::Updated},
                       Case{"lxr_reinstaller", "installer", UpdateOutcome::Reinstalling}}) {
    SCOPED_TRACE(c.mode);
    // Both modes share one fixture, so SetUp is called again to restore the old program before
    // each mode.
    SetUp();
    testenv::WriteFile(folder() + "/" + kManifestName, "product=" + lxrProduct.toUtf8() + "\nLexorin\nuninstall.lst\n");
    starter.started.clear();
    ASSERT_TRUE(signfix::Sign(plain, served(), "lxr", c.kind, "1.0.6"));
    UpdateContext ctx = Context(c.mode);
    QStringList swapped;
    // beforeUse receives the file about to be used. It remakes that file's folder with mode 0700
    // in case it was removed, then writes the unsigned package over the file.
    ctx.beforeUse = [&](const QString& file) {
      MakeFolder(QFileInfo(file).absolutePath(), 0700);
      ASSERT_TRUE(CopyFileOverwrite(evil, file));
      swapped << file;
    };
    EXPECT_EQ(DownloadUpdate(ctx, download, view, starter), c.outcome);
    // The hook must run exactly once per road; afterwards its folder is removed, so the next mode
    // starts without it.
    ASSERT_EQ(swapped.size(), 1);
    QDir(QFileInfo(swapped[0]).absolutePath()).removeRecursively();
    if (c.outcome == UpdateOutcome::Updated) {
      EXPECT_EQ(starter.started, QStringList({folder() + "/Lexorin echo new"}));
      // The installed bytes are the signed package's program, not the evil one's.
      EXPECT_EQ(testenv::ReadFile(folder() + "/Lexorin"), QByteArray::fromStdString(signfix::Program("new", "1.0.6.0")));
    } else {
      // The installer started is the signed package, byte for byte.
      ASSERT_EQ(starter.started.size(), 1);
      // The installer that was started is the signed file with its signature block removed, which
      // matches plain, as the Signature test shows for StripSignature.
      EXPECT_EQ(starter.lastBytes, testenv::ReadFile(plain));
    }
  }
}

// A comma in the work root's path (a folder name may hold one): the
// download still lands in its own folder there, never at a name the path
// is cut to.
TEST_F(SignedUpdate, ACommaInTheWorkRootsPathKeepsTheDownloadInItsFolder) {
  const QString plain = root.path() + "/plain.giz";
  WritePackage(plain);
  ASSERT_TRUE(signfix::Sign(plain, served(), "lxr", "updater", "1.0.6"));
  // A folder name that holds a comma.
  const QString work = root.path() + "/my,work";
  testenv::WriteFile(work + "/orvanta/setup.txt", folder().toUtf8() + "\r\n");
  // The learner's file sits at the name the work path would be cut to at its comma; it must come
  // through unchanged.
  testenv::WriteFile(root.path() + "/my", "the learner's file");
  UpdateContext ctx = Context();
  ctx.tmpPath = work;
  ctx.start = ParseUpdaterCommandLine({"lxr_updater", "h"}, work);
  EXPECT_EQ(DownloadUpdate(ctx, download, view, starter), UpdateOutcome::Updated) << view.messages.join('\n').toStdString();
  EXPECT_EQ(testenv::ReadFile(root.path() + "/my"), "the learner's file");
  EXPECT_EQ(testenv::ReadFile(folder() + "/Lexorin"), QByteArray::fromStdString(signfix::Program("new", "1.0.6.0")));
  // The download's own folder is removed afterwards, so only the hand-off folder remains.
  EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"orvanta"}));
}

TEST_F(SignedUpdate, ANewProgramThatCannotStartIsUndoneAndTheOldOneStarted) {
  const QString plain = root.path() + "/plain.giz";
  WritePackage(plain);
  ASSERT_TRUE(signfix::Sign(plain, served(), "lxr", "updater", "1.0.6"));
  const auto before = Snapshot(root.path() + "/apps");
  // With this set, the fake starter reports that the new program did not start. The updater must
  // then put the old program back and start it, giving the two starts in order, new then old.
  starter.newProgramRuns = false;
  EXPECT_EQ(Run(), UpdateOutcome::Failed);
  EXPECT_EQ(starter.started, QStringList({folder() + "/Lexorin echo new", folder() + "/Lexorin echo old"}));
  ASSERT_EQ(view.messages.size(), 1);
  EXPECT_TRUE(view.messages[0].contains("更新沒有完成")) << view.messages[0].toStdString();
  EXPECT_FALSE(view.messages[0].contains("更新已經完成"));
  // The rollback must also leave nothing of the attempt beside or inside the folder.
  EXPECT_EQ(Snapshot(root.path() + "/apps"), before);
  EXPECT_FALSE(QFile::exists(tmp() + "/lxrmain.exe"));
}

// The old program is removed and the system then refuses to start the
// installer (a work root on a disk that runs nothing): the learner is told
// that nothing was installed, and the road does not end as if it had been.
TEST_F(SignedUpdate, AnInstallerThatCannotStartIsReportedAsAFailure) {
  const QString plain = root.path() + "/plain.giz";
  WritePackage(plain);
  ASSERT_TRUE(signfix::Sign(plain, served(), "lxr", "installer", "1.0.6"));
  testenv::WriteFile(folder() + "/" + kManifestName,
                     "product=" + LookUpProduct("lxr").productCode.toUtf8() + "\nLexorin\nuninstall.lst\n");
  // A pid of -1 from the fake starter stands for a start the system refused.
  starter.pid = -1;
  EXPECT_EQ(Run("lxr_reinstaller"), UpdateOutcome::Failed);
  // The installer is tried exactly once, and the last message must say that nothing was installed.
  ASSERT_EQ(starter.started.size(), 1);
  ASSERT_FALSE(view.messages.isEmpty());
  EXPECT_TRUE(view.messages.last().startsWith("安裝程式無法啟動，Lexorin程式沒有安裝。")) << view.messages.last().toStdString();
}

TEST_F(SignedUpdate, AFolderThatCannotBeWrittenIsFoundBeforeTheDownload) {
  // The superuser writes any folder whatever its mode, but not one marked
  // immutable, so as root the folder is locked that way instead.
  const bool root = ::geteuid() == 0;
  // QProcess::execute returns the command's exit code, so 0 means chattr succeeded.
  auto chattr = [&](const char* flag) {
    return QProcess::execute(QStringLiteral("chattr"), {QString::fromLatin1(flag), folder()}) == 0;
  };
  if (root && !chattr("+i")) GTEST_SKIP() << "the folder cannot be made immutable here";
  // Without root, dropping owner write access is enough to make the folder unwritable.
  if (!root) QFile::setPermissions(folder(), QFile::ReadOwner | QFile::ExeOwner);
  const UpdateOutcome outcome = Run();
  // Write access is restored before any assertion, so a failing ASSERT cannot leave a folder that
  // QTemporaryDir is unable to remove.
  if (root) chattr("-i");
  QFile::setPermissions(folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_EQ(outcome, UpdateOutcome::Failed);
  // No download call at all: the writability check comes before the download.
  EXPECT_EQ(download.calls, 0);
  ASSERT_EQ(view.messages.size(), 1);
  EXPECT_TRUE(view.messages[0].contains("無法寫入Lexorin程式的資料夾：\n" + folder() + "\n"));
}

TEST_F(SignedUpdate, RefusedModeWordsAndUnknownFoldersDownloadNothing) {
  // A hand-off file naming a folder without the program: no guess.
  testenv::WriteFile(tmp() + "/orvanta/setup.txt", root.path().toUtf8() + "\r\n");
  EXPECT_EQ(Run(), UpdateOutcome::Failed);
  EXPECT_EQ(view.messages.size(), 1);
  // Path segments, an unknown product and the wrong letter case are not mode words, so these runs
  // end with nothing to do rather than a failure.
  for (const char* mode : {"../updater", "abc_updater", "lxr_updater/../../x", "LXR_updater"})
    EXPECT_EQ(Run(mode), UpdateOutcome::NothingToDo) << mode;
  // This covers all five runs above.
  EXPECT_EQ(download.calls, 0);
}

TEST_F(SignedUpdate, DownloadsLeftByEarlierRoadsAreRemoved) {
  for (const char* f : {"lxrmain.exe", "lxrmain.exe.part", "lxr_setup.exe"})
    testenv::WriteFile(tmp() + "/" + f, "left over");
  // A download folder made of the product prefix plus six characters matches the road's pattern
  // and is removed.
  testenv::WriteFile(tmp() + "/lxr-download.a1B2c3/lxrmain.exe.part", "left over");
  testenv::WriteFile(tmp() + "/keep.txt", "not ours");
  // Its suffix is longer than that pattern allows, so it is kept.
  testenv::WriteFile(tmp() + "/lxr-download.toolong/lxrmain.exe", "not the road's pattern");
  testenv::WriteFile(tmp() + "/mine.txt", "the learner's");
  // The link carries a download's name; removal must delete the link and leave mine.txt unchanged.
  ASSERT_TRUE(QFile::link(tmp() + "/mine.txt", tmp() + "/lxr_setup.exe.part"));  // a link goes as a link
  RemoveUpdateDownloads(tmp(), "lxr");
  // QDir::System is included so that a leftover link would still appear in the list.
  EXPECT_EQ(QDir(tmp()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System),
            QStringList({"keep.txt", "lxr-download.toolong", "mine.txt", "orvanta"}));
  EXPECT_EQ(testenv::ReadFile(tmp() + "/mine.txt"), "the learner's");
}

TEST(Signature, TheBlockCoversProductKindVersionAndEveryByte) {
  QTemporaryDir dir;
  const QString in = dir.path() + "/p", out = dir.path() + "/p.signed";
  testenv::WriteFile(in, QByteArray(5000, 'x'));
  ASSERT_TRUE(signfix::Sign(in, out, "lxr", "installer", "2.0.1"));
  sig::SignedFacts facts;
  std::string err;
  ASSERT_TRUE(sig::VerifyFile(out.toStdString(), sig::BuiltInPublicKey(), &facts, &err)) << err;
  EXPECT_EQ(facts.product, "lxr");
  EXPECT_EQ(facts.kind, "installer");
  EXPECT_EQ(facts.version, "2.0.1");
  // packageBytes is the file's size before signing, 5000 here.
  EXPECT_EQ(facts.packageBytes, 5000u);
  {
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // Cuts the file back to packageBytes through its handle; the scope closes the file before it
    // is read again.
    ASSERT_TRUE(sig::StripSignature(file.handle(), facts.packageBytes, &err));
  }
  EXPECT_EQ(testenv::ReadFile(out), testenv::ReadFile(in));
  // Short, empty and block-only files are refused without reading past them.
  for (const QByteArray& bytes : {QByteArray(), QByteArray("LXSIGEND"), QByteArray(11, '\xff') + "LXSIGEND"}) {
    testenv::WriteFile(out, bytes);
    EXPECT_FALSE(sig::VerifyFile(out.toStdString(), sig::BuiltInPublicKey(), &facts, &err));
  }
}

// What counts as "the new program could not start".
TEST(RestartWatch, ACrashOrAFileTheSystemCannotRunIsAFailedStart) {
  QTemporaryDir dir;
  struct Case {
    const char* name;
    QByteArray content;
    bool startedWell;
  };
  // An exit of its own, even a nonzero one like 3, counts as a good start; exit 127 and a crash by
  // signal do not.
  const Case cases[] = {
      {"runs on", "#!/bin/sh\nexec sleep 5\n", true},
      {"ends by itself", "#!/bin/sh\nexit 0\n", true},
      {"ends with its own code", "#!/bin/sh\nexit 3\n", true},
      {"crashes at once", "#!/bin/sh\nkill -SEGV $$\n", false},
      {"flipped bytes in the header", "\x7f" "ELG\x02\x01\x01garbage", false},
      {"interpreter missing", "#!/nonexistent/sh\n", false},
      {"library missing", "#!/bin/sh\nexit 127\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString program = dir.path() + "/p";
    testenv::WriteFile(program, c.content);
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Starts the file for real, with / as the working directory.
    const long long pid = RealStarter().Start(program, {}, "/");
    EXPECT_EQ(RealStarter().StartedWell(pid, 1000), c.startedWell);
    // Kills the sleeper so it does not outlive the test; a failed start may return a pid of zero
    // or less, which must not be passed to kill.
    if (pid > 0) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }
}
