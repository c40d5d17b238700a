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

bool CopyAsOwnFile(const QString& from, const QString& to, int mode) {
  QByteArray bytes;
  if (!ReadAllBytes(from, &bytes)) return false;
  const std::string path = Native(to);
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0) {
    // The system lets it go only where the user may remove it (never
    // another user's file in a sticky folder such as /tmp).
    if (S_ISDIR(st.st_mode) || ::unlink(path.c_str()) != 0) return false;
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += n;
  }
  const bool ok = done == bytes.size() && ::fchmod(fd, static_cast<mode_t>(mode) & 0755) == 0;
  if (::close(fd) != 0 || !ok) {
    ::unlink(path.c_str());
    return false;
  }
  return true;
}

bool IsUsableWorkRoot(const QString& root, QString* why) {
  struct stat st {};
  if (::stat(Native(root).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    if (why) *why = root + ": not a folder";
    return false;
  }
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
    if (why) *why = root + ": others may write it and it is not sticky";
    return false;
  }
  return true;
}
