#include "foundation/ownfolders.h"

#include "platform/files.h"

#include <QFile>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Native(const QString& path) { return QFile::encodeName(path).toStdString(); }

bool IsOwnAndClosed(const struct stat& st) {
  return st.st_uid == ::geteuid() && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Walks below an open folder without following links.
bool WalkOwn(int dirFd, const std::string& shown, QString* why) {
  DIR* d = ::fdopendir(dirFd);
  if (!d) {
    ::close(dirFd);
    if (why) *why = QString::fromStdString(shown) + ": cannot be read";
    return false;
  }
  bool ok = true;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(::dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    const std::string path = shown + "/" + name;
    if (st.st_uid != ::geteuid()) {
      if (why) *why = QString::fromStdString(path) + ": belongs to another user";
      ok = false;
      break;
    }
    if (S_ISLNK(st.st_mode)) continue;  // a link of the user's own; never followed
    if (!IsOwnAndClosed(st)) {
      if (why) *why = QString::fromStdString(path) + ": others may write it";
      ok = false;
      break;
    }
    if (S_ISDIR(st.st_mode)) {
      const int sub = ::openat(::dirfd(d), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0 || !WalkOwn(sub, path, why)) {
        if (sub < 0 && why) *why = QString::fromStdString(path) + ": cannot be opened";
        ok = false;
        break;
      }
    }
  }
  ::closedir(d);
  return ok;
}

}  // namespace

bool IsOwnPrivateTree(const QString& folder, QString* why) {
  const std::string path = Native(folder);
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (why) *why = folder + ": missing";
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    if (why) *why = folder + (S_ISLNK(st.st_mode) ? ": is a link" : ": is not a folder");
    return false;
  }
  if (st.st_uid != ::geteuid()) {
    if (why) *why = folder + ": belongs to another user";
    return false;
  }
  if (!IsOwnAndClosed(st)) {
    if (why) *why = folder + ": others may write it";
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (why) *why = folder + ": cannot be opened";
    return false;
  }
  return WalkOwn(fd, path, why);
}

bool IsOwnPrivateFile(const QString& path) {
  struct stat st {};
  return ::lstat(Native(path).c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1 && IsOwnAndClosed(st);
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

QString PrivateWorkRoot(const QString& root, QString* why) {
  struct stat st {};
  if (::stat(Native(root).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (why) *why = root + ": not a folder";
    return QString();
  }
  const uid_t me = ::geteuid();
  const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  if (st.st_uid == me && !othersWrite) return root;
  if (st.st_uid != me && st.st_uid != 0) {
    if (why) *why = root + ": belongs to another user";
    return QString();
  }
  if (othersWrite && (st.st_mode & S_ISVTX) == 0) {
    if (why) *why = root + ": others may write it and it is not sticky";
    return QString();
  }
  const QString own = root + (root.endsWith('/') ? "" : "/") + QStringLiteral("lexorin-%1").arg(me);
  const std::string path = Native(own);
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    if (why) *why = own + ": cannot be made";
    return QString();
  }
  // Made now or found: it must be a folder of the user's own (never a link
  // or anyone else's), and nobody else may even look into it.
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat found {};
  if (fd < 0 || ::fstat(fd, &found) != 0 || found.st_uid != me) {
    if (fd >= 0) ::close(fd);
    if (why) {
      struct stat l {};
      const bool link = ::lstat(path.c_str(), &l) == 0 && S_ISLNK(l.st_mode);
      *why = own + (link ? ": is a link" : fd < 0 ? ": is not a folder" : ": belongs to another user");
    }
    return QString();
  }
  const bool closed = (found.st_mode & 077) == 0 || ::fchmod(fd, 0700) == 0;
  ::close(fd);
  if (!closed) {
    if (why) *why = own + ": others may write it";
    return QString();
  }
  return own;
}
