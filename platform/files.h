#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

// Paths inside the program are native ("/"-separated). Text files are
// written with CR LF line ends and read tolerating CR LF, LF and a lone
// trailing CR, so no "\r" ever stays in a line.

bool FileExists(const QString& path);
bool FolderExists(const QString& path);
// Creates the folder and its parents. mode applies to folders it creates.
bool MakeFolder(const QString& path, int mode = 0755);
// Deletes a folder and everything in it, read-only files included. No link
// is followed: a link at path, or anywhere below it, is removed as a link
// and its target is left alone. Returns true when nothing is left at path.
bool DeleteFolderForce(const QString& path);
bool DeleteFile(const QString& path);
// Renames path (file, folder or link) beside itself as
// "<path>.<tag>-<yyyyMMdd-HHmmss>" (a number added when that is taken),
// never over anything. keptAs receives the new path.
bool MoveAside(const QString& path, const QString& tag, QString* keptAs = nullptr);
bool CopyFileOverwrite(const QString& from, const QString& to);
// Copies every file below from into to (folders created, files replaced
// and left writable by their owner).
bool CopyFolderTree(const QString& from, const QString& to);

// Whole-file byte access.
bool ReadAllBytes(const QString& path, QByteArray* out);
// Writes through a temporary file in the same folder and a rename, so a
// crash never leaves half a file behind. ownerOnly: the file (and its
// temporary file from the start) has mode 0600, for files holding secrets.
bool WriteAllBytesAtomic(const QString& path, const QByteArray& bytes, bool ownerOnly = false);

// Splits text into lines on LF, dropping a CR before each LF and a lone
// trailing CR. A final line end does not make an extra empty line.
QStringList SplitLines(const QString& text);
// Joins lines, each ended by CR LF.
QString JoinLinesCrLf(const QStringList& lines);

// Text files in the Big5 code page (the program's "ANSI" code page).
bool ReadTextLines(const QString& path, QStringList* lines);
bool WriteTextLines(const QString& path, const QStringList& lines, bool ownerOnly = false);
// The same text written in place: no temporary file, no sync to disk. For
// scratch files the program rebuilds whenever it needs them.
bool WriteScratchTextLines(const QString& path, const QStringList& lines);
// First line of a text file, or an empty string when it cannot be read.
QString ReadFirstLine(const QString& path);

// Folder of the running executable, unless overridden (tests run the
// program's folder logic against build/bin).
QString ProgramFolder();
void SetProgramFolder(const QString& folder);  // empty restores the default
