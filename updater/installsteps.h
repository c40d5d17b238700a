#pragma once
// The two steps that need the operating system: putting an update package
// into the program folder, and removing an installed product. Both work
// only inside the folder they are given.
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The file in the program folder that lists what its install put there:
// "product=<installer product code>", then one relative path per line.
inline constexpr const char* kManifestName = "uninstall.lst";

// The install folder: the first line of <tmpPath>/orvanta/setup.txt when it
// names an existing folder that holds the product's program (any folder
// for a product without one), else ownFolder.
QString ResolveInstallFolder(const QString& tmpPath, const QString& ownFolder, const QString& productCode3);

// Program files of a product in its folder, first choice first.
QStringList ProductPrograms(const QString& productCode3);

// The programs to start after an update: one case-sensitive test per
// product word on the folder's path; each match adds its program.
QStringList RestartPrograms(const QString& folder);

// True when the file is a well-formed package of our format with at least
// one entry and every entry a safe relative path.
bool CheckPackage(const QString& packagePath, QString* error);

struct InstallHooks {
  // Called before each file is moved into place; false fails the move
  // (tests use it to break an install part-way).
  std::function<bool(const QString& relPath)> beforeMove;
};

// Extracts the package into a staging folder beside targetFolder, then
// renames its files into place one by one, keeping the old ones aside.
// A failure at any point puts every old file back and removes the new
// ones. New paths are added to the folder's manifest when it has one.
bool InstallPackage(const QString& packagePath, const QString& targetFolder, QString* error,
                    const InstallHooks& hooks = {});

// The paths the manifest text lists (its first line "product=<code>",
// then one path a line, relative to folder). nullopt with *error when it
// names another product or a path that leaves the folder.
std::optional<QStringList> ReadManifest(const QByteArray& bytes, const QString& folder, const QString& productCode,
                                        QString* error);

// Removes exactly the files the manifest lists, then the folders left
// empty, then the manifest. Refuses (removing nothing) when there is no
// manifest, its product differs from productCode, productCode is empty, or
// a listed path would leave the folder.
bool RemoveInstalledProduct(const QString& folder, const QString& productCode, QStringList* removed,
                            QString* error);

// Ids of the processes (other than this one) whose program file lies in
// folder.
QList<long long> ProcessesRunningFrom(const QString& folder);
// Pumps events until no such process is left; false after timeoutMs.
bool WaitForFolderProgramsToEnd(const QString& folder, int timeoutMs);
