#include "foundation/updatejournal.h"

#include "platform/files.h"
#include "platform/gizformat.h"
#include "platform/trace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kJournalHeader = "lexorin update journal 1";

QByteArray Native(const QString& p) { return QFile::encodeName(p); }

bool LExists(const QString& path) {
  struct stat st {};
  return ::lstat(Native(path).constData(), &st) == 0;
}

bool IsRealFolder(const QString& path) {
  struct stat st {};
  return ::lstat(Native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Rename(const QString& from, const QString& to) {
  return std::rename(Native(from).constData(), Native(to).constData()) == 0;
}

// Paths go into the journal percent-encoded, so no name can break a line.
QByteArray Enc(const QString& s) { return s.toUtf8().toPercentEncoding("/"); }
QString Dec(const QByteArray& s) { return QString::fromUtf8(QByteArray::fromPercentEncoding(s)); }

void RemoveStagingAndRollback(const UpdatePaths& p) {
  DeleteFolderForce(p.staging);
  DeleteFolderForce(p.rollback);
}

}  // namespace

UpdatePaths UpdatePathsFor(const QString& folder) {
  QString f = QDir::cleanPath(folder);
  while (f.size() > 1 && f.endsWith('/')) f.chop(1);
  const QFileInfo fi(f);
  const QString base = fi.absolutePath() + "/." + fi.fileName();
  return {f, base + ".staging", base + ".rollback", base + ".journal", base + ".lock"};
}

UpdateFolderLock::UpdateFolderLock(const QString& folder) : path_(UpdatePathsFor(folder).lock) {}
UpdateFolderLock::~UpdateFolderLock() { release(); }

bool UpdateFolderLock::acquire() {
  if (fd_ >= 0) return true;
  const QByteArray p = Native(path_);
  for (int tries = 0; tries < 10; ++tries) {
    const int fd = ::open(p.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return false;
    }
    // A holder that released meanwhile removed the file this one locks:
    // only a lock on the file at the name counts.
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::lstat(p.constData(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
      fd_ = fd;
      return true;
    }
    ::close(fd);
  }
  return false;
}

void UpdateFolderLock::release() {
  if (fd_ < 0) return;
  ::unlink(Native(path_).constData());
  ::close(fd_);
  fd_ = -1;
}

void SyncFolder(const QString& folder) {
  const int fd = ::open(Native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

bool WriteUpdateJournal(const UpdatePaths& paths, const UpdateJournal& j) {
  QByteArray text = kJournalHeader + "\n";
  text += "target=" + Enc(j.target) + "\n";
  text += QByteArray("state=") + (j.rollingBack ? "rollback" : "moving") + "\n";
  for (const QString& d : j.madeFolders) text += "dir=" + Enc(d) + "\n";
  for (int i = 0; i < j.files.size(); ++i) text += (j.hadOld.value(i) ? "old=" : "new=") + Enc(j.files[i]) + "\n";
  // The temporary file and its rename reach the disk before any move.
  if (!WriteAllBytesAtomic(paths.journal, text)) return false;
  SyncFolder(QFileInfo(paths.journal).absolutePath());
  return true;
}

bool ReadUpdateJournal(const QString& journalPath, UpdateJournal* j) {
  QByteArray bytes;
  if (!ReadAllBytes(journalPath, &bytes, kListFileLimit)) return false;
  const QList<QByteArray> lines = bytes.split('\n');
  if (lines.isEmpty() || lines.first() != kJournalHeader) return false;
  *j = UpdateJournal();
  for (const QByteArray& line : lines.mid(1)) {
    const qsizetype eq = line.indexOf('=');
    if (eq < 0) continue;
    const QByteArray key = line.left(eq), value = line.mid(eq + 1);
    if (key == "target") j->target = Dec(value);
    else if (key == "state") j->rollingBack = value == "rollback";
    else if (key == "dir") j->madeFolders << Dec(value);
    else if (key == "old" || key == "new") {
      j->files << Dec(value);
      j->hadOld << (key == "old");
    }
  }
  // Recovery renames and removes what the journal lists: a damaged one
  // naming a path that leaves the folder (or has a NUL, which would cut
  // the name short) is not followed.
  for (const QString& rel : j->files + j->madeFolders)
    if (!giz::IsSafeEntryPath(rel.toStdString())) return false;
  return !j->target.isEmpty();
}

bool RollBackUpdate(const UpdatePaths& p, const UpdateJournal& journal) {
  // Marked first, so that a kill during the roll-back ends it at the next
  // start instead of finishing the update half-undone.
  UpdateJournal j = journal;
  if (!j.rollingBack) {
    j.rollingBack = true;
    WriteUpdateJournal(p, j);
  }
  bool ok = true;
  for (int i = j.files.size() - 1; i >= 0; --i) {
    const QString dst = p.target + "/" + j.files[i];
    const QString kept = p.rollback + "/" + j.files[i];
    if (j.hadOld.value(i)) {
      // The old copy replaces whatever stands there in one step.
      if (LExists(kept) && !Rename(kept, dst)) ok = false;
    } else if (!LExists(p.staging + "/" + j.files[i])) {
      // Added by this update (it left staging): take it away again.
      ::unlink(Native(dst).constData());
    }
  }
  for (int i = j.madeFolders.size() - 1; i >= 0; --i) ::rmdir(Native(p.target + "/" + j.madeFolders[i]).constData());
  SyncFolder(p.target);
  if (!ok) return false;
  RemoveStagingAndRollback(p);
  ::unlink(Native(p.journal).constData());
  return true;
}

bool FinishUpdate(const UpdatePaths& p, const UpdateJournal& j) {
  // The update's own folders, made again should they be gone.
  for (const QString& d : j.madeFolders) ::mkdir(Native(p.target + "/" + d).constData(), 0755);
  for (const QString& rel : j.files) {
    const QString staged = p.staging + "/" + rel;
    if (LExists(staged) && !Rename(staged, p.target + "/" + rel)) return false;
  }
  SyncFolder(p.target);
  QStringList added;
  for (int i = 0; i < j.files.size(); ++i)
    if (!j.hadOld.value(i)) added << j.files[i];
  AddToManifest(p.target, added);
  RemoveStagingAndRollback(p);
  ::unlink(Native(p.journal).constData());
  return true;
}

UpdateRecovery RecoverInterruptedUpdate(const QString& folder) {
  if (folder.isEmpty()) return UpdateRecovery::Nothing;
  const UpdatePaths p = UpdatePathsFor(folder);
  if (!LExists(p.journal) && !LExists(p.staging) && !LExists(p.rollback) && !LExists(p.lock))
    return UpdateRecovery::Nothing;
  UpdateFolderLock lock(folder);
  if (!lock.acquire()) {
    Trace("update in progress " + p.target);
    return UpdateRecovery::Nothing;
  }
  if (!LExists(p.journal)) {
    // Leftovers of an update that ended before its journal was written.
    if (LExists(p.staging) || LExists(p.rollback)) {
      Trace("update leftovers removed " + p.target);
      RemoveStagingAndRollback(p);
    }
    return UpdateRecovery::Nothing;
  }
  UpdateJournal j;
  if (!ReadUpdateJournal(p.journal, &j) || QDir::cleanPath(j.target) != p.target) {
    // A journal that is not ours tells nothing about what to restore:
    // nothing is touched.
    Trace("update journal unreadable " + p.journal);
    return UpdateRecovery::Failed;
  }
  bool complete = !j.rollingBack && IsRealFolder(p.target);
  for (const QString& rel : j.files)
    if (complete && !LExists(p.staging + "/" + rel) && !LExists(p.target + "/" + rel)) complete = false;
  if (complete) {
    const bool ok = FinishUpdate(p, j);
    Trace(QString("update finished at start ") + (ok ? "ok " : "failed ") + p.target);
    return ok ? UpdateRecovery::Finished : UpdateRecovery::Failed;
  }
  const bool ok = RollBackUpdate(p, j);
  Trace(QString("update rolled back at start ") + (ok ? "ok " : "failed ") + p.target);
  return ok ? UpdateRecovery::RolledBack : UpdateRecovery::Failed;
}

void AddToManifest(const QString& folder, const QStringList& rels) {
  const QString m = folder + "/" + kManifestName;
  if (!FileExists(m)) return;
  QByteArray bytes;
  ReadAllBytes(m, &bytes, kListFileLimit);
  QStringList lines = SplitLines(QString::fromUtf8(bytes));
  bool changed = false;
  for (const QString& r : rels)
    if (!lines.contains(r)) {
      lines << r;
      changed = true;
    }
  if (changed) WriteAllBytesAtomic(m, (lines.join('\n') + '\n').toUtf8());
}
