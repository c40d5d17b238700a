#include "updater/updateprocedure.h"

#include "platform/files.h"
#include "platform/pump.h"
#include "platform/trace.h"
#include "updater/installsteps.h"

#include <QFile>
#include <QProcess>

namespace {
const QString kTitle = QStringLiteral("軟體更新");
const QString kInfo = QStringLiteral("information");

class DetachedStarter : public IStarter {
 public:
  long long Start(const QString& program, const QStringList& args, const QString& workDir) override {
    qint64 pid = -1;
    if (!QProcess::startDetached(program, args, workDir, &pid)) return -1;
    return pid;
  }
};
}  // namespace

IStarter& RealStarter() {
  static DetachedStarter s;
  return s;
}

QString DownloadErrorMessage() {
  return QStringLiteral("下載過程發生錯誤") + "\n\n" + QStringLiteral("請先關閉電腦上的防毒(防護)程式，再試一次");
}

UpdateOutcome DownloadUpdate(const UpdateContext& ctx, IVicDownload& download, IUpdaterView& view,
                             IStarter& starter) {
  const UpdaterStart& s = ctx.start;
  if (!s.run || s.downloadURL.isEmpty() || s.downloadFile.isEmpty()) return UpdateOutcome::NothingToDo;
  const bool update = s.cmdMode.contains(QLatin1String("updater"));
  const bool reinstall = !update && s.cmdMode.contains(QLatin1String("reinstaller"));
  // Without a product code nothing tells which install to remove: refuse
  // before anything is downloaded.
  if (reinstall && s.productCode.isEmpty()) {
    view.Message(QStringLiteral("無法辨識要重新安裝的程式，沒有移除任何檔案。"), kTitle, kInfo);
    return UpdateOutcome::Failed;
  }
  const QString code = s.cmdMode.left(3);
  const QString installFolder = ResolveInstallFolder(ctx.tmpPath, ctx.ownFolder, code);
  Trace("updater folder " + installFolder);

  const QStringList job = (s.downloadURL + "," + s.downloadFile + "," + "1").split(',');
  const QString url = job.value(0), file = job.value(1), flag = job.value(2);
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
    DeleteFile(file);
  }
  view.Log(QStringLiteral("結束下載程序..."));
  view.ProgressEnded();
  DoEvents();
  if (!succeeded) return UpdateOutcome::DownloadFailed;

  // Nothing runs as it came: the file must be big enough and a package of
  // our own format whose every entry stays inside its target.
  QString why;
  const qint64 size = GetFileSize(file);
  if (size < 0 || size / 1024 < 100 || !CheckPackage(file, &why)) {
    Trace("updater refused " + (why.isEmpty() ? QStringLiteral("size %1").arg(size) : why));
    view.Message(DownloadErrorMessage(), kTitle, kInfo);
    DeleteFile(file);
    return UpdateOutcome::FileRefused;
  }

  const QString name = s.productName;
  if (update) {
    view.Log(QStringLiteral("正在更新程式中..."));
    const bool engine = s.cmdMode == QLatin1String("syq_updater");
    const QString target = engine ? ctx.tmpPath + "/synteq" : installFolder;
    if (engine) MakeFolder(target, 0700);
    // A running program is never replaced under its feet.
    if (!WaitForFolderProgramsToEnd(target, ctx.waitForProgramMs)) {
      view.Message(QStringLiteral("無法更新：") + name + QStringLiteral("程式仍在執行中。") + "\n\n" +
                       QStringLiteral("請先關閉") + name + QStringLiteral("程式，再試一次"),
                   kTitle, kInfo);
      DeleteFile(file);
      return UpdateOutcome::Failed;
    }
    QString error;
    if (!InstallPackage(file, target, &error)) {
      Trace("updater install failed " + error);
      view.Message(QStringLiteral("更新沒有完成，原來的程式已經還原。") + "\n\n" + error, kTitle, kInfo);
      DeleteFile(file);
      return UpdateOutcome::Failed;
    }
    if (engine) {
      view.Message(name + QStringLiteral("已經完成更新!"), kTitle, kInfo);
    } else {
      view.Message(QStringLiteral("更新已經完成! 將重新啟動") + name + QStringLiteral("程式"), kTitle, kInfo);
      // The edition the program was started with comes back with it.
      const QStringList args = RestartArguments(ctx.tmpPath);
      Trace("updater restart arguments " + args.join(' '));
      for (const QString& program : RestartPrograms(installFolder)) {
        if (!FileExists(program)) continue;
        const long long pid = starter.Start(program, args, QStringLiteral("/"));
        Trace(QStringLiteral("updater launched %1 %2").arg(program).arg(pid));
      }
    }
    DeleteFile(file);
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
    // folder named after "-d". It stays in the temporary folder.
    MakeFolder(installFolder);
    QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const long long pid = starter.Start(file, {"-d" + installFolder + "/"}, QStringLiteral("/"));
    Trace(QStringLiteral("updater launched %1 %2").arg(file).arg(pid));
    return UpdateOutcome::Reinstalling;
  }
  return UpdateOutcome::NothingToDo;
}
