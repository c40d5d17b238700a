/*
 * Makes the updater's private download folder and holds the downloaded file through a single
 * descriptor. MakeDownloadFolder gives a fresh folder, Open takes the file in it once, size reads
 * through that descriptor, MakeReadOnly swaps it for a read-only one, and ProgramPath lets a child
 * start it. ProgramPath should follow MakeReadOnly, since a file still open for writing cannot be
 * started.
 */
#include "updater/owndownload.h"

#include "foundation/leftovers.h"
#include "platform/files.h"

#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

QString MakeDownloadFolder(const QString& tmpPath, const QString& code, QString* why) {
  QByteArray name = QFile::encodeName(UpdateDownloadFolderTemplate(tmpPath, code));
  // mkdtemp fills in the template's placeholder characters in place, so name holds the path it
  // made.
  if (::mkdtemp(name.data()) == nullptr) {
    *why = QStringLiteral("cannot make a download folder in %1: %2").arg(tmpPath, QString::fromLocal8Bit(strerror(errno)));
    return QString();
  }
  // mkdtemp made it new with mode 0700; what stands there now must still
  // be a closed folder of the user's.
  QString offence;
  if (!IsOwn(QFile::decodeName(name), OwnKind::Folder, &offence)) {
    *why = QStringLiteral("the download folder is not the user's own: ") + offence;
    return QString();
  }
  return QFile::decodeName(name);
}

bool OwnDownload::Open(const QString& path, QString* why) {
  const char* offence = nullptr;
  const int fd = OpenOwnAt(AT_FDCWD, QFile::encodeName(path).constData(), OwnKind::ClosedFile, O_RDWR, &offence);
  if (fd < 0) {
    *why = path + ": " + QString::fromLocal8Bit(offence);
    return false;
  }
  fd_ = UniqueFd(fd);
  return true;
}

qint64 OwnDownload::size() const {
  struct stat st {};
  if (fd_.fd < 0 || ::fstat(fd_.fd, &st) != 0) return -1;
  return static_cast<qint64>(st.st_size);
}

bool OwnDownload::MakeReadOnly(QString* why) {
  const int ro =
      fd_.fd < 0 ? -1 : ::open(QStringLiteral("/proc/self/fd/%1").arg(fd_.fd).toLatin1().constData(), O_RDONLY | O_CLOEXEC);
  if (ro < 0) {
    *why = QStringLiteral("cannot reopen the download for reading");
    return false;
  }
  fd_ = UniqueFd(ro);
  return true;
}

QString OwnDownload::ProgramPath() {
  if (fd_.fd < 0 || ::fchmod(fd_.fd, 0500) != 0) return QString();
  const int flags = ::fcntl(fd_.fd, F_GETFD);
  // With FD_CLOEXEC cleared, the child inherits the same descriptor number, so this path names the
  // file in the child too.
  if (flags < 0 || ::fcntl(fd_.fd, F_SETFD, flags & ~FD_CLOEXEC) != 0) return QString();
  return QStringLiteral("/proc/self/fd/%1").arg(fd_.fd);
}
