// The real updater program against the stand-in service, in a temporary
// program folder, and the whole road from the main program's offer to the
// updated program's start.
#include "platform/fileversion.h"
#include "platform/files.h"
#include "tests/support/smalldisk.h"
#include "tests/support/testenv.h"
#include "tests/updater/packagefixture.h"
#include "tests/updater/plantfixture.h"
#include "tests/updater/signfixture.h"
#include "updater/installsteps.h"
#include "updater/updateprocedure.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/types.h>

namespace {

QString NextStamp() { return ReadFileVersionStamp(testenv::BinDir() + "/../next/Lexorin"); }

// The paths the folder's list of installed files names (its product line
// left out).
QStringList Listed(const QString& folder) {
  QStringList lines = QString::fromUtf8(testenv::ReadFile(folder + "/" + kManifestName)).split('\n', Qt::SkipEmptyParts);
  if (!lines.isEmpty()) lines.removeFirst();
  return lines;
}

class UpdaterRun : public ::testing::Test {
 protected:
  testenv::LocalService svc;
  QTemporaryDir root;
  QString program;  // the program folder, its path holding "Lexorin"
  QString work;     // TMP
  QString trace;
  QList<long long> started;

  void SetUp() override {
    program = root.path() + "/Lexorin";
    work = root.path() + "/work";
    trace = root.path() + "/trace.txt";
    svc->setSetting("updater.dir", testenv::BinDir() + "/update");
    svc->setSetting("news", "");
    testenv::WriteFile(program + "/Lexorin", "old program");
    testenv::WriteFile(program + "/giz/basic.giz", "basic");
    testenv::WriteFile(program + "/" + kManifestName,
                       "product={7E2B5C10-3A41-4D8E-9B61-0F4C2A7D1E35}\nLexorin\ngiz/basic.giz\nuninstall.lst\n");
    testenv::WriteFile(work + "/orvanta/setup.txt", program.toUtf8() + "\r\n");
    CopyFileOverwrite(testenv::BinDir() + "/updater", work + "/orvanta/updater");
  }
  void TearDown() override {
    for (long long pid : started) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }

  QProcessEnvironment env() {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    e.insert("TMP", work);
    e.insert("LEXORIN_TRACE", trace);
    e.insert("LEXORIN_AUTOANSWER", "OK");
    e.insert("LEXORIN_SERVERS", root.path() + "/servers.set");
    e.insert("XDG_RUNTIME_DIR", root.path());
    e.insert("QT_QPA_PLATFORM", "offscreen");
    e.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    return e;
  }
  QString host() { return QStringLiteral("127.0.0.1:%1").arg(svc->port()); }

  // Runs the updater to its end; returns its exit code.
  int runUpdater(const QString& mode) {
    QProcess p;
    p.setProcessEnvironment(env());
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(work + "/orvanta/updater", {mode, host()});
    EXPECT_TRUE(p.waitForFinished(120000));
    collectStarted();
    return p.exitCode();
  }
  QStringList lines() const { return QString::fromUtf8(testenv::ReadFile(trace)).split('\n', Qt::SkipEmptyParts); }
  QStringList log() const {
    QStringList out;
    for (const QString& l : lines())
      if (l.startsWith("updater log ")) out << l.mid(12);
    return out;
  }
  QStringList boxes() const {
    QStringList out;
    for (const QString& l : lines())
      if (l.startsWith("updater msgbox ")) out << l.mid(15);
    return out;
  }
  // "updater launched <program> <pid>" lines: programs started.
  QStringList startedPrograms() const {
    QStringList out;
    for (const QString& l : lines())
      if (l.startsWith("updater launched ")) out << l.mid(17).section(' ', 0, -2);
    return out;
  }
  void collectStarted() {
    for (const QString& l : lines())
      if (l.startsWith("updater launched ")) {
        const long long pid = l.section(' ', -1).toLongLong();
        if (pid > 0 && !started.contains(pid)) started << pid;
      }
  }
  static bool InOrder(const QStringList& all, const QStringList& wanted) {
    qsizetype at = 0;
    for (const QString& w : wanted) {
      at = all.indexOf(w, at);
      if (at < 0) return false;
      ++at;
    }
    return true;
  }
};

}  // namespace

TEST_F(UpdaterRun, UpdateReplacesTheProgramAndStartsIt) {
  ASSERT_FALSE(NextStamp().isEmpty());
  testenv::WriteFile(work + "/orvanta/setup.txt", program.toUtf8() + "\r\nedition=LXC\r\n");
  EXPECT_EQ(runUpdater("lxr_updater"), 0) << lines().join("\n").toStdString();
  EXPECT_EQ(ReadFileVersionStamp(program + "/Lexorin"), NextStamp());
  EXPECT_TRUE(QFileInfo(program + "/Lexorin").isExecutable());
  EXPECT_EQ(testenv::ReadFile(program + "/giz/basic.giz"), "basic");
  // The older install had no course extractor: the update brings it and
  // lists it, so a removal takes it too.
  EXPECT_TRUE(QFileInfo(program + "/lexorin-extract").isExecutable());
  EXPECT_TRUE(Listed(program).contains("lexorin-extract")) << Listed(program).join(' ').toStdString();
  EXPECT_FALSE(QFile::exists(work + "/lxrmain.exe"));
  EXPECT_TRUE(InOrder(log(), {"啟動下載程序...", "暫存檔不存在", "下載中...", "完成下載程序...", "下載完成",
                              "結束下載程序...", "正在更新程式中..."}))
      << log().join(" | ").toStdString();
  // The download class's callback lines come once, not once per chunk.
  for (const char* line : {"回應事件呼叫 GetBindInfo", "回應事件呼叫 GetPriority.", "回應事件呼叫 OnDataAvailable."})
    EXPECT_EQ(log().count(QString::fromUtf8(line)), 1) << line;
  EXPECT_EQ(boxes(), QStringList({"更新已經完成! 將重新啟動Lexorin程式"}));
  EXPECT_EQ(startedPrograms(), QStringList({program + "/Lexorin"}));
  // The trace names the key the updater trusts: the test build's is the
  // development key.
  const QStringList keyLines = lines().filter(QRegularExpression("^updater trusts sha256:[0-9a-f]{64} "));
  ASSERT_EQ(keyLines.size(), 1) << lines().join("\n").toStdString();
  EXPECT_TRUE(keyLines[0].contains("development key")) << keyLines[0].toStdString();
  // The hand-off named the organisation edition: the program comes back in it.
  EXPECT_TRUE(lines().contains("updater restart arguments LXC")) << lines().join("\n").toStdString();
  // The request carried the mode, the act and a unique number.
  bool asked = false;
  for (const auto& r : svc->log())
    if (r.page == "updater.asp" && r.value("updater") == "lxr_updater" && r.value("act") == "updater" &&
        r.value("v").size() > 5)
      asked = true;
  EXPECT_TRUE(asked);
}

TEST_F(UpdaterRun, WaitsUntilTheRunningProgramHasEnded) {
  // The folder's program is still running (a stand-in that lives 2 s).
  ASSERT_TRUE(CopyFileOverwrite("/bin/sleep", program + "/Lexorin"));
  QProcess running;
  running.start(program + "/Lexorin", {"2"});
  ASSERT_TRUE(running.waitForStarted());
  QElapsedTimer t;
  t.start();
  EXPECT_EQ(runUpdater("lxr_updater"), 0);
  EXPECT_GE(t.elapsed(), 1500);
  EXPECT_TRUE(running.waitForFinished(1000));
  EXPECT_EQ(running.exitCode(), 0);  // it ran to its end, untouched
  EXPECT_EQ(ReadFileVersionStamp(program + "/Lexorin"), NextStamp());
}

TEST_F(UpdaterRun, TheSizeLimitIsOneHundredKilobytes) {
  const std::string next = signfix::Program("new", "9.0.0.0");
  const std::vector<giz::Entry> script = {{"Lexorin", 0755, next}};
  // The limit applies to the file as downloaded, signature included.
  const QString probe = root.path() + "/probe";
  testenv::WriteFile(probe, "x");
  ASSERT_TRUE(signfix::Sign(probe, probe + ".signed", "lxr", "updater", "9.0.0"));
  const qint64 blockBytes = QFileInfo(probe + ".signed").size() - 1;
  struct Case {
    qint64 size;
    bool accepted;
  };
  for (const Case c : {Case{102399, false}, Case{102400, true}}) {
    SCOPED_TRACE(c.size);
    QFile::remove(trace);
    testenv::WriteFile(program + "/Lexorin", "old program");
    const QString unsignedPkg = root.path() + "/unsigned.giz", pkg = root.path() + "/pkg.giz";
    ASSERT_TRUE(pkgfix::WriteOfSize(unsignedPkg, c.size - blockBytes, script));
    ASSERT_TRUE(signfix::Sign(unsignedPkg, pkg, "lxr", "updater", "9.0.0"));
    ASSERT_EQ(QFileInfo(pkg).size(), c.size);
    svc->setSetting("updater.file.updater", pkg);
    const int rc = runUpdater("lxr_updater");
    EXPECT_FALSE(QFile::exists(work + "/lxrmain.exe"));
    if (c.accepted) {
      EXPECT_EQ(rc, 0);
      EXPECT_EQ(testenv::ReadFile(program + "/Lexorin"), QByteArray::fromStdString(next));
    } else {
      EXPECT_EQ(rc, 2);
      EXPECT_EQ(boxes(), QStringList({DownloadErrorMessage().replace('\n', '|')}));
      EXPECT_EQ(testenv::ReadFile(program + "/Lexorin"), "old program");
      EXPECT_TRUE(startedPrograms().isEmpty());
    }
  }
}

TEST_F(UpdaterRun, RefusedDownloadsRunNothingAndChangeNothing) {
  struct Case {
    const char* name;
    const char* mode;             // stand-in switch
    bool unsafePackage;           // serve a package with an entry outside
    int exitCode;
    bool message;
  };
  const Case cases[] = {
      {"404 (the download class's crash box only)", "404", false, 1, true},
      {"short package", "small", false, 2, true},
      {"entry outside the folder", "", true, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(trace);
    svc->setSetting("updater.mode", c.mode);
    svc->setSetting("updater.file.updater", "");
    if (c.unsafePackage) {
      const QString pkg = root.path() + "/evil.giz";
      pkgfix::WriteRaw(pkg, {{"Lexorin", 0755, std::string(120000, 'n')}, {"../escaped", 0644, "x"}});
      svc->setSetting("updater.file.updater", pkg);
    }
    EXPECT_EQ(runUpdater("lxr_updater"), c.exitCode);
    EXPECT_EQ(testenv::ReadFile(program + "/Lexorin"), "old program");
    EXPECT_FALSE(QFile::exists(root.path() + "/escaped"));
    EXPECT_FALSE(QFile::exists(work + "/lxrmain.exe"));
    EXPECT_TRUE(startedPrograms().isEmpty());
    EXPECT_EQ(boxes().size(), c.message ? 1 : 0) << boxes().join(" / ").toStdString();
  }
}

// The learner starts the program while the updater is still downloading:
// the program sees the update at work and leaves its download alone, and
// the update then completes.
TEST_F(UpdaterRun, AProgramStartedDuringTheDownloadLeavesItAlone) {
  ASSERT_TRUE(CopyFileOverwrite(testenv::BinDir() + "/Lexorin", program + "/Lexorin"));
  QFile::setPermissions(program + "/Lexorin", QFile::permissions(testenv::BinDir() + "/Lexorin"));
  svc->setSetting("updater.mode", "trickle");
  svc->setSetting("updater.ms", "30");
  svc->setSetting("updater.bytes", "262144");
  QProcess updater;
  updater.setProcessEnvironment(env());
  updater.setProcessChannelMode(QProcess::ForwardedChannels);
  updater.start(work + "/orvanta/updater", {"lxr_updater", host()});
  const auto partFile = [this] {
    for (const QString& d : QDir(work).entryList({"lxr-download.*"}, QDir::Dirs))
      for (const QString& f : QDir(work + "/" + d).entryList({"*.part"}, QDir::Files)) return work + "/" + d + "/" + f;
    return QString();
  };
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 30000 && partFile().isEmpty()) QThread::msleep(20);
  const QString part = partFile();
  ASSERT_FALSE(part.isEmpty()) << lines().join("\n").toStdString();

  QProcess app;
  app.setProcessEnvironment(env());
  app.start(program + "/Lexorin", {});
  ASSERT_TRUE(app.waitForStarted(10000));
  while (t.elapsed() < 60000 && !lines().contains("update in progress, its downloads kept") && app.state() != QProcess::NotRunning)
    QThread::msleep(50);
  const bool partKept = QFile::exists(part);
  app.kill();
  app.waitForFinished(5000);
  EXPECT_TRUE(lines().contains("update in progress, its downloads kept")) << lines().join("\n").toStdString();
  EXPECT_TRUE(partKept);
  EXPECT_TRUE(updater.waitForFinished(120000));
  collectStarted();
  EXPECT_EQ(updater.exitCode(), 0) << lines().join("\n").toStdString();
  EXPECT_EQ(ReadFileVersionStamp(program + "/Lexorin"), NextStamp());
}

// A work root whose disk cannot hold the package: the download stops, the
// learner is told to free some space, and nothing changed or is left.
TEST_F(UpdaterRun, AFullDiskStopsTheDownloadAndSaysWhatToDo) {
  testenv::SmallDisk disk(24 << 20);  // room for the updater, not for the 49 MB package
  if (!disk.ok()) GTEST_SKIP() << "needs the right to mount a small disk";
  work = disk.path();
  testenv::WriteFile(work + "/orvanta/setup.txt", program.toUtf8() + "\r\n");
  ASSERT_TRUE(CopyFileOverwrite(testenv::BinDir() + "/updater", work + "/orvanta/updater"));
  EXPECT_EQ(runUpdater("lxr_updater"), 1);
  ASSERT_EQ(boxes().size(), 1) << lines().join("\n").toStdString();
  EXPECT_TRUE(boxes()[0].startsWith("磁碟空間不足")) << boxes()[0].toStdString();
  EXPECT_TRUE(boxes()[0].contains("清出磁碟空間後再試一次"));
  EXPECT_EQ(testenv::ReadFile(program + "/Lexorin"), "old program");
  EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"orvanta"}));
}

// A program folder whose disk has room for the download's check but not
// for the unpacked package: the learner is told, in the updater's words,
// to free some space and try again, and the program is as it was.
TEST_F(UpdaterRun, AFullDiskWhileUnpackingSaysWhatToDo) {
  testenv::SmallDisk disk(8 << 20);  // the old program fits, the unpacked package does not
  if (!disk.ok()) GTEST_SKIP() << "needs the right to mount a small disk";
  const QString old = program;
  program = disk.path() + "/Lexorin";
  ASSERT_TRUE(CopyFolderTree(old, program));
  testenv::WriteFile(work + "/orvanta/setup.txt", program.toUtf8() + "\r\n");
  EXPECT_EQ(runUpdater("lxr_updater"), 3);
  ASSERT_EQ(boxes().size(), 1) << lines().join("\n").toStdString();
  EXPECT_TRUE(boxes()[0].startsWith("磁碟空間不足")) << boxes()[0].toStdString();
  EXPECT_TRUE(boxes()[0].contains("清出磁碟空間後再試一次"));
  EXPECT_EQ(testenv::ReadFile(program + "/Lexorin"), "old program");
  EXPECT_EQ(QDir(disk.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList({"Lexorin"}));
}

TEST_F(UpdaterRun, ReinstallRemovesTheListedFilesAndStartsTheInstaller) {
  testenv::WriteFile(program + "/learner-notes.txt", "mine");
  EXPECT_EQ(runUpdater("lxr_reinstaller"), 0) << lines().join("\n").toStdString();
  EXPECT_TRUE(log().contains("正在移除原Lexorin程式..."));
  ASSERT_EQ(boxes().size(), 1);
  EXPECT_TRUE(boxes()[0].startsWith("原Lexorin程式已移除!||接下來將進行安裝程式"));
  // The installer was started from the file it was checked through; its
  // name and download folder are gone already.
  EXPECT_EQ(startedPrograms(), QStringList({"lxr_setup.exe"}));
  EXPECT_EQ(QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList({"orvanta"}));
  EXPECT_EQ(testenv::ReadFile(program + "/learner-notes.txt"), "mine");
  // The installer unpacks the new program folder in place (the list of
  // installed files last).
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 60000 &&
         (ReadFileVersionStamp(program + "/Lexorin") != NextStamp() || !QFile::exists(program + "/" + kManifestName)))
    QThread::msleep(100);
  EXPECT_EQ(ReadFileVersionStamp(program + "/Lexorin"), NextStamp());
  EXPECT_TRUE(QFile::exists(program + "/updater"));
  // Every file the installer lists is in place, the course extractor too.
  EXPECT_TRUE(Listed(program).contains("lexorin-extract"));
  for (const QString& f : Listed(program)) EXPECT_TRUE(QFile::exists(program + "/" + f)) << f.toStdString();
}

TEST_F(UpdaterRun, AModeWordOutsideTheProductTableIsRefusedBeforeDownloading) {
  for (const char* mode : {"abc_reinstaller", "../updater"}) {
    SCOPED_TRACE(mode);
    QFile::remove(trace);
    EXPECT_EQ(runUpdater(mode), 0);
    EXPECT_TRUE(lines().contains(QString("updater refused mode ") + mode));
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_TRUE(svc->log().isEmpty());
    EXPECT_FALSE(QFile::exists(root.path() + "/main.exe"));
    EXPECT_EQ(testenv::ReadFile(program + "/Lexorin"), "old program");
    EXPECT_TRUE(startedPrograms().isEmpty());
  }
}

TEST_F(UpdaterRun, WithoutTheHandOffFileTheUpdatersOwnFolderIsUsed) {
  QFile::remove(work + "/orvanta/setup.txt");
  EXPECT_EQ(runUpdater("lxr_updater"), 0);
  EXPECT_TRUE(lines().contains("updater folder " + work + "/orvanta"));
  EXPECT_EQ(ReadFileVersionStamp(work + "/orvanta/Lexorin"), NextStamp());
  EXPECT_EQ(testenv::ReadFile(program + "/Lexorin"), "old program");
}

// The main program, started against a stand-in that announces the next
// version, accepts the offer; the updater puts the next version in place
// and starts it, and that one finds nothing newer and opens its window.
TEST_F(UpdaterRun, TheWholeRoadFromTheOfferToTheUpdatedProgram) {
  // The program folder as the build's install layout makes it. The test
  // build trusts the development key, which an install refuses unless told.
  QDir(program).removeRecursively();
  QString said;
  ASSERT_TRUE(testenv::InstallProgramFolder(program, &said)) << said.toStdString();
  const QStringList installed = Listed(program);
  EXPECT_TRUE(installed.contains("lexorin-extract"));
  for (const QString& f : installed) ASSERT_TRUE(QFile::exists(program + "/" + f)) << f.toStdString();
  QFile::remove(work + "/orvanta/updater");
  QFile::remove(work + "/orvanta/setup.txt");
  testenv::WriteFile(root.path() + "/servers.set",
                     ("default_server=" + svc.baseUrl() + "\r\nupdate_host=" + host() + "\r\n").toUtf8());
  testenv::WriteFile(work + "/Lexorin/verify.set", "20130503-0830\r\n");
  testenv::WriteFile(work + "/Lexorin/setup.set", "pno=demo01\r\npassword=demo\r\n");
  const QString next = NextStamp().section('.', 0, 2);
  svc->setSetting("version.lxr", next);

  QProcessEnvironment e = env();
  e.insert("LEXORIN_AUTOANSWER", "YES");
  QProcess app;
  app.setProcessEnvironment(e);
  app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  app.start(program + "/Lexorin", {});
  ASSERT_TRUE(app.waitForStarted(10000));
  EXPECT_TRUE(app.waitForFinished(120000));

  // The updater confirms that the new program started before it says the
  // update is complete, so its box may come after the new main window; it
  // lets go of the program folder (its lock file beside it) as it ends.
  const QString done = "updater msgbox 更新已經完成! 將重新啟動Lexorin程式";
  const auto finished = [&] {
    const QStringList all = lines();
    return all.contains("frmMain visible") && all.contains(done) &&
           !all.filter(QRegularExpression("^updater end ")).isEmpty();
  };
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 180000 && !finished()) QThread::msleep(200);
  collectStarted();
  const QStringList all = lines();
  EXPECT_TRUE(InOrder(all, {"msgbox 4", "updater started", "updater log 下載完成", "frmMain visible"}))
      << all.join("\n").toStdString();
  EXPECT_TRUE(all.contains(done)) << all.join("\n").toStdString();
  // Nothing of the road is left: no download, no staging, rollback or journal.
  EXPECT_FALSE(QFile::exists(work + "/lxrmain.exe"));
  EXPECT_EQ(QDir(root.path()).entryList({".Lexorin*"}, QDir::AllEntries | QDir::Hidden), QStringList());
  EXPECT_EQ(startedPrograms(), QStringList({program + "/Lexorin"}));
  EXPECT_EQ(ReadFileVersionStamp(program + "/Lexorin"), NextStamp());
  EXPECT_EQ(all.count("msgbox 4"), 1);  // the updated program is offered nothing
  // The install's list still names exactly the installed files.
  EXPECT_EQ(Listed(program), installed);
}

// An update killed part-way (its journal and staged files beside the
// folder) is finished by the next start of the program itself.
TEST_F(UpdaterRun, TheProgramFinishesAnInterruptedUpdateAtItsStart) {
  ASSERT_TRUE(CopyFileOverwrite(testenv::BinDir() + "/Lexorin", program + "/Lexorin"));
  QFile::setPermissions(program + "/Lexorin", QFile::permissions(testenv::BinDir() + "/Lexorin"));
  const UpdatePaths paths = UpdatePathsFor(program);
  testenv::WriteFile(paths.staging + "/giz/basic.giz", "new basic");
  testenv::WriteFile(paths.rollback + "/giz/basic.giz", "basic");
  UpdateJournal journal;
  journal.target = program;
  journal.files = {"Lexorin", "giz/basic.giz"};  // Lexorin had moved already
  journal.hadOld = {true, true};
  ASSERT_TRUE(WriteUpdateJournal(paths, journal));

  QProcess app;
  app.setProcessEnvironment(env());
  app.start(program + "/Lexorin", {});
  ASSERT_TRUE(app.waitForStarted(10000));
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 60000 && !lines().contains("update finished at start ok " + program)) QThread::msleep(100);
  app.kill();
  app.waitForFinished(5000);
  EXPECT_TRUE(lines().contains("update finished at start ok " + program)) << lines().join("\n").toStdString();
  EXPECT_EQ(testenv::ReadFile(program + "/giz/basic.giz"), "new basic");
  EXPECT_EQ(QDir(root.path()).entryList({".Lexorin*"}, QDir::AllEntries | QDir::Hidden), QStringList());
}

// Another user plants an interrupted update of his beside a program folder
// that lies in a folder everyone may write (sticky, as /tmp): a journal and
// a staging folder holding his program. Neither the program's start nor
// the updater's moves it into place; the learner reaches the main window
// and is told which folder was refused.
TEST_F(UpdaterRun, AnUpdatePlantedBesideTheProgramRunsNothingAtEitherStart) {
  ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0711), 0);  // he may reach the shared folder
  const QString shared = root.path() + "/shared";
  ASSERT_TRUE(QDir().mkpath(shared));
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
  program = shared + "/Lexorin";
  QString said;
  ASSERT_TRUE(testenv::InstallProgramFolder(program, &said)) << said.toStdString();
  const QByteArray installed = testenv::ReadFile(program + "/Lexorin");
  const QString marker = root.path() + "/his-program-ran";
  const QByteArray hisProgram = "#!/bin/sh\ntouch " + QFile::encodeName(marker) + "\n";
  const QByteArray hisJournal =
      "lexorin update journal 1\ntarget=" + QFile::encodeName(program) + "\nstate=moving\nold=Lexorin\n";
  using plantfix::Plant;
  ASSERT_TRUE(plantfix::PlantAsOtherUser(shared, {{Plant::File, ".Lexorin.journal", hisJournal},
                                                  {Plant::Folder, ".Lexorin.staging", {}},
                                                  {Plant::File, ".Lexorin.staging/Lexorin", hisProgram, 0777}}));
  const auto planted = [&] {
    return testenv::ReadFile(shared + "/.Lexorin.journal") + testenv::ReadFile(shared + "/.Lexorin.staging/Lexorin");
  };
  ASSERT_EQ(planted(), hisJournal + hisProgram);
  testenv::WriteFile(root.path() + "/servers.set",
                     ("default_server=" + svc.baseUrl() + "\r\nupdate_host=" + host() + "\r\n").toUtf8());
  testenv::WriteFile(work + "/Lexorin/verify.set", "20130503-0830\r\n");
  testenv::WriteFile(work + "/Lexorin/setup.set", "pno=demo01\r\npassword=demo\r\n");

  QProcess app;
  app.setProcessEnvironment(env());
  app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  app.start(program + "/Lexorin", {});
  ASSERT_TRUE(app.waitForStarted(10000));
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < 90000 && !lines().contains("frmMain visible") && app.state() != QProcess::NotRunning)
    QThread::msleep(100);
  app.kill();
  app.waitForFinished(5000);
  EXPECT_TRUE(InOrder(lines(), {"update files refused " + shared + ": others may write it", "msgbox 1140",
                                "frmMain visible"}))
      << lines().join("\n").toStdString();
  EXPECT_EQ(testenv::ReadFile(program + "/Lexorin"), installed);

  // The updater, started for this program, does nothing there either.
  QFile::remove(trace);
  EXPECT_EQ(runUpdater("lxr_updater"), 3) << lines().join("\n").toStdString();
  ASSERT_EQ(boxes().size(), 1) << lines().join("\n").toStdString();
  EXPECT_TRUE(boxes()[0].contains("|" + shared + "|")) << boxes()[0].toStdString();
  EXPECT_TRUE(startedPrograms().isEmpty());
  EXPECT_EQ(testenv::ReadFile(program + "/Lexorin"), installed);
  EXPECT_EQ(planted(), hisJournal + hisProgram);
  EXPECT_FALSE(QFile::exists(marker));
}

// The learner starts his program folder's updater by hand with TMP naming
// a shared folder, where another user has put a hand-off file naming a
// folder of his. The updater works in the learner's private folder, as
// the program does: it updates the learner's own program and starts it,
// and nothing of the other user's is touched or started.
TEST_F(UpdaterRun, AnUpdaterStartedByHandIgnoresAHandOffPlantedInASharedTmp) {
  ASSERT_EQ(::chmod(QFile::encodeName(root.path()).constData(), 0711), 0);
  const QString shared = root.path() + "/shared";
  ASSERT_TRUE(QDir().mkpath(shared));
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
  const QString marker = root.path() + "/his-program-ran";
  const QByteArray hisProgram = "#!/bin/sh\ntouch " + QFile::encodeName(marker) + "\n";
  const QString his = shared + "/Lexorin";
  using plantfix::Plant;
  const QByteArray hisHandOff = QFile::encodeName(his) + "\r\n";
  ASSERT_TRUE(plantfix::PlantAsOtherUser(shared, {{Plant::Folder, "Lexorin", {}},
                                                  {Plant::File, "Lexorin/Lexorin", hisProgram, 0777},
                                                  {Plant::Folder, "orvanta", {}},
                                                  {Plant::File, "orvanta/setup.txt", hisHandOff}}));
  ASSERT_TRUE(CopyFileOverwrite(testenv::BinDir() + "/updater", program + "/updater", 0755));

  QProcessEnvironment e = env();
  e.insert("TMP", shared);
  QProcess p;
  p.setProcessEnvironment(e);
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.start(program + "/updater", {"lxr_updater", host()});
  ASSERT_TRUE(p.waitForFinished(120000));
  collectStarted();
  EXPECT_EQ(p.exitCode(), 0) << lines().join("\n").toStdString();
  EXPECT_TRUE(lines().contains("updater folder " + program)) << lines().join("\n").toStdString();
  EXPECT_EQ(ReadFileVersionStamp(program + "/Lexorin"), NextStamp());
  EXPECT_EQ(startedPrograms(), QStringList({program + "/Lexorin"}));
  EXPECT_EQ(testenv::ReadFile(his + "/Lexorin"), hisProgram);
  EXPECT_EQ(testenv::ReadFile(shared + "/orvanta/setup.txt"), hisHandOff);
  EXPECT_FALSE(QFile::exists(marker));
}
