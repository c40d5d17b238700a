#include "platform/instance.h"

#include "platform/files.h"
#include "platform/trace.h"
#include "platform/uniquefd.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Locks the folder that holds the lock while its file is repaired, so two
// copies starting together never both set a name aside: the second would
// move the first one's fresh lock and make a second lock beside it. Held
// for a rename and a create at most; a process that dies drops it. 0 when
// held, else why not (EWOULDBLOCK: another copy kept it all the while).
int LockFolderForRepair(int dirFd) {
  int err = 0;
  for (int tries = 0; tries < 100; ++tries) {
    if (::flock(dirFd, LOCK_EX | LOCK_NB) == 0) return 0;
    err = errno;
    if (err != EWOULDBLOCK && err != EINTR) return err;
    const timespec pause{0, 20 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  return err;
}

// True when what stands at path can never serve as the lock: anything but
// a regular file of the learner's with one link, or one the learner cannot
// open. A name with nothing at it, or a file that failed to open for a
// passing reason, is no reason to move anything.
bool Damaged(const QByteArray& path) {
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode) || OwnOffence(st, OwnKind::File)) return true;
  return ::faccessat(AT_FDCWD, path.constData(), R_OK, AT_EACCESS) != 0 && errno == EACCES;
}

}  // namespace

SingleInstanceLock::SingleInstanceLock(const QString& lockFile) : path_(lockFile) {}

SingleInstanceLock::~SingleInstanceLock() {
  if (fd_ >= 0) ::close(fd_);
}

SingleInstanceLock::State SingleInstanceLock::acquire(QString* why) {
  if (fd_ >= 0) return State::Held;
  QString offence;
  // Never a link or anyone else's file: the lock is opened as the
  // learner's own. Read access is enough to lock it.
  const QByteArray native = QFile::encodeName(path_);
  int fd = OpenOwnFile(path_, O_RDONLY | O_CREAT, 0600, &offence);
  // Another copy may have set a damaged name aside and made the fresh lock
  // between this open and the look at the name: open that one.
  if (fd < 0 && !Damaged(native)) fd = OpenOwnFile(path_, O_RDONLY | O_CREAT, 0600, &offence);
  if (fd < 0 && Damaged(native)) {
    // Set aside once, by one copy: the others find the fresh lock when
    // their turn comes.
    const UniqueFd dir(::open(QFile::encodeName(QFileInfo(path_).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const int held = dir.fd >= 0 ? LockFolderForRepair(dir.fd) : errno;
    // A copy that keeps the folder all that while is alive and at its
    // repair: it runs, and this one is the second.
    if (held == EWOULDBLOCK) return State::HeldElsewhere;
    if (held == 0) {
      QString keptAs;
      if (!Damaged(native)) {
        fd = OpenOwnFile(path_, O_RDONLY | O_CREAT, 0600, &offence);
      } else if (MoveAside(path_, QStringLiteral("damaged"), &keptAs)) {
        Trace("instance lock set aside " + keptAs + ": " + offence);
        fd = OpenOwnFile(path_, O_RDONLY | O_CREAT, 0600, &offence);
      } else {
        const int err = errno;
        offence += ", and it cannot be set aside (" + QString::fromLocal8Bit(std::strerror(err)) + ")";
      }
    }
  }
  if (fd < 0) {
    if (why) *why = offence;
    return State::Unavailable;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return State::HeldElsewhere;
    if (why) *why = path_ + ": cannot be locked (" + QString::fromLocal8Bit(std::strerror(err)) + ")";
    return State::Unavailable;
  }
  fd_ = fd;
  return State::Held;
}
