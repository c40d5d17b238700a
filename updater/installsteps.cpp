#include "updater/installsteps.h"

#include "foundation/filetable.h"
#include "foundation/settings.h"
#include "foundation/startuplogic.h"
#include "platform/big5.h"
#include "platform/fileversion.h"
#include "platform/files.h"
#include "platform/gizformat.h"
#include "platform/pump.h"
#include "platform/trace.h"
#include "platform/uniquefd.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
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

// The files an install puts in the program folder (the build's list; the
// list of installed files is made from it).
QStringList ProductFiles() { return QString::fromLatin1(LEXORIN_PRODUCT_FILES).split('|', Qt::SkipEmptyParts); }

// True when the list's first line names a product ("product=<code>").
bool NamesAProduct(const QByteArray& bytes) {
  static const QRegularExpression re(QStringLiteral("^product=\\{[^{}\\s]+\\}$"));
  const QStringList lines = SplitLines(QString::fromUtf8(bytes));
  return !lines.isEmpty() && re.match(lines.first()).hasMatch();
}

QStringList FilesBelow(const QString& root) {
  QStringList rels;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) rels << QDir(root).relativeFilePath(it.next());
  std::sort(rels.begin(), rels.end());
  return rels;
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

namespace {
enum class HandOff { Missing, Read, Refused };

// The hand-off file the program writes, <tmpPath>/orvanta/setup.txt, read
// only when it is the learner's own (a closed file with one name) in a
// folder of the learner's that no one else may write: it names the
// folder whose program the updater replaces and starts.
HandOff ReadHandOff(const QString& tmpPath, QStringList* lines, UpdateRefusal* refused) {
  const QString folder = tmpPath + "/orvanta", file = folder + "/setup.txt";
  const char* offence = nullptr;
  const int dirFd = OpenOwnAt(AT_FDCWD, QFile::encodeName(folder).constData(), OwnKind::Folder, O_RDONLY, &offence);
  if (dirFd < 0) {
    if (errno == ENOENT) return HandOff::Missing;
    *refused = {folder, QString::fromLocal8Bit(offence)};
    return HandOff::Refused;
  }
  const UniqueFd dir(dirFd);
  const int fd = OpenOwnAt(dir.fd, "setup.txt", OwnKind::ClosedFile, O_RDONLY, &offence);
  if (fd < 0) {
    if (errno == ENOENT) return HandOff::Missing;
    *refused = {file, QString::fromLocal8Bit(offence)};
    return HandOff::Refused;
  }
  const UniqueFd handOff(fd);
  QByteArray bytes;
  // Longer than any folder's path: damaged, and nothing is taken from it.
  lines->clear();
  if (ReadAllBytesFrom(handOff.fd, &bytes, FileLimit(FileId::HandOff))) *lines = SplitLines(FromBig5(bytes));
  return HandOff::Read;
}
}  // namespace

QString ResolveInstallFolder(const QString& tmpPath, const QString& ownFolder, const QString& code,
                             UpdateRefusal* refused) {
  QStringList lines;
  UpdateRefusal why;
  switch (ReadHandOff(tmpPath, &lines, &why)) {
    case HandOff::Missing:
      return ownFolder;
    case HandOff::Refused:
      if (refused) *refused = why;
      return QString();
    case HandOff::Read:
      break;
  }
  // The program writes the folder in its settings-value form, so a path
  // that Big5 cannot hold arrives intact.
  const QString line = DecodeSettingValue(lines.value(0)).trimmed();
  if (line.isEmpty() || !QDir::isAbsolutePath(line)) return QString();
  const QString folder = Clean(line);
  if (folder == QLatin1String("/") || !FolderExists(folder)) return QString();
  const QStringList programs = ProductPrograms(code);
  if (programs.isEmpty()) return folder;
  for (const QString& p : programs)
    if (FileExists(folder + "/" + p)) return folder;
  // An interrupted update may be what left the folder without its
  // program; only the learner's own journal says so.
  if (IsOwn(UpdatePathsFor(folder).journal, OwnKind::ClosedFile)) return folder;
  return QString();
}

QString RequiredProgram(const QString& code) {
  if (code == QLatin1String("syq")) return QStringLiteral("synteq2.exe");
  const QStringList programs = ProductPrograms(code);
  return programs.isEmpty() ? QString() : programs.last();
}

bool CanWriteInstallFolder(const QString& folder) {
  const UpdatePaths p = UpdatePathsFor(folder);
  for (const QString& dir : {p.target, QFileInfo(p.target).absolutePath()}) {
    const QString probe = dir + "/.lexorin-write-test";
    const int fd = ::open(QFile::encodeName(probe).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      // A probe left by a killed run is no reason to refuse.
      if (errno != EEXIST || ::unlink(QFile::encodeName(probe).constData()) != 0) return false;
      const int again = ::open(QFile::encodeName(probe).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (again < 0) return false;
      ::close(again);
    } else {
      ::close(fd);
    }
    ::unlink(QFile::encodeName(probe).constData());
  }
  return true;
}

QStringList RestartArguments(const QString& tmpPath) {
  QStringList lines;
  UpdateRefusal refused;
  if (ReadHandOff(tmpPath, &lines, &refused) != HandOff::Read) return {};
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QString line = lines.at(i).trimmed();
    if (!line.startsWith(QLatin1String("edition="), Qt::CaseInsensitive)) continue;
    // Only an edition the program knows is passed on; the standard one is
    // its default, started as before with no argument.
    const QString edition = line.mid(8).trimmed().toUpper();
    if (edition == QLatin1String("LXC")) return {edition};
    return {};
  }
  return {};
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

namespace {
using Fd = UniqueFd;

int OpenPackage(const QString& path) {
  return ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}
}  // namespace

bool CheckPackage(int packageFd, QString* error) {
  // The index only: the entries' bytes stay in the file.
  std::vector<giz::IndexEntry> entries;
  std::string err;
  if (!giz::ReadPackageIndexFd(packageFd, &entries, &err)) {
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

bool CheckPackage(const QString& packagePath, QString* error) {
  const Fd package(OpenPackage(packagePath));
  return CheckPackage(package.fd, error);
}

namespace {
// Keeps the file at from (the old file) at to without moving it: a hard
// link, or a copy where a link cannot be made.
bool KeepOldCopy(const QString& from, const QString& to) {
  if (!MakeFolder(QFileInfo(to).absolutePath())) return false;
  if (::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return true;
  struct stat st {};
  if (::lstat(QFile::encodeName(from).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (!QFile::copy(from, to)) return false;
  return ::chmod(QFile::encodeName(to).constData(), st.st_mode & 07777) == 0;
}
}  // namespace

bool InstallPackage(const QString& packagePath, const QString& targetFolder, QString* error,
                    const InstallHooks& hooks, bool* noSpace) {
  const Fd package(OpenPackage(packagePath));
  return InstallPackage(package.fd, targetFolder, error, hooks, noSpace);
}

bool InstallPackage(int packageFd, const QString& targetFolder, QString* error, const InstallHooks& hooks,
                    bool* noSpace) {
  // A step that failed for want of space: its own error number, or a write
  // that told the disk-full count.
  const quint64 fullBefore = DiskFullCount();
  bool spaceShort = false;
  const auto noteSpace = [&](int err) {
    spaceShort = spaceShort || err == ENOSPC || err == EDQUOT || err == EFBIG || DiskFullCount() != fullBefore;
    if (noSpace) *noSpace = spaceShort;
  };
  if (noSpace) *noSpace = false;
  const QString target = Clean(targetFolder);
  if (target.isEmpty() || target == QLatin1String("/") || !FolderExists(target)) {
    *error = QStringLiteral("no install folder: ") + targetFolder;
    return false;
  }
  if (!CheckPackage(packageFd, error)) return false;
  const UpdatePaths paths = UpdatePathsFor(target);
  const QString& staging = paths.staging;
  const QString& backup = paths.rollback;
  // An earlier update of this folder must have been ended first
  // (RecoverInterruptedUpdate); what it left without a journal goes.
  if (LExists(paths.journal)) {
    *error = QStringLiteral("an earlier update of this folder is not ended");
    return false;
  }
  // Staging and rollback are made new for this install: a folder found
  // under either name is never unpacked into or kept in.
  UpdateRefusal refused;
  if (!MakeUpdateFolders(target, &refused)) {
    noteSpace(refused.error);
    *error = QStringLiteral("cannot use ") + refused.path + ": " + refused.offence;
    return false;
  }
  std::string err;
  bool unpackShort = false;
  if (!giz::ExtractPackageFd(packageFd, (staging + "/").toStdString(), &err, &unpackShort)) {
    noteSpace(unpackShort ? ENOSPC : 0);
    *error = QStringLiteral("cannot unpack into ") + staging + ": " + QString::fromStdString(err);
    DeleteFolderForce(staging);
    DeleteFolderForce(backup);
    return false;
  }
  const auto refuse = [&](const QString& why) {
    *error = why;
    DeleteFolderForce(staging);
    DeleteFolderForce(backup);
    return false;
  };

  // The product's program must be in the package, a regular file, and
  // (when asked) newer than the one it replaces.
  if (!hooks.requiredProgram.isEmpty()) {
    struct stat st {};
    const QString program = staging + "/" + hooks.requiredProgram;
    if (::lstat(QFile::encodeName(program).constData(), &st) != 0 || !S_ISREG(st.st_mode))
      return refuse(QStringLiteral("the package holds no program ") + hooks.requiredProgram);
    if (!hooks.olderVersion.isNull()) {
      const QString stamp = ReadFileVersionStamp(program).section('.', 0, 2);
      if (!IsVersionText(stamp) || CompareVersions(stamp, hooks.olderVersion) <= 0)
        return refuse(QStringLiteral("the package's program is not newer: ") + stamp);
    }
  }

  // Prepare every move before the first one: folders made, old files kept.
  UpdateJournal journal;
  journal.target = target;
  const QStringList rels = FilesBelow(staging);
  for (const QString& rel : rels) {
    const QString dst = target + "/" + rel;
    QStringList made;
    const bool placed = StaysInside(target, rel) && MakeParents(target, rel, &made);
    for (const QString& m : made) journal.madeFolders << QDir(target).relativeFilePath(m);
    struct stat st {};
    const bool hadOld = placed && ::lstat(QFile::encodeName(dst).constData(), &st) == 0;
    if (!placed || (hadOld && (S_ISDIR(st.st_mode) || !KeepOldCopy(dst, backup + "/" + rel)))) {
      noteSpace(errno);
      // Nothing has moved yet: only the folders made here go again.
      for (int i = journal.madeFolders.size() - 1; i >= 0; --i)
        ::rmdir(QFile::encodeName(target + "/" + journal.madeFolders[i]).constData());
      return refuse(QStringLiteral("cannot move into place: ") + rel);
    }
    journal.files << rel;
    journal.hadOld << hadOld;
  }
  SyncFolder(backup);
  if (!WriteUpdateJournal(paths, journal)) {
    noteSpace(errno);
    RollBackUpdate(paths, journal);
    *error = QStringLiteral("cannot write the update journal");
    return false;
  }
  if (hooks.afterStep) hooks.afterStep(QStringLiteral("journal"));

  // Each rename replaces one file in a single step: old or new, never none.
  for (const QString& rel : rels) {
    if ((hooks.beforeMove && !hooks.beforeMove(rel)) || !Rename(staging + "/" + rel, target + "/" + rel)) {
      RollBackUpdate(paths, journal);
      *error = QStringLiteral("cannot move into place: ") + rel;
      return false;
    }
    if (hooks.afterStep) hooks.afterStep(rel);
  }
  SyncFolder(target);
  if (hooks.keepUntilConfirmed) return true;
  return FinishUpdate(paths, journal);
}

bool CommitInstall(const QString& targetFolder) {
  const UpdatePaths paths = UpdatePathsFor(targetFolder);
  UpdateJournal journal;
  if (!ReadUpdateJournal(paths.journal, &journal)) return false;
  return FinishUpdate(paths, journal);
}

bool RollBackInstall(const QString& targetFolder) {
  const UpdatePaths paths = UpdatePathsFor(targetFolder);
  UpdateJournal journal;
  if (!ReadUpdateJournal(paths.journal, &journal)) return false;
  return RollBackUpdate(paths, journal);
}

std::optional<QStringList> ReadManifest(const QByteArray& bytes, const QString& folder, const QString& productCode,
                                        QString* error) {
  QStringList lines = SplitLines(QString::fromUtf8(bytes));
  if (productCode.isEmpty() || lines.isEmpty() || lines.first() != "product=" + productCode) {
    *error = QStringLiteral("the folder holds another product");
    return std::nullopt;
  }
  lines.removeFirst();
  QStringList rels;
  for (const QString& l : lines) {
    if (l.trimmed().isEmpty() || l == QLatin1String(kManifestName)) continue;
    if (!StaysInside(folder, l)) {
      *error = QStringLiteral("listed path outside the folder: ") + l;
      return std::nullopt;
    }
    rels << l;
  }
  return rels;
}

std::optional<QStringList> RebuildManifest(const QString& folder, const QString& productCode, QString* error) {
  const QStringList product = ProductFiles();
  struct stat st {};
  // Only a folder that holds the program is taken for the product's.
  if (product.isEmpty() || ::lstat(QFile::encodeName(folder + "/" + product.first()).constData(), &st) != 0 ||
      !S_ISREG(st.st_mode)) {
    *error = QStringLiteral("no list of installed files and no program in ") + folder;
    return std::nullopt;
  }
  QStringList rels;
  for (const QString& rel : product)
    if (::lstat(QFile::encodeName(folder + "/" + rel).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
        StaysInside(folder, rel))
      rels << rel;
  const QString manifest = folder + "/" + kManifestName;
  QString keptAs;
  if (LExists(manifest) && !MoveAside(manifest, QStringLiteral("damaged"), &keptAs)) {
    *error = QStringLiteral("cannot set the damaged list aside in ") + folder;
    return std::nullopt;
  }
  const QByteArray text = ("product=" + productCode + "\n" + rels.join('\n') + "\n" + kManifestName + "\n").toUtf8();
  if (!WriteAllBytesAtomic(manifest, text)) {
    *error = QStringLiteral("cannot write the list of installed files in ") + folder;
    return std::nullopt;
  }
  Trace("updater list of installed files made again" + (keptAs.isEmpty() ? QString() : ", damaged one kept as " + keptAs));
  return rels;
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
  const bool read = ReadAllBytes(manifest, &bytes, kListFileLimit);
  // A list that names no product at all (missing, empty, garbage) is
  // damaged: it is made again from the product's files in the folder. A
  // list naming another product, or a path that leads out, is obeyed.
  const std::optional<QStringList> listed = read && NamesAProduct(bytes)
                                                ? ReadManifest(bytes, folder, productCode, error)
                                                : RebuildManifest(folder, productCode, error);
  if (!listed) return false;
  const QStringList& rels = *listed;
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
