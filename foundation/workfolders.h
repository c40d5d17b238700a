#pragma once
#include "foundation/ownfolders.h"

#include <QString>

// The work folders under the work root and their preparation at start-up.

inline const QString kWorkStamp = QStringLiteral("20130503-0830");
// What the stamp file verify.set says: its first line is kWorkStamp
// (Current), it is missing or names another stamp (Other), or it is there
// but cannot be read (Unreadable: nothing is changed on such a guess).
enum class WorkStampState { Current, Other, Unreadable };
WorkStampState ReadWorkStamp(const QString& path);
// How long start-up waits for one package extractor.
constexpr int kExtractorTimeoutMs = 120000;

// The work root: WorkRootPath and ResolveWorkRoot (foundation/ownfolders.h,
// where the updater finds them too).
// Tells the learner that the work folders cannot be used, and why.
void RefuseWorkFolders(const QString& why);
// The lock file of the one copy of the program that works in a root:
// copies with other roots (other TMP values) run side by side.
QString InstanceLockPath(const QString& workRoot);

// False when a work folder is refused (not the user's own, or others may
// write it): the learner has been told, and the program must end.
bool InitGlobals();
// A write that failed for want of space is told (message 1101) when the
// screen is free, once a minute at most. A step the learner waits for
// whose own write failed so says it at once instead: a notice of the same
// fault still waiting is dropped.
void TellDiskFull();
// The work root and the folders the program keeps in it (Lexorin, synteq,
// orvanta): missing ones are made; the engine and updater folders are
// made anew when they fail the ownership check, the work folder is
// refused. why names the offence.
bool CheckWorkFolders(QString* why);
// Prepares the work folder and the engine. A work folder without the
// current stamp is set aside beside itself (never deleted) and a fresh one
// takes its place; the learner is told where the old one is.
void InstallEngine();
// Where this run set the old work folder aside (empty when it did not);
// message 1102 names it.
QString WorkFolderSetAside();
void SetWorkFolderSetAside(const QString& path);
void PrepareUpdater();
// Returns false when the program must end (database driver missing).
bool CheckAccessDriver();
void KillSynteq2();
// Deletes a folder strictly inside the work root. Refuses the root, the
// work folder itself and anything outside the root; a trailing "/" is
// dropped first. Returns true when something was deleted.
bool DeleteFolderEx(const QString& folder);
// Copies package to gsTmpPath/<name>.exe (a new file of the user's own), runs it with "-d<target>/" and
// waits (pumping events) for its exit, at most timeoutMs. True only for a
// clean exit 0.
bool RunPackageAndWait(const QString& package, const QString& name, const QString& target,
                       int timeoutMs = kExtractorTimeoutMs);

// The work folder gsTmpPath/gsAppFolder.
QString WorkFolder();
