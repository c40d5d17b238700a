#pragma once
// What an interrupted course download or install, or an update road,
// leaves in the work root.
#include <QString>
#include <QStringList>

// Removes from root, the work root: "<code>.giz.part" (a download cut
// off), "<code>.giz" (a package downloaded but not installed),
// "classdata<n>.giz" (the extractor's copy) and the staging folders
// "classdata<n>/". Only plain files and folders of these names are
// touched, never links. Returns the names removed. Run at start-up, when
// no other copy of the program works in root.
QStringList CleanInstallLeftovers(const QString& root);

// The updater downloads into a folder of its own, made new for each road
// with mkdtemp from this template: "<tmpPath>/<code>-download.XXXXXX".
QString UpdateDownloadFolderTemplate(const QString& tmpPath, const QString& code);

// Removes what earlier update roads of product code (three letters) left
// in tmpPath: their download folders, and the names older updaters
// downloaded to directly (<code>main.exe, <code>_setup.exe, the engine's
// synteq.exe, and their ".part" files). Only the user's own entries are
// touched; a link is removed as a link, never followed. The caller holds
// the update lock of the program folder, so no updater is at work.
QStringList RemoveUpdateDownloads(const QString& tmpPath, const QString& code);

// The same at the program's start: while an updater holds the update lock
// of programFolder (it is downloading into one of those folders), nothing
// is touched and the answer is false. A lock that is not the learner's own
// is left as it is and holds nothing back: no updater works past it.
bool RemoveUpdateDownloadsUnlessUpdating(const QString& tmpPath, const QString& code, const QString& programFolder,
                                         QStringList* removed = nullptr);
