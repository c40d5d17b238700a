#include "foundation/workfolders.h"

#include "foundation/dbconn.h"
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

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString WorkRootPath() {
  QString tmp = qEnvironmentVariable("TMP");
  while (tmp.size() > 1 && tmp.endsWith('/')) tmp.chop(1);
  if (!tmp.isEmpty()) return tmp;
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (base.isEmpty()) base = QDir::homePath() + "/.local/share";
  return base + "/lexorin";
}

QString InstanceLockPath(const QString& workRoot) { return workRoot + "/.lexorin.lock"; }

QString ResolveWorkRoot() {
  const QString root = WorkRootPath();
  if (!qEnvironmentVariable("TMP").isEmpty()) return root;
  MakeFolder(root, 0700);
  QFile::setPermissions(root, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return root;
}

QString WorkFolder() { return gsTmpPath + "/" + gsAppFolder; }

bool CheckWorkFolders(QString* why) {
  if (!IsUsableWorkRoot(gsTmpPath, why)) return false;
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

  gsTmpPath = ResolveWorkRoot();
  gsBasicDir = QStringLiteral("basic");
  gsCourseId.clear();
  gsEnginePath = gsTmpPath + "/synteq/";
  gsSetupSetFile = gsTmpPath + "/" + gsAppFolder + "/setup.set";
  gsRegistrySetFile = gsEnginePath + "registry.set";

  const bool firstRun = !FolderExists(gsEnginePath) || !FolderExists(WorkFolder());
  QString why;
  if (!CheckWorkFolders(&why)) {
    Trace("work folder refused " + why);
    SystemModalWarning(QStringLiteral("安全警告"),
                       QStringLiteral("無法使用工作資料夾：\r\n") + why +
                           QStringLiteral("\r\n\r\n這個資料夾不屬於您，或其他人可以寫入。為了您的資料安全，"
                                          "請移除或修正它（或改用另一個 TMP 資料夾）後再啟動本軟體。"));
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
  // link, a file others may write) is never run.
  if (!CopyAsOwnFile(package, exe, 0700)) return false;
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

WorkStampState ReadWorkStamp(const QString& path) {
  // Line ends are stripped by the reader, so a CR LF file still matches.
  QStringList lines;
  const QFileInfo entry(path);
  const bool present = entry.exists() || entry.isSymLink();
  if (present && !ReadTextLines(path, &lines)) return WorkStampState::Unreadable;
  return lines.value(0) == kWorkStamp ? WorkStampState::Current : WorkStampState::Other;
}

void InstallEngine() {
  ProgressMsgBox(QStringLiteral("3001"), 0, QString(), QStringLiteral("0"));
  const QString w = WorkFolder();
  MakeFolder(w, 0700);

  // The stamp must match exactly; a changed stamp wipes every course.
  // A stamp that is there but cannot be read says nothing: the learner's
  // courses and records are never wiped on such a guess.
  const QString stamp = w + "/verify.set";
  if (ReadWorkStamp(stamp) == WorkStampState::Other) {
    DeleteFolderForce(w);
    MakeFolder(w, 0700);
    WriteTextLines(stamp, {kWorkStamp});
  }

  const QString programGiz = ProgramFolder() + "/giz/";
  if (!FolderExists(w + "/basic")) {
    // A failed extraction leaves no half folder behind, so the next
    // start tries again.
    if (!RunPackageAndWait(programGiz + "basic.giz", QStringLiteral("basic"), w)) DeleteFolderForce(w + "/basic");
  }

  const QString g = gsTmpPath + "/synteq";
  MakeFolder(g, 0700);
  if (!FileExists(g + "/synteq2.exe") || !FileExists(g + "/data/err4list.mdb"))
    RunPackageAndWait(programGiz + "synteq.giz", QStringLiteral("synteq"), g);

  const QStringList tmpPages = QDir(g).entryList({QStringLiteral("tmp*.htm")}, QDir::Files);
  for (const QString& f : tmpPages) DeleteFile(g + "/" + f);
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
  if (CompareVersions(appVer, copyVer) > 0 || !IsOwnPrivateFile(copy)) {
    // The updater is one executable here: no manifest or type library.
    if (FileExists(app + "/updater")) CopyAsOwnFile(app + "/updater", copy, 0700);
  }
  // A Big5 text file: a folder name Big5 cannot hold (or one with "%")
  // is written the way settings values are, and read back with
  // DecodeSettingValue; every other path stays as it is.
  // The second line hands the edition to the updater, which starts the
  // program again with it after an update; an updater that reads only the
  // first line is not disturbed by it.
  WriteTextLines(u + "/setup.txt", {EncodeSettingValue(app), QStringLiteral("edition=") + gsEdition});
  if (FileExists(app + "/updater0")) {
    if (CopyAsOwnFile(app + "/updater0", copy, 0700)) DeleteFile(app + "/updater0");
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
