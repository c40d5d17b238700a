#include "foundation/ownfolders.h"

#include "platform/files.h"
#include "platform/trace.h"
#include "platform/uniquefd.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

}  // namespace

bool IsOwnPrivateTree(const QString& folder, QString* why) {
  const char* offence = nullptr;
  const int fd = OpenOwnAt(AT_FDCWD, Native(folder).c_str(), OwnKind::Folder, O_RDONLY, &offence);
  if (fd < 0) {
    if (why) *why = folder + ": " + QString::fromLocal8Bit(offence);
    return false;
  }
  std::string where;
  offence = OwnTreeOffence(fd, &where);
  if (offence && why) {
    const QString below = QFile::decodeName(where.c_str());
    *why = folder + (below.isEmpty() ? QString() : "/" + below) + ": " + QString::fromLocal8Bit(offence);
  }
  return offence == nullptr;
}

bool EnsureOwnFolder(const QString& folder, bool mayRemake, QString* why) {
  const std::string path = Native(folder);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno != ENOENT || !MakeFolder(folder, 0700)) {
      if (why) *why = folder + ": cannot be made";
      return false;
    }
    return IsOwnPrivateTree(folder, why);
  }
  if (IsOwnPrivateTree(folder, why)) return true;
  // Only what is wholly the user's own can be removed safely: a link is
  // removed itself, a folder with everything in it (links not followed).
  if (!mayRemake || st.st_uid != ::geteuid()) return false;
  if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
    if (::unlink(path.c_str()) != 0) return false;
  } else if (!DeleteFolderForce(folder)) {
    return false;
  }
  if (!MakeFolder(folder, 0700)) {
    if (why) *why = folder + ": cannot be made";
    return false;
  }
  return IsOwnPrivateTree(folder, why);
}

QString PrivateWorkRoot(const QString& root, QString* why, bool* nameTaken) {
  if (nameTaken) *nameTaken = false;
  auto refuse = [why](const QString& path, const char* offence) {
    if (why) *why = path + ": " + QString::fromLocal8Bit(offence);
    return QString();
  };
  // The root is the learner's choice of name: a link there is followed
  // once, here, and its real folder is used from then on, so no later use
  // of the name can land anywhere else.
  char* resolved = ::realpath(Native(root).c_str(), nullptr);
  if (!resolved) return refuse(root, "not a folder");
  const QString real = QFile::decodeName(resolved);
  ::free(resolved);
  const UniqueFd dir(::open(Native(real).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (dir.fd < 0 || ::fstat(dir.fd, &st) != 0) return refuse(root, "not a folder");
  if (!OwnOffence(st, OwnKind::Folder)) return real;
  const uid_t me = ::geteuid();
  const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (st.st_uid != me && st.st_uid != 0) return refuse(root, "belongs to another user");
  if (othersWrite && (st.st_mode & S_ISVTX) == 0) return refuse(root, "others may write it and it is not sticky");
  const std::string name = QStringLiteral("lexorin-%1").arg(me).toStdString();
  const QString own = real + (real.endsWith('/') ? "" : "/") + QString::fromStdString(name);
  if (::mkdirat(dir.fd, name.c_str(), 0700) != 0 && errno != EEXIST) return refuse(own, "cannot be made");
  {
    // The learner's own folder, made open to others earlier, is closed:
    // nobody else may even look into it.
    const UniqueFd found(::openat(dir.fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat f {};
    if (found.fd >= 0 && ::fstat(found.fd, &f) == 0 && f.st_uid == me && (f.st_mode & 077) != 0)
      ::fchmod(found.fd, 0700);
  }
  // Made now or found, it must be a closed folder of the learner's: never
  // a link, a file or anyone else's. In a sticky root nobody else can
  // remove what holds the name, so the caller works elsewhere instead.
  const char* offence = nullptr;
  const UniqueFd judged(OpenOwnAt(dir.fd, name.c_str(), OwnKind::Folder, O_RDONLY, &offence));
  if (judged.fd < 0) {
    if (nameTaken) *nameTaken = true;
    return refuse(own, offence);
  }
  return own;
}

namespace {

// The learner's data folder: nobody else can make or take a name in it.
QString DataWorkRoot() {
  QString base = qEnvironmentVariable("XDG_DATA_HOME");
  if (base.isEmpty()) base = QDir::homePath() + "/.local/share";
  return base + "/lexorin";
}

// True when folder holds any entry: the learner's work, once the program
// has used it.
bool HoldsAnything(const QString& folder) {
  return !QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty();
}

QString ResolveIn(const QString& base, bool makeClosed, QString* why, bool* nameTaken) {
  if (makeClosed) {
    MakeFolder(base, 0700);
    QFile::setPermissions(base, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  } else if (!FolderExists(base)) {
    MakeFolder(base, 0700);
  }
  return PrivateWorkRoot(base, why, nameTaken);
}

}  // namespace

QString WorkRootPath() {
  QString tmp = qEnvironmentVariable("TMP");
  while (tmp.size() > 1 && tmp.endsWith('/')) tmp.chop(1);
  if (!tmp.isEmpty()) return tmp;
  return DataWorkRoot();
}

QString ResolveWorkRoot(QString* why) {
  const bool tmpSet = !qEnvironmentVariable("TMP").isEmpty();
  QString taken;
  bool nameTaken = false;
  QString root = ResolveIn(WorkRootPath(), !tmpSet, &taken, &nameTaken);
  if (root.isEmpty() && nameTaken && tmpSet) {
    // Something the learner cannot remove (another user's folder in a
    // sticky TMP) holds the private folder's name: the program works in
    // the learner's data folder instead, as without TMP, rather than not
    // at all.
    static QString traced;
    const QString line = "private work folder taken: " + taken + "; working in " + DataWorkRoot();
    if (line != traced) Trace(traced = line);
    root = ResolveIn(DataWorkRoot(), true, &taken, nullptr);
  } else if (tmpSet && !root.isEmpty() && root != QFileInfo(WorkRootPath()).canonicalFilePath() &&
             !HoldsAnything(root) && HoldsAnything(DataWorkRoot())) {
    // A private folder that holds nothing yet, while the data folder holds
    // the learner's work (a name taken before, now given back): the
    // learner stays with that work. Otherwise whoever takes and frees the
    // name would send the learner back and forth between two work roots.
    static QString traced;
    const QString line = "private work folder " + root + " is empty; working in " + DataWorkRoot();
    if (line != traced) Trace(traced = line);
    root = ResolveIn(DataWorkRoot(), true, &taken, nullptr);
  }
  if (root.isEmpty() && why) *why = taken;
  return root;
}
