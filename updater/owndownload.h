#pragma once
// The updater's download, from the folder it arrives in to the one
// descriptor through which it is checked and then unpacked or started.
// The folder is made new for each road and only the user can enter it, so
// no other user can plant a file or a link at its names; the file is
// opened once, and from then on no name is used again.
#include <QString>

// A fresh folder of the user's own (mode 0700) in tmpPath, made with
// mkdtemp for this road alone; an empty string, and why, when it cannot
// be made or is not what was asked for.
QString MakeDownloadFolder(const QString& tmpPath, const QString& code, QString* why);

class OwnDownload {
 public:
  OwnDownload() = default;
  ~OwnDownload();
  OwnDownload(const OwnDownload&) = delete;
  OwnDownload& operator=(const OwnDownload&) = delete;

  // Opens path (never through a link) for reading and writing; true only
  // for a regular file of the user's with one link that nobody else may
  // write.
  bool Open(const QString& path, QString* why);
  int fd() const { return fd_; }
  // The size of the open file; -1 when none is open.
  qint64 size() const;
  // From here on the file is only read: the descriptor is replaced by a
  // read-only one to the same file (a file open for writing cannot be
  // started).
  bool MakeReadOnly(QString* why);
  // A path that starts the open file itself in a child process
  // ("/proc/self/fd/<n>", the descriptor inherited): nothing can be
  // swapped in under it. The file is made executable for its owner.
  QString ProgramPath();

 private:
  int fd_ = -1;
};
