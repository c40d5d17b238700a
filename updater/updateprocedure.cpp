#include "updater/updateprocedure.h"

#include "foundation/leftovers.h"
#include "foundation/startuplogic.h"
#include "foundation/updatejournal.h"
#include "platform/clsVic.h"
#include "platform/fileversion.h"
#include "platform/files.h"
#include "platform/pump.h"
#include "platform/signature.h"
#include "platform/trace.h"
#include "updater/installsteps.h"
#include "updater/owndownload.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {
const QString kTitle = QStringLiteral("軟體更新");
const QString kInfo = QStringLiteral("information");

// Started as a child in its own session, so the updater can see whether
// it could run at all, and it outlives the updater.
class SpawnStarter : public IStarter {
 public:
  long long Start(const QString& program, const QStringList& args, const QString& workDir) override {
    std::vector<QByteArray> store;
    store.push_back(QFile::encodeName(program));
    for (const QString& a : args) store.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : store) argv.push_back(b.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    const QByteArray dir = QFile::encodeName(workDir);
    if (!workDir.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, dir.constData());
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return rc == 0 ? pid : -1;
  }
  bool StartedWell(long long pid, int watchMs) override {
    if (pid <= 0) return false;
    int status = 0;
    bool ended = false;
    WaitUntil(
        [&] {
          const pid_t r = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
          ended = r == static_cast<pid_t>(pid) || r < 0;
          return ended;
        },
        watchMs);
    if (!ended) return true;
    // Killed by a signal (a damaged program crashes at once), or the codes
    // with which the system says it could not run the file (126, 127: not
    // executable, its loader or libraries missing). Any other end is the
    // program's own decision: it did start.
    if (WIFSIGNALED(status)) return false;
    return !(WIFEXITED(status) && (WEXITSTATUS(status) == 126 || WEXITSTATUS(status) == 127));
  }
};
}  // namespace

QString InstalledVersion(const QString& folder, const QString& code) {
  for (const QString& p : ProductPrograms(code)) {
    const QString path = folder + "/" + p;
    if (!FileExists(path)) continue;
    const QString v = ReadFileVersionStamp(path).section('.', 0, 2);
    return IsVersionText(v) ? v : QString();
  }
  return QString();
}

bool AcceptSignedDownload(int fd, const UpdaterStart& start, const QString& installedVersion, QString* why) {
  sig::SignedFacts facts;
  std::string err;
  if (!sig::VerifyFd(fd, sig::BuiltInPublicKey(), &facts, &err)) {
    *why = QString::fromStdString(err);
    return false;
  }
  const QString product = QString::fromStdString(facts.product);
  const QString kind = QString::fromStdString(facts.kind);
  const QString version = QString::fromStdString(facts.version);
  const QString wantedKind = start.cmdMode.contains(QLatin1String("updater")) ? QStringLiteral("updater")
                                                                               : QStringLiteral("installer");
  if (product != start.cmdMode.left(3) || kind != wantedKind) {
    *why = "signed for " + product + " " + kind;
    return false;
  }
  // An old package replayed, or the same version again, is refused.
  if (!IsVersionText(version) || CompareVersions(version, installedVersion) <= 0) {
    *why = "signed version " + version + " is not newer than " + installedVersion;
    return false;
  }
  if (!sig::StripSignature(fd, facts.packageBytes, &err)) {
    *why = QString::fromStdString(err);
    return false;
  }
  return true;
}

IStarter& RealStarter() {
  static SpawnStarter s;
  return s;
}

QString DownloadErrorMessage() {
  return QStringLiteral("下載過程發生錯誤") + "\n\n" + QStringLiteral("請先關閉電腦上的防毒(防護)程式，再試一次");
}

QString DownloadCrashMessage(int errNum, const QString& errDescr, QString* title, QString* icon) {
  *icon = QStringLiteral("exclamation");
  if (errNum == vic::kDiskFull || errNum == vic::kTooLarge) {
    *title = kTitle;
    if (errNum == vic::kDiskFull)
      return QStringLiteral("磁碟空間不足，無法下載更新檔，程式沒有變更。") + "\n\n" +
             QStringLiteral("請刪除不需要的檔案，清出磁碟空間後再試一次");
    return QStringLiteral("更新檔超過允許的大小，已停止下載，程式沒有變更。") + "\n\n" +
           QStringLiteral("請稍後再試一次");
  }
  *title = QStringLiteral("Error");
  return "Err Number: " + QString::number(errNum) + "\n" + "The Bad Thing Was:" + "\n" + errDescr;
}

QString InstallNoSpaceMessage() {
  return QStringLiteral("磁碟空間不足，無法完成更新，程式沒有變更。") + "\n\n" +
         QStringLiteral("請刪除不需要的檔案，清出磁碟空間後再試一次");
}

QString TrustedKeyText() {
  const QString fingerprint = QString::fromStdString(sig::KeyFingerprint(sig::BuiltInPublicKey()));
  return fingerprint + (sig::BuiltInKeyIsDevelopmentKey()
                            ? QStringLiteral(" development key: anyone can sign what this updater installs")
                            : QStringLiteral(" own key"));
}

UpdateOutcome DownloadUpdate(const UpdateContext& ctx, IVicDownload& download, IUpdaterView& view,
                             IStarter& starter) {
  const UpdaterStart& s = ctx.start;
  if (!s.run || s.downloadURL.isEmpty() || s.downloadFile.isEmpty()) return UpdateOutcome::NothingToDo;
  const bool update = s.cmdMode.contains(QLatin1String("updater"));
  const bool reinstall = !update && s.cmdMode.contains(QLatin1String("reinstaller"));
  const QString name = s.productName;
  // Without a product code nothing tells which install to remove: refuse
  // before anything is downloaded.
  if (reinstall && s.productCode.isEmpty()) {
    view.Message(QStringLiteral("無法辨識要重新安裝的程式，沒有移除任何檔案。"), kTitle, kInfo);
    return UpdateOutcome::Failed;
  }
  // The work root the program uses, found the same way; one that others
  // could have laid out is not used at all.
  if (ctx.tmpPath.isEmpty()) {
    Trace("updater work folder refused " + ctx.tmpRefused);
    view.Message(QStringLiteral("無法使用工作資料夾：") + "\n" + ctx.tmpRefused + "\n\n" +
                     QStringLiteral("這個資料夾不屬於您，或其他人可以寫入。為了您的資料安全，沒有進行更新。"),
                 kTitle, kInfo);
    return UpdateOutcome::Failed;
  }
  const QString code = s.cmdMode.left(3);
  const bool engine = s.cmdMode == QLatin1String("syq_updater");
  UpdateRefusal handOff;
  const QString installFolder = ResolveInstallFolder(ctx.tmpPath, ctx.ownFolder, code, &handOff);
  Trace("updater folder " + installFolder);
  // A hand-off file someone else could have written names no folder: the
  // program writes it afresh at its next start.
  if (!handOff.path.isEmpty()) {
    Trace("updater hand-off refused " + handOff.path + ": " + handOff.offence);
    view.Message(QStringLiteral("更新交接檔不屬於您，或其他人可以寫入，沒有進行更新：") + "\n" + handOff.path + "\n\n" +
                     QStringLiteral("請重新啟動") + name + QStringLiteral("程式，再從程式中進行更新"),
                 kTitle, kInfo);
    return UpdateOutcome::Failed;
  }
  // The folder named by the hand-off file or a journal, never a guess.
  if (installFolder.isEmpty()) {
    view.Message(QStringLiteral("找不到") + name + QStringLiteral("程式的資料夾，沒有進行更新。"), kTitle, kInfo);
    return UpdateOutcome::Failed;
  }
  const QString target = engine ? ctx.tmpPath + "/synteq" : installFolder;
  if (engine) MakeFolder(target, 0700);

  // The update's files beside the folder, and the folder that holds them,
  // must be the learner's own: otherwise nothing is done there.
  const auto refuseFiles = [&](const UpdateRefusal& r) {
    Trace("updater refused update files " + r.path + ": " + r.offence);
    view.Message(QStringLiteral("無法更新：下列位置不屬於您，或其他人可以寫入，為了安全沒有使用，程式沒有變更：") + "\n" +
                     r.path + "\n\n" + QStringLiteral("請將") + name +
                     QStringLiteral("程式安裝在只有您可以寫入的資料夾，再試一次"),
                 kTitle, kInfo);
    return UpdateOutcome::Failed;
  };
  // An update that a kill or a power loss interrupted is ended first.
  UpdateRefusal refused;
  const UpdateRecovery recovery = RecoverInterruptedUpdate(target, &refused);
  if (recovery == UpdateRecovery::Refused) return refuseFiles(refused);
  if (recovery == UpdateRecovery::Failed) {
    view.Message(QStringLiteral("上次中斷的更新無法完成，沒有進行更新。"), kTitle, kInfo);
    return UpdateOutcome::Failed;
  }
  // Held to the end of the road: the restarted program leaves the journal
  // and this road's download to this updater until it has confirmed or
  // undone the update. A program that is starting holds it for a moment
  // while it clears earlier downloads.
  UpdateFolderLock lock(target);
  if (!WaitUntil([&] { return lock.acquire() || lock.refused(); }, 3000)) {
    view.Message(QStringLiteral("另一個更新正在進行中，沒有進行更新。"), kTitle, kInfo);
    return UpdateOutcome::Failed;
  }
  if (lock.refused()) return refuseFiles(lock.refusal());
  for (const QString& gone : RemoveUpdateDownloads(ctx.tmpPath, code)) Trace("updater leftover removed " + gone);

  // A folder the learner cannot write is found before 40 MB are fetched.
  if (!CanWriteInstallFolder(target)) {
    Trace("updater cannot write " + target);
    // The folder on a line of its own: a long path wraps at its own
    // separators, not across the sentence.
    view.Message(QStringLiteral("無法寫入") + name + QStringLiteral("程式的資料夾：") + "\n" + target + "\n\n" +
                     QStringLiteral("請確認您可以寫入這個資料夾，再試一次"),
                 kTitle, kInfo);
    return UpdateOutcome::Failed;
  }
  const QString installedVersion = engine ? QString() : InstalledVersion(installFolder, code);

  // The download lands in a folder made new for this road, which only the
  // learner can enter: no name in it can have been made by anyone else.
  QString why;
  const QString folder = MakeDownloadFolder(ctx.tmpPath, code, &why);
  if (folder.isEmpty()) {
    Trace("updater " + why);
    view.Message(QStringLiteral("無法建立下載更新檔的資料夾：") + "\n" + ctx.tmpPath + "\n\n" +
                     QStringLiteral("請確認您可以寫入這個資料夾，再試一次"),
                 kTitle, kInfo);
    return UpdateOutcome::Failed;
  }
  struct RemoveAtEnd {
    QString path;
    ~RemoveAtEnd() { DeleteFolderForce(path); }
  } removeFolder{folder};
  // Named directly, not split from one comma-separated line: a comma in
  // the work root's path would cut the name short, outside the folder.
  const QString url = s.downloadURL, file = folder + "/" + QFileInfo(s.downloadFile).fileName();
  const QString flag = QStringLiteral("1");
  DoEvents();

  bool succeeded = false;
  view.ProgressStarted();
  view.Log(QStringLiteral("啟動下載程序..."));
  if (flag == QLatin1String("1")) {
    if (download.DeleteVicCache(url) == 1)
      view.Log(QStringLiteral("暫存檔已存在, 刪除暫存檔"));
    else
      view.Log(QStringLiteral("暫存檔不存在"));
  }
  const std::optional<bool> r = download.StartTheStinkinDownLoad(url, file);
  if (r.has_value() && *r) {
    view.Log(QStringLiteral("下載完成"));
    succeeded = true;
  } else {
    view.Log(QStringLiteral("下載失敗"));
  }
  view.Log(QStringLiteral("結束下載程序..."));
  view.ProgressEnded();
  DoEvents();
  if (!succeeded) return UpdateOutcome::DownloadFailed;

  // The file is opened once; its name and folder go at once, so whatever
  // is checked below is what gets unpacked or started, and nothing can be
  // swapped in under it. Nothing runs as it came: the file must be big
  // enough, signed by the maker for this product, kind and a newer
  // version, and then a package of our own format whose every entry stays
  // inside its target.
  OwnDownload package;
  const bool opened = package.Open(file, &why);
  DeleteFolderForce(folder);
  const qint64 size = opened ? package.size() : -1;
  if (!opened || size / 1024 < 100 || !AcceptSignedDownload(package.fd(), s, installedVersion, &why) ||
      !package.MakeReadOnly(&why) || !CheckPackage(package.fd(), &why)) {
    Trace("updater refused " + (why.isEmpty() ? QStringLiteral("size %1").arg(size) : why));
    view.Message(DownloadErrorMessage(), kTitle, kInfo);
    return UpdateOutcome::FileRefused;
  }

  if (update) {
    view.Log(QStringLiteral("正在更新程式中..."));
    // A running program is never replaced under its feet.
    if (!WaitForFolderProgramsToEnd(target, ctx.waitForProgramMs)) {
      view.Message(QStringLiteral("無法更新：") + name + QStringLiteral("程式仍在執行中。") + "\n\n" +
                       QStringLiteral("請先關閉") + name + QStringLiteral("程式，再試一次"),
                   kTitle, kInfo);
      return UpdateOutcome::Failed;
    }
    InstallHooks hooks;
    hooks.requiredProgram = RequiredProgram(code);
    if (!engine) hooks.olderVersion = installedVersion.isNull() ? QStringLiteral("") : installedVersion;
    hooks.keepUntilConfirmed = !engine;
    QString error;
    bool noSpace = false;
    if (ctx.beforeUse) ctx.beforeUse(file);
    if (!InstallPackage(package.fd(), target, &error, hooks, &noSpace)) {
      Trace("updater install failed " + error);
      view.Message(noSpace ? InstallNoSpaceMessage()
                           : QStringLiteral("更新沒有完成，原來的程式已經還原。") + "\n\n" + error,
                   kTitle, kInfo);
      return UpdateOutcome::Failed;
    }
    if (engine) {
      view.Message(name + QStringLiteral("已經完成更新!"), kTitle, kInfo);
      return UpdateOutcome::Updated;
    }
    // The old copies stay until the new program has started, and the
    // edition the program was started with comes back with it.
    const QStringList args = RestartArguments(ctx.tmpPath);
    Trace("updater restart arguments " + args.join(' '));
    bool started = true;
    for (const QString& program : RestartPrograms(installFolder)) {
      if (!FileExists(program)) continue;
      const long long pid = starter.Start(program, args, QStringLiteral("/"));
      Trace(QStringLiteral("updater launched %1 %2").arg(program).arg(pid));
      if (!starter.StartedWell(pid, ctx.startWatchMs)) started = false;
    }
    if (!started) {
      Trace("updater new program did not start");
      RollBackInstall(installFolder);
      for (const QString& program : RestartPrograms(installFolder)) {
        if (!FileExists(program)) continue;
        const long long pid = starter.Start(program, args, QStringLiteral("/"));
        Trace(QStringLiteral("updater launched %1 %2").arg(program).arg(pid));
      }
      view.Message(QStringLiteral("更新沒有完成：新版") + name + QStringLiteral("程式無法啟動，原來的程式已經還原。"),
                   kTitle, kInfo);
      return UpdateOutcome::Failed;
    }
    CommitInstall(installFolder);
    view.Message(QStringLiteral("更新已經完成! 將重新啟動") + name + QStringLiteral("程式"), kTitle, kInfo);
    return UpdateOutcome::Updated;
  }

  if (reinstall) {
    view.Log(QStringLiteral("正在移除原") + name + QStringLiteral("程式..."));
    if (!WaitForFolderProgramsToEnd(installFolder, ctx.waitForProgramMs)) {
      view.Message(QStringLiteral("無法移除：") + name + QStringLiteral("程式仍在執行中。") + "\n\n" +
                       QStringLiteral("請先關閉") + name + QStringLiteral("程式，再試一次"),
                   kTitle, kInfo);
      return UpdateOutcome::Failed;
    }
    QStringList removed;
    QString error;
    if (!RemoveInstalledProduct(installFolder, s.productCode, &removed, &error)) {
      Trace("updater removal failed " + error);
      view.Message(QStringLiteral("無法移除原") + name + QStringLiteral("程式，安裝程式沒有執行。") + "\n\n" + error,
                   kTitle, kInfo);
      return UpdateOutcome::Failed;
    }
    Trace(QStringLiteral("updater removed %1 files").arg(removed.size()));
    view.Message(QStringLiteral("原") + name + QStringLiteral("程式已移除!") + "\n\n" +
                     QStringLiteral("接下來將進行安裝程式, 請您跟隨安裝程式的指示進行安裝"),
                 kTitle, kInfo);
    // The installer is a package of our format: it unpacks itself into the
    // folder named after "-d". It is started from the descriptor it was
    // checked through; its name is already gone, and its bytes go when it
    // ends.
    MakeFolder(installFolder);
    if (ctx.beforeUse) ctx.beforeUse(file);
    const long long pid = starter.Start(package.ProgramPath(), {"-d" + installFolder + "/"}, QStringLiteral("/"));
    Trace(QStringLiteral("updater launched %1 %2").arg(QFileInfo(file).fileName()).arg(pid));
    // The old program is gone and the installer's bytes go with this
    // process: the learner must hear that nothing was installed.
    if (pid < 0) {
      view.Message(QStringLiteral("安裝程式無法啟動，") + name + QStringLiteral("程式沒有安裝。") + "\n\n" +
                       QStringLiteral("請重新下載安裝程式，再安裝一次"),
                   kTitle, kInfo);
      return UpdateOutcome::Failed;
    }
    return UpdateOutcome::Reinstalling;
  }
  return UpdateOutcome::NothingToDo;
}
