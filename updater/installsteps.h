#pragma once
// The two steps that need the operating system: putting an update package
// into the program folder, and removing an installed product. Both work
// only inside the folder they are given.
#include "foundation/updatejournal.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The install folder: without <tmpPath>/orvanta/setup.txt, ownFolder.
// Otherwise the folder its first line names, when that is an existing
// folder that holds the product's program (any folder for a product
// without one) or the learner's journal of an interrupted update; else an
// empty string: the updater never guesses another folder. A hand-off file
// (or orvanta folder) that is not the learner's own, or that others may
// write, is not read: empty, with refused naming it.
QString ResolveInstallFolder(const QString& tmpPath, const QString& ownFolder, const QString& productCode3,
                             UpdateRefusal* refused = nullptr);

// The command line to restart the program with: the edition it was
// started with, from the line "edition=<code>" that the program writes
// after the folder line of setup.txt. {"LXC"} for the organisation
// edition; empty for the standard edition, for an unknown code and for a
// hand-off file of one line (as older programs write it), and for one that
// is not the learner's own.
QStringList RestartArguments(const QString& tmpPath);

// The program file a package must hold for the product (empty: none).
QString RequiredProgram(const QString& productCode3);

// Program files of a product in its folder, first choice first.
QStringList ProductPrograms(const QString& productCode3);

// The programs to start after an update: one case-sensitive test per
// product word on the folder's path; each match adds its program.
QStringList RestartPrograms(const QString& folder);

// True when the package open at packageFd is a well-formed package of our
// format with at least one entry and every entry a safe relative path.
bool CheckPackage(int packageFd, QString* error);
// The same for a file opened by its path (never through a link).
bool CheckPackage(const QString& packagePath, QString* error);

struct InstallHooks {
  // Called before each file is moved into place; false fails the move
  // (tests use it to break an install part-way).
  std::function<bool(const QString& relPath)> beforeMove;
  // Called after each step of the move: "journal" once it is written,
  // then each file's path after its rename (tests stop there as a kill).
  std::function<void(const QString& step)> afterStep;
  // A regular file of this name must be in the package.
  QString requiredProgram;
  // When set, the required program's version stamp must be newer
  // (CompareVersions), so the restarted program is never offered the
  // same update again.
  QString olderVersion;
  // Keep the journal and the old copies after the move, until the caller
  // has started the new program (CommitInstall) or gives up
  // (RollBackInstall). Otherwise the install is committed at once.
  bool keepUntilConfirmed = false;
};

// Extracts the package open at packageFd (read through it alone) into a
// staging folder beside targetFolder, checks it, keeps a hard link (or
// copy) of every file it replaces, writes the journal, then renames each
// new file over its old one. A failure at any point puts every old file
// back and removes the new ones. New paths are added to the folder's
// manifest when it has one. *noSpace (when given) tells whether it failed
// for want of space.
bool InstallPackage(int packageFd, const QString& targetFolder, QString* error, const InstallHooks& hooks = {},
                    bool* noSpace = nullptr);
// The same for a package file opened by its path (never through a link).
bool InstallPackage(const QString& packagePath, const QString& targetFolder, QString* error,
                    const InstallHooks& hooks = {}, bool* noSpace = nullptr);
// Ends an install kept until confirmed: the new files stay.
bool CommitInstall(const QString& targetFolder);
// Undoes an install kept until confirmed: the old files come back.
bool RollBackInstall(const QString& targetFolder);

// True when a file can be made in folder and in the folder above it
// (where the update keeps its staging, rollback and journal).
bool CanWriteInstallFolder(const QString& folder);

// The paths the manifest text lists (its first line "product=<code>",
// then one path a line, relative to folder). nullopt with *error when it
// names another product or a path that leaves the folder.
std::optional<QStringList> ReadManifest(const QByteArray& bytes, const QString& folder, const QString& productCode,
                                        QString* error);

// Makes the manifest of folder again from the product's own files found
// there (only when the folder holds the program); a damaged one is set
// aside first. The paths it lists, or nullopt with *error.
std::optional<QStringList> RebuildManifest(const QString& folder, const QString& productCode, QString* error);

// Removes exactly the files the manifest lists, then the folders left
// empty, then the manifest. A manifest that is missing or names no product
// (empty, garbage) is made again first (RebuildManifest). Refuses
// (removing nothing) when its product differs from productCode,
// productCode is empty, or a listed path would leave the folder.
bool RemoveInstalledProduct(const QString& folder, const QString& productCode, QStringList* removed,
                            QString* error);

// Ids of the processes (other than this one) whose program file lies in
// folder.
QList<long long> ProcessesRunningFrom(const QString& folder);
// Pumps events until no such process is left; false after timeoutMs.
bool WaitForFolderProgramsToEnd(const QString& folder, int timeoutMs);
