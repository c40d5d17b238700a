#include "platform/files.h"

#include "platform/big5.h"
#include "platform/clock.h"
#include "platform/own.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool FileExists(const QString& path) {
  if (path.isEmpty()) return false;
  QFileInfo fi(path);
  return fi.exists() && !fi.isDir();
}

bool FolderExists(const QString& path) {
  if (path.isEmpty()) return false;
  return QFileInfo(path).isDir();
}

bool MakeFolder(const QString& path, int mode) {
  if (FolderExists(path)) return true;
  QString abs = QDir::cleanPath(QDir(path).absolutePath());
  QStringList missing;
  QString cur = abs;
  while (!cur.isEmpty() && !QFileInfo(cur).exists()) {
    missing.prepend(cur);
    QString parent = QFileInfo(cur).path();
    if (parent == cur) break;
    cur = parent;
  }
  for (const QString& dir : missing) {
    if (::mkdir(QFile::encodeName(dir).constData(), static_cast<mode_t>(mode)) != 0 && !FolderExists(dir))
      return false;
  }
  return FolderExists(abs);
}

namespace {
// Removes one entry without following links: a link is removed as a link,
// a folder is emptied (made writable by its owner first, so read-only
// folders go too) and removed. Files need no change of mode: removing
// them is a change of their folder.
void RemoveTree(const QByteArray& path) {
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    ::unlink(path.constData());
    return;
  }
  ::chmod(path.constData(), (st.st_mode & 07777) | S_IRWXU);
  if (DIR* d = ::opendir(path.constData())) {
    QList<QByteArray> names;
    while (const dirent* e = ::readdir(d)) {
      const QByteArray n(e->d_name);
      if (n != "." && n != "..") names << n;
    }
    ::closedir(d);
    for (const QByteArray& n : names) RemoveTree(path + "/" + n);
  }
  ::rmdir(path.constData());
}
}  // namespace

bool DeleteFolderForce(const QString& path) {
  const QByteArray p = QFile::encodeName(path);
  struct stat st {};
  if (::lstat(p.constData(), &st) != 0) return true;
  // A link where the folder should be is removed as a link: its target,
  // wherever it points, is never emptied.
  if (S_ISLNK(st.st_mode)) return ::unlink(p.constData()) == 0;
  if (!S_ISDIR(st.st_mode)) return false;
  RemoveTree(p);
  return ::lstat(p.constData(), &st) != 0;
}

bool DeleteFile(const QString& path) {
  if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) return true;
  QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
  return QFile::remove(path);
}

namespace {

std::atomic<DiskFullHandler> g_diskFull{nullptr};

std::atomic<quint64> g_diskFullCount{0};

void NoteWriteError(const QString& path, int err) {
  if (err != ENOSPC && err != EDQUOT && err != EFBIG) return;
  NoteDiskFull(path);
}

// Opens a regular file for reading without following a last link; a pipe
// or a device is refused without blocking on it.
int OpenRegularForRead(const QByteArray& path, struct stat* st) {
  const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

bool WriteFully(int fd, const char* data, qint64 size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, static_cast<size_t>(std::min<qint64>(size, qint64(1) << 30)));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = ENOSPC;
      return false;
    }
    data += n;
    size -= n;
  }
  return true;
}

QByteArray FolderOf(const QByteArray& path) {
  const qsizetype slash = path.lastIndexOf('/');
  if (slash < 0) return ".";
  return slash == 0 ? QByteArray("/") : path.left(slash);
}

void SyncFolder(const QByteArray& folder) {
  const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A new temporary file beside path, made exclusively and never through a
// link, so nothing that stood there before is written.
int CreateTempBeside(const QByteArray& path, int mode, QByteArray* tmp) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    QByteArray suffix(".tmp-");
    for (int i = 0; i < 6; ++i) suffix += kChars[QRandomGenerator::global()->bounded(int(sizeof kChars) - 1)];
    *tmp = path + suffix;
    const int fd = ::open(tmp->constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Syncs (unless told not to) and closes fd, then renames its temporary
// file over path. On any failure the temporary file goes and path stays as
// it was.
bool CommitTemp(int fd, const QByteArray& tmp, const QString& path, DiskSync sync = DiskSync::Synced) {
  const QByteArray target = QFile::encodeName(path);
  int err = 0;
  if (sync == DiskSync::Synced && ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0) {
    // rename cannot replace a folder with a file: a folder where the
    // program keeps a file is damage, kept beside it.
    struct stat st {};
    if (::lstat(target.constData(), &st) == 0 && S_ISDIR(st.st_mode)) MoveAside(path, QStringLiteral("damaged"));
    if (::rename(tmp.constData(), target.constData()) != 0) err = errno;
  }
  if (err != 0) {
    ::unlink(tmp.constData());
    NoteWriteError(path, err);
    errno = err;
    return false;
  }
  // The rename itself reaches the disk too.
  if (sync == DiskSync::Synced) SyncFolder(FolderOf(target));
  return true;
}

}  // namespace

void SetDiskFullHandler(DiskFullHandler handler) { g_diskFull.store(handler); }

void NoteDiskFull(const QString& path) {
  ++g_diskFullCount;
  if (DiskFullHandler h = g_diskFull.load()) h(path);
}

quint64 DiskFullCount() { return g_diskFullCount.load(); }

bool CopyFileOverwrite(const QString& from, const QString& to, int mode, DiskSync sync) {
  struct stat st {};
  const int in = OpenRegularForRead(QFile::encodeName(from), &st);
  if (in < 0) return false;
  QByteArray tmp;
  const int out = CreateTempBeside(QFile::encodeName(to), 0600, &tmp);
  if (out < 0) {
    NoteWriteError(to, errno);
    ::close(in);
    return false;
  }
  const mode_t wanted = mode >= 0 ? static_cast<mode_t>(mode) : ((st.st_mode & 0777) | S_IRUSR | S_IWUSR);
  const mode_t finalMode = wanted & 0777 & ~(S_IWGRP | S_IWOTH);
  constexpr qint64 kBlock = qint64(1) << 20;
  QByteArray block(kBlock, Qt::Uninitialized);
  bool ok = true;
  int err = 0;
  while (ok) {
    const ssize_t n = ::read(in, block.data(), kBlock);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    ok = WriteFully(out, block.constData(), n);
    if (!ok) err = errno;
  }
  ::close(in);
  if (ok && ::fchmod(out, finalMode) != 0) ok = false;
  if (!ok) {
    ::close(out);
    ::unlink(tmp.constData());
    NoteWriteError(to, err);
    return false;
  }
  return CommitTemp(out, tmp, to, sync);
}

bool CopyFolderTree(const QString& from, const QString& to) {
  if (!MakeFolder(to)) return false;
  QDirIterator it(from, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString src = it.next();
    const QString dst = to + "/" + QDir(from).relativeFilePath(src);
    if (it.fileInfo().isDir()) {
      if (!MakeFolder(dst)) return false;
      continue;
    }
    // Copies in the work folders are never writable by the group or others.
    if (!CopyFileOverwrite(src, dst)) return false;
  }
  return true;
}

bool ReadAllBytes(const QString& path, QByteArray* out, qint64 limit) {
  struct stat st {};
  const int fd = OpenRegularForRead(QFile::encodeName(path), &st);
  if (fd < 0) return false;
  const bool ok = ReadAllBytesFrom(fd, out, limit);
  ::close(fd);
  return ok;
}

bool ReadAllBytesFrom(int fd, QByteArray* out, qint64 limit) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  bool ok = st.st_size <= limit;
  QByteArray buf;
  qint64 got = 0;
  if (ok) {
    // One byte more than the file holds, so a file that grew is seen.
    buf.resize(static_cast<qsizetype>(std::min<qint64>(st.st_size, limit) + 1));
    while (true) {
      if (got == buf.size()) {
        if (got > limit) {
          ok = false;
          break;
        }
        buf.resize(static_cast<qsizetype>(std::min<qint64>(limit + 1, got * 2 + 4096)));
      }
      const ssize_t n = ::read(fd, buf.data() + got, static_cast<size_t>(buf.size() - got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        ok = n == 0 && got <= limit;
        break;
      }
      got += n;
    }
  }
  if (!ok) return false;
  buf.resize(static_cast<qsizetype>(got));
  *out = buf;
  return true;
}

bool WriteAllBytesAtomic(const QString& path, const QByteArray& bytes, bool ownerOnly, DiskSync sync) {
  if (path.isEmpty()) return false;
  QByteArray tmp;
  const int fd = CreateTempBeside(QFile::encodeName(path), ownerOnly ? 0600 : 0644, &tmp);
  if (fd < 0) {
    NoteWriteError(path, errno);
    return false;
  }
  if (!WriteFully(fd, bytes.constData(), bytes.size())) {
    const int err = errno;
    ::close(fd);
    ::unlink(tmp.constData());
    NoteWriteError(path, err);
    return false;
  }
  return CommitTemp(fd, tmp, path, sync);
}

int OpenOwnFile(const QString& path, int flags, int mode, QString* why) {
  const QByteArray p = QFile::encodeName(path);
  const int access = flags & O_ACCMODE;
  // Twice at most: a file made by someone else between the two opens is
  // checked as a found one.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const char* offence = nullptr;
    int fd = OpenOwnAt(AT_FDCWD, p.constData(), OwnKind::File, access, &offence);
    if (fd >= 0) return fd;
    if (errno != ENOENT || !(flags & O_CREAT)) {
      if (why) *why = path + ": " + QString::fromLocal8Bit(offence);
      return -1;
    }
    fd = ::open(p.constData(), access | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) {
      NoteWriteError(path, errno);
      if (why) *why = path + ": " + QString::fromLocal8Bit(::strerror(errno));
      return -1;
    }
  }
  if (why) *why = path + ": cannot be made";
  return -1;
}

bool IsOwn(const QString& path, OwnKind kind, QString* why) {
  const char* offence = nullptr;
  const int fd = OpenOwnAt(AT_FDCWD, QFile::encodeName(path).constData(), kind, O_RDONLY, &offence);
  if (fd < 0) {
    if (why) *why = path + ": " + QString::fromLocal8Bit(offence);
    return false;
  }
  ::close(fd);
  return true;
}

bool RenameNoReplace(const QString& from, const QString& to) {
  const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
  if (::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // A file system without the no-replace rename: look first.
  struct stat st {};
  if (::lstat(t.constData(), &st) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(f.constData(), t.constData()) == 0;
}

bool MoveAside(const QString& path, const QString& tag, QString* keptAs) {
  QString from = path;
  while (from.size() > 1 && from.endsWith('/')) from.chop(1);
  const QString base = from + "." + tag + "-" + Now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  for (int n = 1; n < 1000; ++n) {
    const QString to = n == 1 ? base : base + "-" + QString::number(n);
    if (RenameNoReplace(from, to)) {
      if (keptAs) *keptAs = to;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

QStringList SplitLines(const QString& text) {
  QStringList lines;
  if (text.isEmpty()) return lines;
  qsizetype start = 0;
  const qsizetype n = text.size();
  while (start < n) {
    qsizetype lf = text.indexOf(QChar('\n'), start);
    qsizetype end = lf < 0 ? n : lf;
    qsizetype stop = end;
    if (stop > start && text.at(stop - 1) == QChar('\r')) --stop;
    lines << text.mid(start, stop - start);
    if (lf < 0) break;
    start = lf + 1;
  }
  return lines;
}

QString JoinLinesCrLf(const QStringList& lines) {
  QString out;
  for (const QString& l : lines) {
    out += l;
    out += QStringLiteral("\r\n");
  }
  return out;
}

bool ReadTextLines(const QString& path, QStringList* lines, qint64 limit) {
  QByteArray bytes;
  if (!ReadAllBytes(path, &bytes, limit)) return false;
  *lines = SplitLines(FromBig5(bytes));
  return true;
}

bool WriteTextLines(const QString& path, const QStringList& lines, bool ownerOnly, DiskSync sync) {
  return WriteAllBytesAtomic(path, ToBig5(JoinLinesCrLf(lines)), ownerOnly, sync);
}

bool WriteScratchTextLines(const QString& path, const QStringList& lines) {
  // Overwritten in place and cut to length afterwards: emptying the file
  // first would make the file system push it to disk on close.
  int fd = OpenOwnFile(path, O_WRONLY | O_CREAT, 0644);
  // Whatever else stands at the name (a folder, a link, a pipe) would stop
  // every later write too: it is kept beside, and the file made new.
  struct stat st {};
  if (fd < 0 && ::lstat(QFile::encodeName(path).constData(), &st) == 0 && MoveAside(path, QStringLiteral("damaged")))
    fd = OpenOwnFile(path, O_WRONLY | O_CREAT, 0644);
  if (fd < 0) return false;
  const QByteArray bytes = ToBig5(JoinLinesCrLf(lines));
  bool ok = WriteFully(fd, bytes.constData(), bytes.size()) && ::ftruncate(fd, bytes.size()) == 0;
  int err = ok ? 0 : errno;
  // Half old and half new text is worse than none: a failed write leaves
  // the file empty, and it is rebuilt when next needed.
  if (!ok) (void)::ftruncate(fd, 0);
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (!ok) NoteWriteError(path, err);
  return ok;
}

QString ReadFirstLine(const QString& path, qint64 limit) {
  QStringList lines;
  if (!ReadTextLines(path, &lines, limit) || lines.isEmpty()) return QString();
  return lines.first();
}

namespace {
QString& ProgramFolderOverride() {
  static QString folder;
  return folder;
}
}  // namespace

void SetProgramFolder(const QString& folder) { ProgramFolderOverride() = folder; }

QString ProgramFolder() {
  if (!ProgramFolderOverride().isEmpty()) return ProgramFolderOverride();
  if (QCoreApplication::instance()) return QCoreApplication::applicationDirPath();
  return QFileInfo(QFile::symLinkTarget("/proc/self/exe")).absolutePath();
}
