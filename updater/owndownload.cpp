#include "updater/owndownload.h"

#include "foundation/leftovers.h"

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString MakeDownloadFolder(const QString& tmpPath, const QString& code, QString* why) {
  QByteArray name = QFile::encodeName(UpdateDownloadFolderTemplate(tmpPath, code));
  if (::mkdtemp(name.data()) == nullptr) {
    *why = QStringLiteral("cannot make a download folder in %1: %2").arg(tmpPath, QString::fromLocal8Bit(strerror(errno)));
    return QString();
  }
  // mkdtemp made it new with mode 0700; what stands there now must still
  // be that folder.
  struct stat st {};
  if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
      (st.st_mode & 077) != 0) {
    *why = QStringLiteral("the download folder is not the user's own: ") + QFile::decodeName(name);
    return QString();
  }
  return QFile::decodeName(name);
}

OwnDownload::~OwnDownload() {
  if (fd_ >= 0) ::close(fd_);
}

bool OwnDownload::Open(const QString& path, QString* why) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    *why = QStringLiteral("cannot open the download: ") + QString::fromLocal8Bit(strerror(errno));
    return false;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1 ||
      (st.st_mode & 022) != 0) {
    ::close(fd);
    *why = QStringLiteral("the download is not a file of the user's own");
    return false;
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return true;
}

qint64 OwnDownload::size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<qint64>(st.st_size);
}

bool OwnDownload::MakeReadOnly(QString* why) {
  const int ro = fd_ < 0 ? -1 : ::open(QStringLiteral("/proc/self/fd/%1").arg(fd_).toLatin1().constData(), O_RDONLY | O_CLOEXEC);
  if (ro < 0) {
    *why = QStringLiteral("cannot reopen the download for reading");
    return false;
  }
  ::close(fd_);
  fd_ = ro;
  return true;
}

QString OwnDownload::ProgramPath() {
  if (fd_ < 0 || ::fchmod(fd_, 0500) != 0) return QString();
  const int flags = ::fcntl(fd_, F_GETFD);
  if (flags < 0 || ::fcntl(fd_, F_SETFD, flags & ~FD_CLOEXEC) != 0) return QString();
  return QStringLiteral("/proc/self/fd/%1").arg(fd_);
}
