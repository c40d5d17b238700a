#include "platform/instance.h"

#include "platform/files.h"

#include <QFile>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

SingleInstanceLock::SingleInstanceLock(const QString& lockFile) : path_(lockFile) {}

SingleInstanceLock::~SingleInstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

bool SingleInstanceLock::acquire() {
  if (fd_ >= 0) return true;
  // Never a link or anyone else's file: the lock is opened as the
  // learner's own.
  int fd = OpenOwnFile(path_, O_RDWR | O_CREAT, 0600);
  if (fd < 0) return true;  // cannot tell: never block the learner
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  fd_ = fd;
  return true;
}
