#include "foundation/workfolders.h"

#include "foundation/dbconn.h"
#include "foundation/filetable.h"
#include "foundation/globals.h"
#include "foundation/msgbox.h"
#include "foundation/ownfolders.h"
#include "foundation/serverconfig.h"
#include "foundation/settings.h"
#include "foundation/startuplogic.h"
#include "platform/db.h"
#include "platform/fileversion.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/shell.h"
#include "platform/trace.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <atomic>
#include <limits>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

QString InstanceLockPath(const QString& workRoot) { return workRoot + "/.lexorin.lock"; }

void RefuseWorkFolders(const QString& why) {
  Trace("work folder refused " + why);
  SystemModalWarning(QStringLiteral("安全警告"),
                     QStringLiteral("無法使用工作資料夾：\r\n") + why +
                         QStringLiteral("\r\n\r\n這個資料夾不屬於您，或其他人可以寫入。為了您的資料安全，"
                                        "請移除或修正它（或改用另一個 TMP 資料夾）後再啟動本軟體。"));
}

QString WorkFolder() { return gsTmpPath + "/" + gsAppFolder; }

namespace {

// The work folder and the upload queue that an earlier version kept right
// in a shared root move into the learner's private folder, so no course,
// record or waiting upload is left behind. Only what is wholly the
// learner's own moves; anything else there is left alone and never read.
void MoveSharedWorkFilesIn(const QString& shared, const QString& own) {
  if (shared == own) return;
  auto move = [&](const QString& name) {
    if (RenameNoReplace(shared + "/" + name, own + "/" + name)) Trace("moved into the private work folder: " + name);
  };
  if (!QFileInfo::exists(own + "/" + gsAppFolder) && IsOwnPrivateTree(shared + "/" + gsAppFolder))
    move(gsAppFolder);
  const QString queue = QStringLiteral("uploadqueue.mdb");
  // Judged by name, then moved by name: in a sticky root nobody else can
  // rename or replace an entry of the learner's in between.
  if (!QFileInfo::exists(own + "/" + queue) && IsOwn(shared + "/" + queue, OwnKind::ClosedFile)) {
    // A journal of the learner's own goes with its database; one of anyone
    // else's stays behind.
    for (const char* companion : {"-journal", "-wal", "-shm"})
      if (IsOwn(shared + "/" + queue + companion, OwnKind::ClosedFile)) move(queue + companion);
    move(queue);
  }
}

QString& SetAsidePath() {
  static QString path;
  return path;
}

}  // namespace

QString WorkFolderSetAside() { return SetAsidePath(); }
void SetWorkFolderSetAside(const QString& path) { SetAsidePath() = path; }

namespace {

// Raised each time the learner is told of a full disk: a notice queued
// before that has been told already.
std::atomic<quint64> g_diskFullTold{0};

// A write that found the disk full: the learner hears of it on the window
// thread, once a minute at most (one full disk fails many writes at once).
void OnDiskFull(const QString& path) {
  Trace("disk full " + path);
  static std::atomic<qint64> lastMs{std::numeric_limits<qint64>::min() / 2};
  static const QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  const qint64 now = clock.elapsed();
  qint64 last = lastMs.load();
  if (now - last < 60000 || !lastMs.compare_exchange_strong(last, now)) return;
  const quint64 told = g_diskFullTold.load();
  // Shown from the window thread, and not over what the learner is
  // reading or before the main window is up (it would hide the notice).
  if (QCoreApplication* app = QCoreApplication::instance())
    QMetaObject::invokeMethod(
        app,
        [told] {
          MessageBoxWhenFree(QStringLiteral("1101"), [told] { return g_diskFullTold.load() == told; });
        },
        Qt::QueuedConnection);
}

}  // namespace

void TellDiskFull() {
  ++g_diskFullTold;
  MessageBoxWait(QStringLiteral("1101"), 1, QStringLiteral("OK"), QStringLiteral("1"));
}

bool CheckWorkFolders(QString* why) {
  // The root as ResolveWorkRoot gave it (a real path): judged again
  // without following a link.
  if (!IsOwn(gsTmpPath, OwnKind::Folder, why)) return false;
  // The learner's courses and records are never removed: refused instead.
  if (!EnsureOwnFolder(WorkFolder(), false, why)) return false;
  // The engine and the updater copy come again from the program folder.
  if (!EnsureOwnFolder(gsTmpPath + "/synteq", true, why)) return false;
  return EnsureOwnFolder(gsTmpPath + "/orvanta", true, why);
}

bool InitGlobals() {
  gsSoftCode = QStringLiteral("lxr");
  gsAppFolder = QStringLiteral("Lexorin");
  gsApp.clear();
  SetDiskFullHandler(&OnDiskFull);

  const ServerConfig servers = LoadServerConfig();
  if (gsEdition == QLatin1String("LXR") || gsEdition == QLatin1String("LXC")) {
    if (gsEdition == QLatin1String("LXC")) gsOrgServerURL = servers.orgServer;
    if (gsWebEngineServer.isEmpty()) gsWebEngineServer = servers.defaultServer;
    gsMainServerURL = servers.defaultServer;
    gsClassServerURL = gsEdition == QLatin1String("LXR") ? servers.defaultServer : servers.orgServer;
    gsUpdateHost = servers.updateHost;
    gsWebURL = servers.webSite;
    gsDefaultServerURL = gsMainServerURL;
  }

  QString why;
  gsTmpPath = ResolveWorkRoot(&why);
  if (gsTmpPath.isEmpty()) {
    RefuseWorkFolders(why);
    return false;
  }
  if (gsTmpPath != WorkRootPath()) {
    if (gsTmpPath != QFileInfo(WorkRootPath()).canonicalFilePath()) MoveSharedWorkFilesIn(WorkRootPath(), gsTmpPath);
    // What the program starts (the updater, the extractors, the engine)
    // works in the private folder too.
    qputenv("TMP", QFile::encodeName(gsTmpPath));
  }
  gsBasicDir = QStringLiteral("basic");
  gsCourseId.clear();
  gsEnginePath = gsTmpPath + "/synteq/";
  gsSetupSetFile = gsTmpPath + "/" + gsAppFolder + "/setup.set";
  gsRegistrySetFile = gsEnginePath + "registry.set";

  const bool firstRun = !FolderExists(gsEnginePath) || !FolderExists(WorkFolder());
  if (!CheckWorkFolders(&why)) {
    RefuseWorkFolders(why);
    return false;
  }
  if (firstRun) InstallEngine();

  ResetRegistrySet(QStringLiteral("RESET"));
  const char* keys[][2] = {{"col_suggestion", "0"}, {"collocationListHtm", ""}, {"errcode", "0"},
                           {"findMistake", "0"},    {"qcode", "0"},               {"sentence", "0"},
                           {"htm4chk", ""}};
  for (const auto& kv : keys)
    SetFileValue(gsRegistrySetFile, QStringLiteral("W"), QString::fromLatin1(kv[0]), QString::fromLatin1(kv[1]));

  gsPno.clear();
  gsBuildTag = QStringLiteral("beta");
  return true;
}

bool RunPackageAndWait(const QString& package, const QString& name, const QString& target, int timeoutMs) {
  const QString exe = gsTmpPath + "/" + name + ".exe";
  // A fresh copy of the user's own every time: whatever stood there (a
  // link, a file others may write) is never run. It is run at once and
  // made again for the next run, so nothing waits for the disk.
  if (!CopyFileOverwrite(package, exe, 0700, DiskSync::Unsynced)) return false;
  QString dir = target;
  if (!dir.endsWith('/')) dir += '/';
  const long long pid = StartHidden(exe, {QStringLiteral("-d") + dir});
  if (pid < 0) return false;
  int code = kStillActive;
  if (!WaitForExit(pid, timeoutMs, &code)) {
    KillProcess(pid);
    WaitForExit(pid, 2000, &code);
    return false;
  }
  return code == 0;
}

WorkStampState ReadWorkStamp(const QString& file) {
  struct stat st {};
  if (::lstat(QFile::encodeName(file).constData(), &st) != 0)
    return errno == ENOENT ? WorkStampState::Other : WorkStampState::Unreadable;
  QStringList lines;
  if (!ReadTextLines(file, &lines, FileLimit(FileId::WorkStamp))) return WorkStampState::Unreadable;
  return lines.value(0) == kWorkStamp ? WorkStampState::Current : WorkStampState::Other;
}

namespace {

// True when the folder holds anything beyond what the program rebuilds
// itself (the page set and the stamp).
bool HoldsLearnerFiles(const QString& folder) {
  const QStringList names =
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& n : names)
    if (n != QLatin1String("basic") && n != QLatin1String("verify.set")) return true;
  return false;
}

// What stands at the name of a folder (or file) that a package unpacks,
// when it is not one: it would stop the package at every start. It is set
// aside, never deleted, so the package makes it again.
void SetAsideUnlessKind(const QString& path, bool folder) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return;
  if (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode)) return;
  QString kept;
  if (MoveAside(path, QStringLiteral("damaged"), &kept)) Trace("damaged, kept as " + kept);
}

// Gives w the current stamp as a fresh folder. What the learner had there
// is renamed beside it, never deleted, and the learner is told where.
void FreshWorkFolder(const QString& w, const QString& stamp) {
  if (!HoldsLearnerFiles(w)) {
    DeleteFolderForce(w + "/basic");
    WriteTextLines(stamp, {kWorkStamp});
    return;
  }
  QString kept;
  if (!MoveAside(w, QStringLiteral("old"), &kept)) {
    // Nothing is lost by waiting: the next start tries again.
    Trace("work folder not set aside: " + QString::fromLocal8Bit(::strerror(errno)));
    return;
  }
  SetWorkFolderSetAside(kept);
  Trace("work folder set aside " + kept);
  MakeFolder(w, 0700);
  WriteTextLines(stamp, {kWorkStamp});
  MessageBoxWait(QStringLiteral("1102"), 1, QStringLiteral("OK"), QStringLiteral("1"));
}

}  // namespace

void InstallEngine() {
  ProgressMsgBox(QStringLiteral("3001"), 0, QString(), QStringLiteral("0"));
  const QString w = WorkFolder();
  MakeFolder(w, 0700);

  // The stamp must match exactly; a changed or missing stamp means a fresh
  // work folder. Line ends are stripped by the reader, so a CR LF file
  // still matches. A stamp that is there but cannot be read (a link, a
  // folder, far too large) says nothing: nothing changes on such a guess.
  const QString stamp = w + "/verify.set";
  if (ReadWorkStamp(stamp) == WorkStampState::Other) FreshWorkFolder(w, stamp);

  const QString programGiz = ProgramFolder() + "/giz/";
  SetAsideUnlessKind(w + "/basic", true);
  if (!FolderExists(w + "/basic")) {
    // A failed extraction leaves no half folder behind, so the next
    // start tries again.
    if (!RunPackageAndWait(programGiz + "basic.giz", QStringLiteral("basic"), w)) DeleteFolderForce(w + "/basic");
  }

  const QString g = gsTmpPath + "/synteq";
  MakeFolder(g, 0700);
  SetAsideUnlessKind(g + "/data", true);
  SetAsideUnlessKind(g + "/data/err4list.mdb", false);
  if (!FileExists(g + "/synteq2.exe") || !FileExists(g + "/data/err4list.mdb"))
    RunPackageAndWait(programGiz + "synteq.giz", QStringLiteral("synteq"), g);

  const QStringList tmpPages = QDir(g).entryList({QStringLiteral("tmp*.htm")}, QDir::Files);
  for (const QString& f : tmpPages) DeleteFile(g + "/" + f);
  gsEngineVersion = ReadFileVersionStamp(g + "/synteq2.exe");
  KillSynteq2();

  UnloadMessageBox();
}

void PrepareUpdater() {
  ProgressMsgBox(QStringLiteral("3001"), 0, QString(), QStringLiteral("0"));
  const QString u = gsTmpPath + "/orvanta";
  QString why;
  if (!EnsureOwnFolder(u, true, &why)) {
    Trace("updater folder refused " + why);
    UnloadMessageBox();
    return;
  }
  const QString app = ProgramFolder();
  const QString copy = u + "/updater";
  QString copyVer, appVer;
  if (FileExists(copy)) copyVer = ReadFileVersionStamp(copy);
  if (FileExists(app + "/updater")) appVer = ReadFileVersionStamp(app + "/updater");
  // Versions of digits and dots compare field by field. A copy that is not
  // the user's own, or that others may write, is never kept, whatever its
  // version.
  if (CompareVersions(appVer, copyVer) > 0 || !IsOwn(copy, OwnKind::ClosedFile)) {
    // The updater is one executable here: no manifest or type library.
    if (FileExists(app + "/updater")) CopyFileOverwrite(app + "/updater", copy, 0700);
  }
  // A Big5 text file: a folder name Big5 cannot hold (or one with "%")
  // is written the way settings values are, and read back with
  // DecodeSettingValue; every other path stays as it is.
  // The second line hands the edition to the updater, which starts the
  // program again with it after an update; an updater that reads only the
  // first line is not disturbed by it.
  // Written anew at every start: a copy lost to a crash costs nothing.
  WriteTextLines(u + "/setup.txt", {EncodeSettingValue(app), QStringLiteral("edition=") + gsEdition}, false,
                 DiskSync::Unsynced);
  if (FileExists(app + "/updater0")) {
    if (CopyFileOverwrite(app + "/updater0", copy, 0700)) DeleteFile(app + "/updater0");
  }
  UnloadMessageBox();
}

bool CheckAccessDriver() {
  if (GetWindowsVersion() != QLatin1String("2.6.1")) return true;
  if (Recordset::Open(gsConnErr, QStringLiteral("select * from errtype")).ok()) return true;
  SystemModalWarning(QStringLiteral("安裝提示"),
                  QStringLiteral("您的作業系統是 Windows 7，且並未安裝有 AccessDatabaseEngine.exe \r\r"
                                 "這個套件是用作支援謮寫資料庫，是本軟體所需。\r\r"
                                 "請按下 [確定] 後，將帶您前往下載該檔案\r\r"
                                 "出現下載的詢問視窗時，請直接按 [執行]，並依照畫面指示進行安裝"));
  Shell().openUrl(gsMainServerURL + "p_download_ace.asp");
  return false;
}

void KillSynteq2() {
  const QString f = gsTmpPath + "/synteq/synteq2.exe";
  if (FileExists(f)) DeleteFile(f);
}

bool DeleteFolderEx(const QString& folder) {
  QString path = folder;
  if (path.endsWith('/')) path.chop(1);
  if (path.isEmpty() || gsTmpPath.isEmpty()) return false;
  const QString root = QDir::cleanPath(QFileInfo(gsTmpPath).absoluteFilePath());
  const QString target = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const QString canonicalTarget = QFileInfo(target).canonicalFilePath();
  const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
  auto inside = [](const QString& p, const QString& r) { return !r.isEmpty() && p.startsWith(r + "/"); };
  if (!inside(target, root)) return false;
  if (!canonicalTarget.isEmpty() && !inside(canonicalTarget, canonicalRoot)) return false;
  if (target == QDir::cleanPath(root + "/" + gsAppFolder)) return false;
  if (!FolderExists(target)) return false;
  return DeleteFolderForce(target);
}
