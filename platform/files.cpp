#include "platform/files.h"

#include "platform/big5.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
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

bool MoveAside(const QString& path, const QString& tag, QString* keptAs) {
  const QString base = path + "." + tag + "-" + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  const QByteArray from = QFile::encodeName(path);
  for (int n = 0; n < 1000; ++n) {
    const QString to = n == 0 ? base : base + "-" + QString::number(n);
    // renameat2 with RENAME_NOREPLACE: never over a name that is there.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(to).constData(), RENAME_NOREPLACE) == 0) {
      if (keptAs) *keptAs = to;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool CopyFileOverwrite(const QString& from, const QString& to) {
  QByteArray bytes;
  if (!ReadAllBytes(from, &bytes)) return false;
  if (!WriteAllBytesAtomic(to, bytes)) return false;
  QFile::setPermissions(to, (QFile::permissions(from) | QFile::WriteOwner) & ~(QFile::WriteGroup | QFile::WriteOther));
  return true;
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
    QFile::remove(dst);
    if (!QFile::copy(src, dst)) return false;
    // Copies in the work folders are never writable by the group or others.
    QFile::setPermissions(dst, (QFile::permissions(dst) | QFile::ReadOwner | QFile::WriteOwner) &
                                   ~(QFile::WriteGroup | QFile::WriteOther));
  }
  return true;
}

bool ReadAllBytes(const QString& path, QByteArray* out) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  *out = f.readAll();
  return f.error() == QFile::NoError;
}

bool WriteAllBytesAtomic(const QString& path, const QByteArray& bytes, bool ownerOnly) {
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  if (ownerOnly && !f.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
    f.cancelWriting();
    return false;
  }
  if (f.write(bytes) != bytes.size()) {
    f.cancelWriting();
    return false;
  }
  return f.commit();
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

bool ReadTextLines(const QString& path, QStringList* lines) {
  QByteArray bytes;
  if (!ReadAllBytes(path, &bytes)) return false;
  *lines = SplitLines(FromBig5(bytes));
  return true;
}

bool WriteTextLines(const QString& path, const QStringList& lines, bool ownerOnly) {
  return WriteAllBytesAtomic(path, ToBig5(JoinLinesCrLf(lines)), ownerOnly);
}

bool WriteScratchTextLines(const QString& path, const QStringList& lines) {
  // Overwritten in place and cut to length afterwards: emptying the file
  // first would make the file system push it to disk on close.
  QFile f(path);
  if (!f.open(QIODevice::ReadWrite)) return false;
  const QByteArray bytes = ToBig5(JoinLinesCrLf(lines));
  return f.write(bytes) == bytes.size() && f.resize(bytes.size());
}

QString ReadFirstLine(const QString& path) {
  QStringList lines;
  if (!ReadTextLines(path, &lines) || lines.isEmpty()) return QString();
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
