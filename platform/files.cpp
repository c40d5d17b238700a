#include "platform/files.h"

#include "platform/big5.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <sys/stat.h>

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

bool DeleteFolderForce(const QString& path) {
  if (!FolderExists(path)) return !QFileInfo(path).exists();
  // Make everything writable first so read-only files go too.
  QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QString p = it.next();
    QFileInfo fi(p);
    if (fi.isSymLink()) continue;
    QFile::setPermissions(p, QFile::permissions(p) | QFile::WriteOwner | QFile::ReadOwner |
                                 (fi.isDir() ? QFile::ExeOwner : QFile::Permissions()));
  }
  QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner | QFile::ExeOwner);
  QDir(path).removeRecursively();
  return !QFileInfo(path).exists();
}

bool DeleteFile(const QString& path) {
  if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) return true;
  QFile::setPermissions(path, QFile::permissions(path) | QFile::WriteOwner);
  return QFile::remove(path);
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
