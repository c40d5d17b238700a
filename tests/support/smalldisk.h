#pragma once
// A small file system of its own (tmpfs) on a fresh folder, to fill a
// disk for real. Mounting needs the right to (root); ok() says whether the
// disk is there, so a test can skip cleanly where it is not.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <sys/mount.h>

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
  QString path() const { return dir_.path(); }

 private:
  QTemporaryDir dir_;
  bool mounted_ = false;
};

}  // namespace testenv
