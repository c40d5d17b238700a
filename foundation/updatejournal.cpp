#include "foundation/updatejournal.h"

#include "platform/files.h"
#include "platform/gizformat.h"
#include "platform/trace.h"
#include "platform/uniquefd.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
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

bool ExistsAt(int dirFd, const QByteArray& name) {
  struct stat st {};
  return dirFd >= 0 && ::fstatat(dirFd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

QString Said(const char* offence) { return QString::fromLocal8Bit(offence); }

// Paths go into the journal percent-encoded, so no name can break a line.
QByteArray Enc(const QString& s) { return s.toUtf8().toPercentEncoding("/"); }
QString Dec(const QByteArray& s) { return QString::fromUtf8(QByteArray::fromPercentEncoding(s)); }

void RemoveStagingAndRollback(const UpdatePaths& p) {
  DeleteFolderForce(p.staging);
  DeleteFolderForce(p.rollback);
}

// The folder that holds the program folder, opened once and judged; the
// update's files are looked up below that descriptor, and the program,
// staging and rollback folders are moved between through their own, so a
// name swapped after the judgement is never the one used.
struct Site {
  UpdatePaths paths;
  UniqueFd parent;
  QByteArray target, staging, rollback, journal, lock;  // names in parent
  UniqueFd targetFd, stagingFd, rollbackFd;             // OpenFolders; -1: missing
  UpdateRefusal refusal;
};

QByteArray NameOf(const QString& path) { return Native(QFileInfo(path).fileName()); }

// The work root's rule for a shared folder: the learner's own or the
// administrator's, and closed to the group and others, sticky or not.
bool OpenSite(const QString& folder, Site* s) {
  s->paths = UpdatePathsFor(folder);
  const UpdatePaths& p = s->paths;
  s->target = NameOf(p.target);
  s->staging = NameOf(p.staging);
  s->rollback = NameOf(p.rollback);
  s->journal = NameOf(p.journal);
  s->lock = NameOf(p.lock);
  const QString holder = QFileInfo(p.target).absolutePath();
  // O_PATH: a folder the learner may pass through without listing it
  // still holds the update's files.
  s->parent = UniqueFd(::open(Native(holder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat st {};
  const char* offence = nullptr;
  if (s->parent.fd < 0 || ::fstat(s->parent.fd, &st) != 0)
    offence = std::strerror(errno);
  else if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    offence = "others may write it";
  else if (st.st_uid != 0)
    offence = OwnOffence(st, OwnKind::Folder);
  if (!offence) return true;
  s->refusal = {holder, Said(offence)};
  return false;
}

// True when the file at rel below dirFd is the one st describes.
bool SameFileAt(int dirFd, const QByteArray& rel, const struct stat& st) {
  struct stat there {};
  return dirFd >= 0 && ::fstatat(dirFd, rel.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
         there.st_dev == st.st_dev && there.st_ino == st.st_ino;
}

// Everything below the folder open at dirFd (shown as shown): each folder
// the learner's own and closed, each file a regular file of the learner's
// that others may not write, no link (it would be moved into the program
// folder). A file's other names do not matter inside the learner's closed
// folder: a kept old file has its name in place until it is replaced, and
// the learner may keep a hard-linked copy of the program anywhere.
bool JudgeTree(int dirFd, const QString& shown, UpdateRefusal* r) {
  const int listFd = ::dup(dirFd);
  DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (!d) {
    if (listFd >= 0) ::close(listFd);
    *r = {shown, QStringLiteral("cannot be read")};
    return false;
  }
  // The copy shares its position with dirFd: from the start, every time.
  ::rewinddir(d);
  bool ok = true;
  while (dirent* e = ::readdir(d)) {
    const QByteArray name = e->d_name;
    if (name == "." || name == "..") continue;
    const QString path = shown + "/" + QFile::decodeName(name);
    struct stat st {};
    if (::fstatat(::dirfd(d), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    const char* offence = nullptr;
    if (S_ISDIR(st.st_mode)) {
      const UniqueFd child(OpenOwnAt(::dirfd(d), name.constData(), OwnKind::Folder, O_RDONLY, &offence));
      if (child.fd >= 0 && !JudgeTree(child.fd, path, r)) {
        ok = false;
        break;
      }
    } else {
      offence = S_ISLNK(st.st_mode)   ? "is a link"
                : !S_ISREG(st.st_mode) ? "is not a regular file"
                                       : OwnEntryOffence(st);
    }
    if (offence) {
      *r = {path, Said(offence)};
      ok = false;
      break;
    }
  }
  ::closedir(d);
  return ok;
}

// Opens the program folder and the staging and rollback folders below the
// site (either of these two may be missing), judging each with everything
// in it.
bool OpenFolders(Site* s) {
  s->targetFd =
      UniqueFd(::openat(s->parent.fd, s->target.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  const struct {
    const QByteArray& name;
    const QString& shown;
    UniqueFd* fd;
  } folders[] = {{s->staging, s->paths.staging, &s->stagingFd}, {s->rollback, s->paths.rollback, &s->rollbackFd}};
  for (const auto& f : folders) {
    const char* offence = nullptr;
    const int fd = OpenOwnAt(s->parent.fd, f.name.constData(), OwnKind::Folder, O_RDONLY, &offence);
    const int err = errno;
    *f.fd = UniqueFd(fd);
    if (fd < 0 && err == ENOENT) continue;
    if (fd < 0) {
      s->refusal = {f.shown, Said(offence)};
      return false;
    }
    if (!JudgeTree(f.fd->fd, f.shown, &s->refusal)) return false;
  }
  return true;
}

// What an earlier run left at the staging and rollback names without a
// journal goes, when it is wholly the learner's own: a name of his that
// is not a folder (a link is removed as a link), or a folder of his with
// nothing of anyone else's in it. Anything else stays and refuses.
bool RemoveLeftovers(Site* s) {
  bool found = false;
  for (const auto& [name, shown] :
       {std::pair{s->staging, s->paths.staging}, std::pair{s->rollback, s->paths.rollback}}) {
    struct stat st {};
    if (::fstatat(s->parent.fd, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    found = true;
    if (!S_ISDIR(st.st_mode)) {
      if (st.st_uid == ::geteuid()) continue;
      s->refusal = {shown, QStringLiteral("belongs to another user")};
      return false;
    }
    const char* offence = nullptr;
    const UniqueFd fd(OpenOwnAt(s->parent.fd, name.constData(), OwnKind::Folder, O_RDONLY, &offence));
    if (fd.fd < 0) {
      s->refusal = {shown, Said(offence)};
      return false;
    }
    if (!JudgeTree(fd.fd, shown, &s->refusal)) return false;
  }
  if (found) {
    Trace("update leftovers removed " + s->paths.target);
    RemoveStagingAndRollback(s->paths);
  }
  return true;
}

bool ReadJournalFrom(int fd, UpdateJournal* j) {
  QByteArray bytes;
  if (!ReadAllBytesFrom(fd, &bytes, kListFileLimit)) return false;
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

bool RollBackAt(const Site& s, const UpdateJournal& journal) {
  // Marked first, so that a kill during the roll-back ends it at the next
  // start instead of finishing the update half-undone.
  UpdateJournal j = journal;
  if (!j.rollingBack) {
    j.rollingBack = true;
    WriteUpdateJournal(s.paths, j);
  }
  const int target = s.targetFd.fd;
  bool ok = true;
  for (int i = j.files.size() - 1; i >= 0; --i) {
    const QByteArray rel = Native(j.files[i]);
    if (j.hadOld.value(i)) {
      // The old copy replaces whatever stands there in one step.
      if (ExistsAt(s.rollbackFd.fd, rel) &&
          ::renameat(s.rollbackFd.fd, rel.constData(), target, rel.constData()) != 0)
        ok = false;
    } else if (!ExistsAt(s.stagingFd.fd, rel)) {
      // Added by this update (it left staging): take it away again.
      ::unlinkat(target, rel.constData(), 0);
    }
  }
  for (int i = j.madeFolders.size() - 1; i >= 0; --i)
    ::unlinkat(target, Native(j.madeFolders[i]).constData(), AT_REMOVEDIR);
  if (target >= 0) ::fsync(target);
  if (!ok) return false;
  RemoveStagingAndRollback(s.paths);
  ::unlinkat(s.parent.fd, s.journal.constData(), 0);
  return true;
}

bool FinishAt(const Site& s, const UpdateJournal& j) {
  const int target = s.targetFd.fd;
  // The update's own folders, made again should they be gone.
  for (const QString& d : j.madeFolders) ::mkdirat(target, Native(d).constData(), 0755);
  for (const QString& r : j.files) {
    const QByteArray rel = Native(r);
    if (ExistsAt(s.stagingFd.fd, rel) && ::renameat(s.stagingFd.fd, rel.constData(), target, rel.constData()) != 0)
      return false;
  }
  if (target >= 0) ::fsync(target);
  QStringList added;
  for (int i = 0; i < j.files.size(); ++i)
    if (!j.hadOld.value(i)) added << j.files[i];
  AddToManifest(s.paths.target, added);
  RemoveStagingAndRollback(s.paths);
  ::unlinkat(s.parent.fd, s.journal.constData(), 0);
  return true;
}

void TraceRefusal(const UpdateRefusal& r) { Trace("update files refused " + r.path + ": " + r.offence); }

QString& RefusedAtStart() {
  static QString path;
  return path;
}

}  // namespace

UpdatePaths UpdatePathsFor(const QString& folder) {
  QString f = QDir::cleanPath(folder);
  while (f.size() > 1 && f.endsWith('/')) f.chop(1);
  const QFileInfo fi(f);
  const QString base = fi.absolutePath() + "/." + fi.fileName();
  return {f, base + ".staging", base + ".rollback", base + ".journal", base + ".lock"};
}

UpdateFolderLock::UpdateFolderLock(const QString& folder) : folder_(folder), path_(UpdatePathsFor(folder).lock) {}
UpdateFolderLock::~UpdateFolderLock() { release(); }

bool UpdateFolderLock::acquire() {
  if (fd_ >= 0) return true;
  refusal_ = {};
  Site s;
  if (!OpenSite(folder_, &s)) {
    refusal_ = s.refusal;
    return false;
  }
  const char* name = s.lock.constData();
  for (int tries = 0; tries < 10; ++tries) {
    const char* offence = nullptr;
    int fd = OpenOwnAt(s.parent.fd, name, OwnKind::File, O_RDWR, &offence);
    if (fd < 0 && errno == ENOENT) {
      fd = ::openat(s.parent.fd, name, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd < 0 && errno == EEXIST) continue;  // made meanwhile: judged as a found one
      if (fd < 0) return true;
    } else if (fd < 0) {
      // A pipe, a folder, a link or another user's file: never locked
      // through, never taken away.
      refusal_ = {path_, Said(offence)};
      return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return false;
    }
    // A holder that released meanwhile removed the file this one locks:
    // only a lock on the file at the name counts.
    struct stat held {};
    if (::fstat(fd, &held) == 0 && SameFileAt(s.parent.fd, s.lock, held)) {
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

bool MakeUpdateFolders(const QString& folder, UpdateRefusal* refusal) {
  Site s;
  if (!OpenSite(folder, &s) || !RemoveLeftovers(&s)) {
    TraceRefusal(s.refusal);
    if (refusal) *refusal = s.refusal;
    return false;
  }
  // Made here and now, or the install does not go on: never a folder
  // found under the name.
  if (::mkdirat(s.parent.fd, s.staging.constData(), 0700) == 0) {
    if (::mkdirat(s.parent.fd, s.rollback.constData(), 0700) == 0) return true;
    s.refusal = {s.paths.rollback, Said(std::strerror(errno)), errno};
    ::unlinkat(s.parent.fd, s.staging.constData(), AT_REMOVEDIR);
  } else {
    s.refusal = {s.paths.staging, Said(std::strerror(errno)), errno};
  }
  TraceRefusal(s.refusal);
  if (refusal) *refusal = s.refusal;
  return false;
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
  const UniqueFd fd(OpenOwnAt(AT_FDCWD, Native(journalPath).constData(), OwnKind::ClosedFile, O_RDONLY));
  return fd.fd >= 0 && ReadJournalFrom(fd.fd, j);
}

bool RollBackUpdate(const UpdatePaths& p, const UpdateJournal& journal) {
  Site s;
  if (!OpenSite(p.target, &s) || !OpenFolders(&s)) {
    TraceRefusal(s.refusal);
    return false;
  }
  return RollBackAt(s, journal);
}

bool FinishUpdate(const UpdatePaths& p, const UpdateJournal& j) {
  Site s;
  if (!OpenSite(p.target, &s) || !OpenFolders(&s)) {
    TraceRefusal(s.refusal);
    return false;
  }
  return FinishAt(s, j);
}

UpdateRecovery RecoverInterruptedUpdate(const QString& folder, UpdateRefusal* refusal) {
  if (folder.isEmpty()) return UpdateRecovery::Nothing;
  const UpdatePaths p = UpdatePathsFor(folder);
  if (!LExists(p.journal) && !LExists(p.staging) && !LExists(p.rollback) && !LExists(p.lock))
    return UpdateRecovery::Nothing;
  // Whatever is not the learner's own stays as it is: nothing is read
  // from it, moved or removed.
  const auto refuse = [refusal](const UpdateRefusal& r) {
    TraceRefusal(r);
    if (refusal) *refusal = r;
    return UpdateRecovery::Refused;
  };
  Site s;
  if (!OpenSite(folder, &s)) return refuse(s.refusal);
  UpdateFolderLock lock(folder);
  if (!lock.acquire()) {
    if (lock.refused()) return refuse(lock.refusal());
    Trace("update in progress " + p.target);
    return UpdateRecovery::Nothing;
  }
  if (!ExistsAt(s.parent.fd, s.journal)) {
    // Leftovers of an update that ended before its journal was written.
    return RemoveLeftovers(&s) ? UpdateRecovery::Nothing : refuse(s.refusal);
  }
  const char* offence = nullptr;
  const UniqueFd journalFd(OpenOwnAt(s.parent.fd, s.journal.constData(), OwnKind::ClosedFile, O_RDONLY, &offence));
  if (journalFd.fd < 0) return refuse({p.journal, Said(offence)});
  UpdateJournal j;
  if (!ReadJournalFrom(journalFd.fd, &j) || QDir::cleanPath(j.target) != p.target) {
    // A journal that is not ours tells nothing about what to restore:
    // nothing is touched.
    Trace("update journal unreadable " + p.journal);
    return UpdateRecovery::Failed;
  }
  if (!OpenFolders(&s)) return refuse(s.refusal);
  bool complete = !j.rollingBack && s.targetFd.fd >= 0;
  for (const QString& rel : j.files)
    if (complete && !ExistsAt(s.stagingFd.fd, Native(rel)) && !ExistsAt(s.targetFd.fd, Native(rel))) complete = false;
  if (complete) {
    const bool ok = FinishAt(s, j);
    Trace(QString("update finished at start ") + (ok ? "ok " : "failed ") + p.target);
    return ok ? UpdateRecovery::Finished : UpdateRecovery::Failed;
  }
  const bool ok = RollBackAt(s, j);
  Trace(QString("update rolled back at start ") + (ok ? "ok " : "failed ") + p.target);
  return ok ? UpdateRecovery::RolledBack : UpdateRecovery::Failed;
}

QString UpdateFilesRefused() { return RefusedAtStart(); }
void SetUpdateFilesRefused(const QString& path) { RefusedAtStart() = path; }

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
