#pragma once
// What is the learner's own: the one judgement both programs make before
// they trust a file or a folder (read it, run what it names, write into
// it). It is made on an open descriptor, opened without following a link
// at its last name, so a name swapped between the check and the use is
// never trusted. Plain POSIX, so the package code can use it too.
#include <string>
#include <sys/stat.h>

enum class OwnKind {
  // A regular file of the learner's with one link: a second name could be
  // a name for any file on the disk.
  File,
  // The same, and neither the group nor others may write it: a file that
  // decides what runs or where the programs write.
  ClosedFile,
  // A folder of the learner's that neither the group nor others may write.
  Folder,
};

// Null when st is the learner's own of that kind; otherwise what is wrong,
// as a few words ("belongs to another user").
const char* OwnOffence(const struct stat& st, OwnKind kind);

// Opens name (below the folder dirFd, or a path with AT_FDCWD) without
// following a link at its last name and without blocking on a pipe, close
// on exec, and judges what it opened. access is O_RDONLY, O_WRONLY or
// O_RDWR (a folder is always opened O_RDONLY | O_DIRECTORY). Returns the
// descriptor, or -1 with errno set (ENOENT when nothing is there) and why
// (optional) naming the offence ("is a link", "is not a regular file").
int OpenOwnAt(int dirFd, const char* name, OwnKind kind, int access, const char** why = nullptr);

// One entry met inside a closed folder of the learner's: a folder must be
// the learner's own as OwnKind::Folder, anything else the learner's own
// and, unless it is a link, closed to the group and others. A file's other
// names do not matter there: no one else reaches it through that folder.
const char* OwnEntryOffence(const struct stat& st);

// Walks everything below the folder open at dirFd (the descriptor is taken
// over and closed) without following a link (never followed, so never
// trusted through), judging each entry as OwnEntryOffence does. Null when
// all is; otherwise the offence, with where (optional) set to the entry's
// path below the folder.
const char* OwnTreeOffence(int dirFd, std::string* where = nullptr);
