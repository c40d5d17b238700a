#pragma once
// What an interrupted course download or install leaves in the work root.
#include <QString>
#include <QStringList>

// Removes from root, the work root: "<code>.giz.part" (a download cut
// off), "<code>.giz" (a package downloaded but not installed),
// "classdata<n>.giz" (the extractor's copy) and the staging folders
// "classdata<n>/". Only plain files and folders of these names are
// touched, never links. Returns the names removed. Run at start-up, when
// no other copy of the program works in root.
QStringList CleanInstallLeftovers(const QString& root);
