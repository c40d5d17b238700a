#pragma once
// The journal of an update in progress, and its recovery at the next start
// of either program (the main program or the updater).
//
// An update puts its files beside the program folder <parent>/<name>:
//   .<name>.staging   the new files, unpacked and checked
//   .<name>.rollback  a hard link (or copy) of every file to be replaced
//   .<name>.journal   the list of moves, written before the first one
// Each new file then replaces its old one with a single rename, so the
// program file is always there, old or new. The journal stays until the
// new program has started (or the update was rolled back).
#include <QList>
#include <QString>
#include <QStringList>

// The file in the program folder that lists what its install put there:
// "product=<installer product code>", then one relative path per line.
inline constexpr const char* kManifestName = "uninstall.lst";

struct UpdatePaths {
  QString target;    // the program folder, cleaned, no trailing "/"
  QString staging;
  QString rollback;
  QString journal;
  QString lock;
};
UpdatePaths UpdatePathsFor(const QString& folder);

// The update's files are used only when they are the learner's own, and
// only when the folder that holds the program folder belongs to the
// learner (or the administrator) and neither the group nor others may
// write it: another user could have made any of these names there first.
// A refusal names what stopped the update or its recovery, and why.
struct UpdateRefusal {
  QString path;
  QString offence;  // a few words: "belongs to another user", "others may write it"
  int error = 0;    // the system's error number when a call failed (ENOSPC...), else 0
};

// Held by the updater while it changes a folder (until the restarted
// program is confirmed), so that a program started meanwhile leaves the
// journal to it. An advisory lock on ".<name>.lock" beside the folder: the
// kernel drops it when its holder dies. The file goes when released.
class UpdateFolderLock {
 public:
  explicit UpdateFolderLock(const QString& folder);
  ~UpdateFolderLock();
  UpdateFolderLock(const UpdateFolderLock&) = delete;
  UpdateFolderLock& operator=(const UpdateFolderLock&) = delete;
  // False when another process holds it, or when the lock file (or the
  // folder that holds it) is not the learner's own: then refused() is
  // true, refusal() names it and nothing was made or changed. A lock file
  // that cannot be made (a folder nobody can update) counts as free.
  bool acquire();
  void release();
  bool refused() const { return !refusal_.path.isEmpty(); }
  const UpdateRefusal& refusal() const { return refusal_; }

 private:
  QString folder_;
  QString path_;
  int fd_ = -1;
  UpdateRefusal refusal_;
};

// Makes the staging and rollback folders of an install afresh beside
// folder (mode 0700). What an earlier run of the learner's left there
// without a journal goes first; anything else there is left untouched and
// the install refused (false, refusal names it).
bool MakeUpdateFolders(const QString& folder, UpdateRefusal* refusal);

struct UpdateJournal {
  QString target;
  QStringList files;         // relative paths, in the order they move
  QList<bool> hadOld;        // per file: an old file was kept in rollback
  QStringList madeFolders;   // folders the update made in the target, outermost first
  bool rollingBack = false;  // a roll-back had begun
};
bool WriteUpdateJournal(const UpdatePaths& paths, const UpdateJournal& journal);
// Reads a journal that is the learner's own (a regular file with one link
// that neither the group nor others may write).
bool ReadUpdateJournal(const QString& journalPath, UpdateJournal* journal);

// Puts every kept old file back, removes the new files the update added
// and the folders it made, then the staging and rollback folders and the
// journal. False, touching nothing, when they are not the learner's own.
bool RollBackUpdate(const UpdatePaths& paths, const UpdateJournal& journal);
// Moves the files still in staging into place, adds the new files to the
// folder's manifest, then removes staging, rollback and the journal.
// False, touching nothing, when they are not the learner's own.
bool FinishUpdate(const UpdatePaths& paths, const UpdateJournal& journal);

enum class UpdateRecovery { Nothing, Finished, RolledBack, Failed, Refused };
// At start-up: an update interrupted in folder (a journal beside it) is
// finished when every file is still either staged or in place, else rolled
// back. While the updater holds the folder's lock nothing is touched.
// Staging and rollback folders left without a journal are removed (a link
// there is removed as a link). Refused, touching nothing: the folder that
// holds folder, the journal, the staging or rollback folder (or anything
// in them) or the lock is not the learner's own; refusal names it.
UpdateRecovery RecoverInterruptedUpdate(const QString& folder, UpdateRefusal* refusal = nullptr);

// What the program's start refused beside its folder (message 1140 names
// it); empty when nothing was.
inline const QString kUpdateFilesRefused = QStringLiteral("1140");
QString UpdateFilesRefused();
void SetUpdateFilesRefused(const QString& path);

// Adds paths to the folder's manifest when it has one.
void AddToManifest(const QString& folder, const QStringList& rels);

// Syncs a folder's entries to disk, so a rename survives a power loss.
void SyncFolder(const QString& folder);
