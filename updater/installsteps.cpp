#include "updater/installsteps.h"

#include "foundation/settings.h"
#include "platform/files.h"
#include "platform/gizformat.h"
#include "platform/pump.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString Clean(const QString& folder) {
  QString f = QDir::cleanPath(folder);
  while (f.size() > 1 && f.endsWith('/')) f.chop(1);
  return f;
}

bool LExists(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool Rename(const QString& from, const QString& to) {
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Folders a path needs below root, made one by one so that those made
// here can be taken away again.
bool MakeParents(const QString& root, const QString& rel, QStringList* made) {
  const QStringList parts = rel.split('/');
  QString cur = root;
  for (int i = 0; i + 1 < parts.size(); ++i) {
    cur += "/" + parts[i];
    struct stat st {};
    if (::lstat(QFile::encodeName(cur).constData(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;
      continue;
    }
    if (::mkdir(QFile::encodeName(cur).constData(), 0755) != 0) return false;
    made->append(cur);
  }
  return true;
}

// True when every folder on the way from root to rel's file is a real
// folder (no link that could lead elsewhere).
bool StaysInside(const QString& root, const QString& rel) {
  if (!giz::IsSafeEntryPath(rel.toStdString())) return false;
  const QStringList parts = rel.split('/');
  QString cur = root;
  for (int i = 0; i + 1 < parts.size(); ++i) {
    cur += "/" + parts[i];
    struct stat st {};
    if (::lstat(QFile::encodeName(cur).constData(), &st) != 0) return true;  // nothing below to reach
    if (!S_ISDIR(st.st_mode)) return false;
  }
  return true;
}

QStringList FilesBelow(const QString& root) {
  QStringList rels;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) rels << QDir(root).relativeFilePath(it.next());
  std::sort(rels.begin(), rels.end());
  return rels;
}

void AddToManifest(const QString& folder, const QStringList& rels) {
  const QString m = folder + "/" + kManifestName;
  if (!FileExists(m)) return;
  QByteArray bytes;
  ReadAllBytes(m, &bytes);
  QStringList lines = SplitLines(QString::fromUtf8(bytes));
  bool changed = false;
  for (const QString& r : rels)
    if (!lines.contains(r)) {
      lines << r;
      changed = true;
    }
  if (changed) WriteAllBytesAtomic(m, (lines.join('\n') + '\n').toUtf8());
}

}  // namespace

QStringList ProductPrograms(const QString& code) {
  if (code == QLatin1String("lxr")) return {QStringLiteral("LexorinCloud"), QStringLiteral("Lexorin")};
  if (code == QLatin1String("vam")) return {QStringLiteral("Vamcloud"), QStringLiteral("Parlavo")};
  if (code == QLatin1String("tvn")) return {QStringLiteral("Tavelin")};
  if (code == QLatin1String("snb")) return {QStringLiteral("Sonabric")};
  if (code == QLatin1String("mrl")) return {QStringLiteral("Mondrel")};
  if (code == QLatin1String("vsl")) return {QStringLiteral("Vocastrel")};
  return {};
}

QString ResolveInstallFolder(const QString& tmpPath, const QString& ownFolder, const QString& code) {
  const QString handOff = tmpPath + "/orvanta/setup.txt";
  if (!FileExists(handOff)) return ownFolder;
  // The program writes the folder in its settings-value form, so a path
  // that Big5 cannot hold arrives intact.
  const QString line = DecodeSettingValue(ReadFirstLine(handOff)).trimmed();
  if (line.isEmpty() || !QDir::isAbsolutePath(line)) return ownFolder;
  const QString folder = Clean(line);
  if (folder == QLatin1String("/") || !FolderExists(folder)) return ownFolder;
  const QStringList programs = ProductPrograms(code);
  if (programs.isEmpty()) return folder;
  for (const QString& p : programs)
    if (FileExists(folder + "/" + p)) return folder;
  return ownFolder;
}

QStringList RestartPrograms(const QString& folder) {
  QStringList out;
  const auto has = [&](const char* word) { return folder.contains(QLatin1String(word), Qt::CaseSensitive); };
  if (has("Parlavo"))
    out << (FileExists(folder + "/Vamcloud") ? folder + "/Vamcloud" : folder + "/Parlavo");
  if (has("Tavelin")) out << folder + "/Tavelin";
  if (has("Sonabric")) out << folder + "/Sonabric";
  if (has("Mondrel")) out << folder + "/Mondrel";
  if (has("Vocastrel")) out << folder + "/Vocastrel";
  if (has("Lexorin"))
    out << (FileExists(folder + "/LexorinCloud") ? folder + "/LexorinCloud" : folder + "/Lexorin");
  return out;
}

bool CheckPackage(const QString& packagePath, QString* error) {
  // The index only: the entries' bytes stay in the file.
  std::vector<giz::IndexEntry> entries;
  std::string err;
  if (!giz::ReadPackageIndex(packagePath.toStdString(), &entries, &err)) {
    *error = QStringLiteral("not a package: ") + QString::fromStdString(err);
    return false;
  }
  if (entries.empty()) {
    *error = QStringLiteral("the package is empty");
    return false;
  }
  for (const giz::IndexEntry& e : entries)
    if (!giz::IsSafeEntryPath(e.path)) {
      *error = QStringLiteral("entry outside the folder: ") + QString::fromStdString(e.path);
      return false;
    }
  return true;
}

bool InstallPackage(const QString& packagePath, const QString& targetFolder, QString* error,
                    const InstallHooks& hooks) {
  const QString target = Clean(targetFolder);
  if (target.isEmpty() || target == QLatin1String("/") || !FolderExists(target)) {
    *error = QStringLiteral("no install folder: ") + targetFolder;
    return false;
  }
  if (!CheckPackage(packagePath, error)) return false;
  const QFileInfo ti(target);
  const QString staging = ti.absolutePath() + "/." + ti.fileName() + ".staging";
  const QString backup = ti.absolutePath() + "/." + ti.fileName() + ".rollback";
  DeleteFolderForce(staging);
  DeleteFolderForce(backup);
  std::string err;
  if (!MakeFolder(staging) || !giz::ExtractPackage(packagePath.toStdString(), (staging + "/").toStdString(), &err)) {
    *error = QStringLiteral("cannot unpack into ") + staging + ": " + QString::fromStdString(err);
    DeleteFolderForce(staging);
    return false;
  }

  struct Moved {
    QString rel;
    bool hadOld;
  };
  QList<Moved> moved;
  QStringList madeFolders;
  const QStringList rels = FilesBelow(staging);
  QString failed;
  for (const QString& rel : rels) {
    const QString dst = target + "/" + rel;
    if (hooks.beforeMove && !hooks.beforeMove(rel)) {
      failed = rel;
      break;
    }
    if (!StaysInside(target, rel) || !MakeParents(target, rel, &madeFolders)) {
      failed = rel;
      break;
    }
    const bool hadOld = LExists(dst);
    if (hadOld && (!MakeFolder(QFileInfo(backup + "/" + rel).absolutePath()) || !Rename(dst, backup + "/" + rel))) {
      failed = rel;
      break;
    }
    if (!Rename(staging + "/" + rel, dst)) {
      if (hadOld) Rename(backup + "/" + rel, dst);
      failed = rel;
      break;
    }
    moved.append({rel, hadOld});
  }

  if (!failed.isEmpty()) {
    // Put the old files back, newest move first.
    for (int i = moved.size() - 1; i >= 0; --i) {
      const QString dst = target + "/" + moved[i].rel;
      ::unlink(QFile::encodeName(dst).constData());
      if (moved[i].hadOld) Rename(backup + "/" + moved[i].rel, dst);
    }
    for (int i = madeFolders.size() - 1; i >= 0; --i) ::rmdir(QFile::encodeName(madeFolders[i]).constData());
    DeleteFolderForce(staging);
    DeleteFolderForce(backup);
    *error = QStringLiteral("cannot move into place: ") + failed;
    return false;
  }
  DeleteFolderForce(staging);
  DeleteFolderForce(backup);
  AddToManifest(target, rels);
  return true;
}

bool RemoveInstalledProduct(const QString& folderIn, const QString& productCode, QStringList* removed,
                            QString* error) {
  const QString folder = Clean(folderIn);
  if (productCode.isEmpty()) {
    *error = QStringLiteral("no product code");
    return false;
  }
  if (folder.isEmpty() || folder == QLatin1String("/") || !FolderExists(folder)) {
    *error = QStringLiteral("no install folder: ") + folderIn;
    return false;
  }
  const QString manifest = folder + "/" + kManifestName;
  QByteArray bytes;
  if (!ReadAllBytes(manifest, &bytes)) {
    *error = QStringLiteral("no list of installed files in ") + folder;
    return false;
  }
  QStringList lines = SplitLines(QString::fromUtf8(bytes));
  if (lines.isEmpty() || lines.first() != "product=" + productCode) {
    *error = QStringLiteral("the folder holds another product");
    return false;
  }
  lines.removeFirst();
  QStringList rels;
  for (const QString& l : lines) {
    if (l.trimmed().isEmpty() || l == QLatin1String(kManifestName)) continue;
    if (!StaysInside(folder, l)) {
      *error = QStringLiteral("listed path outside the folder: ") + l;
      return false;
    }
    rels << l;
  }
  QStringList failed;
  QStringList parents;
  for (const QString& rel : rels) {
    const QString path = folder + "/" + rel;
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode)) {
      if (::unlink(QFile::encodeName(path).constData()) == 0)
        removed->append(rel);
      else
        failed << rel;
    }
    for (QString p = QFileInfo(rel).path(); p != QLatin1String("."); p = QFileInfo(p).path())
      if (!parents.contains(p)) parents << p;
  }
  // Deepest folders first; rmdir takes only empty ones.
  std::sort(parents.begin(), parents.end(), [](const QString& a, const QString& b) { return a.count('/') > b.count('/'); });
  for (const QString& p : parents) ::rmdir(QFile::encodeName(folder + "/" + p).constData());
  if (!failed.isEmpty()) {
    *error = QStringLiteral("cannot remove: ") + failed.join(", ");
    return false;
  }
  ::unlink(QFile::encodeName(manifest).constData());
  ::rmdir(QFile::encodeName(folder).constData());
  return true;
}

QList<long long> ProcessesRunningFrom(const QString& folderIn) {
  const QString folder = Clean(folderIn) + "/";
  QList<long long> pids;
  const long long self = ::getpid();
  const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& e : entries) {
    bool ok = false;
    const long long pid = e.toLongLong(&ok);
    if (!ok || pid == self) continue;
    QString exe = QFile::symLinkTarget("/proc/" + e + "/exe");
    if (exe.endsWith(QLatin1String(" (deleted)"))) exe.chop(10);
    if (exe.startsWith(folder)) pids << pid;
  }
  return pids;
}

bool WaitForFolderProgramsToEnd(const QString& folder, int timeoutMs) {
  return WaitUntil([&] { return ProcessesRunningFrom(folder).isEmpty(); }, timeoutMs);
}
