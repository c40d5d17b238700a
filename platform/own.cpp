/*
 * Decides whether a file, folder or folder entry is the learner's own, always from a stat taken
 * without following a link at the last name. OwnOffence holds the rules for each kind. OpenOwnAt
 * opens first and judges the open descriptor afterwards, so the thing judged is the thing used.
 * OwnTreeOffence walks a folder depth-first, judging each entry with OwnEntryOffence. It enters
 * each subfolder through OpenOwnAt, so every descent is judged again on its own descriptor.
 */
#include "platform/own.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

// Checks run in this order and the first failure is named: type, owner, link count (files only),
// then group or other write bits, which File skips and ClosedFile and Folder check.
const char* OwnOffence(const struct stat& st, OwnKind kind) {
  const bool folder = kind == OwnKind::Folder;
  if (folder && !S_ISDIR(st.st_mode)) return "is not a folder";
  if (!folder && !S_ISREG(st.st_mode)) return "is not a regular file";
  if (st.st_uid != ::geteuid()) return "belongs to another user";
  if (!folder && st.st_nlink != 1) return "has other names (hard links)";
  if (kind != OwnKind::File && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "others may write it";
  return nullptr;
}

int OpenOwnAt(int dirFd, const char* name, OwnKind kind, int access, const char** why) {
  const char* offence = nullptr;
  // O_NONBLOCK keeps an open of a pipe from hanging; it is cleared again once the file has passed.
  const int flags = kind == OwnKind::Folder ? O_RDONLY | O_DIRECTORY : (access & O_ACCMODE) | O_NONBLOCK | O_NOCTTY;
  const int fd = ::openat(dirFd, name, flags | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    // O_NOFOLLOW says ELOOP for a link; a link to a folder opened with
    // O_DIRECTORY says ENOTDIR on some systems: look at the name itself.
    struct stat st {};
    // With ENOENT there is nothing to look at; otherwise lstat-like fstatat tells a link or a
    // wrong kind apart from a plain error.
    if (err != ENOENT && ::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0)
      offence = S_ISLNK(st.st_mode) ? "is a link" : OwnOffence(st, kind);
    if (!offence) offence = err == ENOENT ? "is missing" : std::strerror(err);
    if (why) *why = offence;
    // fstatat and strerror may change errno, so the open's own error is put back for the caller.
    errno = err;
    return -1;
  }
  struct stat st {};
  offence = ::fstat(fd, &st) != 0 ? "cannot be checked" : OwnOffence(st, kind);
  if (offence) {
    ::close(fd);
    if (why) *why = offence;
    // A name that opened but failed the judgement reports EPERM, never the open's errno.
    errno = EPERM;
    return -1;
  }
  if (kind != OwnKind::Folder) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

const char* OwnEntryOffence(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return OwnOffence(st, OwnKind::Folder);
  if (st.st_uid != ::geteuid()) return "belongs to another user";
  // A link's mode bits are not checked, only its owner.
  if (!S_ISLNK(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return "others may write it";
  return nullptr;
}

const char* OwnTreeOffence(int dirFd, std::string* where) {
  DIR* d = ::fdopendir(dirFd);
  if (!d) {
    ::close(dirFd);
    if (where) where->clear();
    return "cannot be read";
  }
  const char* offence = nullptr;
  while (dirent* e = ::readdir(d)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    if (::fstatat(::dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    offence = OwnEntryOffence(st);
    std::string below;
    if (!offence && S_ISDIR(st.st_mode)) {
      // The folder opened is judged again: it is what the walk goes into.
      const int sub = OpenOwnAt(::dirfd(d), name.c_str(), OwnKind::Folder, O_RDONLY, &offence);
      // The sub descriptor is handed to the recursive call, which closes it through fdopendir and
      // closedir or on failure.
      if (sub >= 0) offence = OwnTreeOffence(sub, &below);
    }
    if (offence) {
      // Each level puts its entry name in front, so an offence found at c inside a/b reports where
      // as "a/b/c".
      if (where) *where = below.empty() ? name : name + "/" + below;
      break;
    }
  }
  ::closedir(d);
  return offence;
}
