#pragma once
// A small file system of its own (tmpfs) on a fresh folder, to fill a
// disk for real. Mounting needs the right to (root); ok() says whether the
// disk is there, so a test can skip cleanly where it is not.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testenv {

class SmallDisk {
 public:
  explicit SmallDisk(qint64 bytes) {
    const QByteArray path = QFile::encodeName(dir_.path());
    const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
    mounted_ = dir_.isValid() && ::mount("tmpfs", path.constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                                         options.constData()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(QFile::encodeName(dir_.path()).constData(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool ok() const { return mounted_; }
  QString why() const { return QStringLiteral("a small disk cannot be mounted here (needs root)"); }
  QString path() const { return dir_.path(); }
  // Takes every byte left (a file "filler" on the disk).
  void fill() {
    const int fd = ::open(QFile::encodeName(path() + "/filler").constData(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) return;
    const QByteArray block(4096, 'f');
    while (::write(fd, block.constData(), block.size()) > 0) {
    }
    // The last bytes of a partly used block too.
    while (::write(fd, "f", 1) > 0) {
    }
    ::close(fd);
  }

 private:
  QTemporaryDir dir_;
  bool mounted_ = false;
};

}  // namespace testenv
