#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "platform/own.h"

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

// Whether a whole-file write waits for the disk. Synced: the file and its
// new name are on the disk when the write returns (settings, records,
// stamps). Unsynced: the same temporary file and rename, so the name still
// holds the old text or the new one whole, but the newest text may go with
// a power loss: for files whose loss costs nothing (the last node opened,
// the prepared lesson page, a program copied to be run once), written while
// the learner waits.
enum class DiskSync { Synced, Unsynced };

// Copies a regular file (never read through a link) as WriteAllBytesAtomic
// writes, a block at a time: memory stays small whatever the file's size.
// The copy gets mode, or (-1) the source's mode; it is never writable by
// the group or others.
bool CopyFileOverwrite(const QString& from, const QString& to, int mode = -1, DiskSync sync = DiskSync::Synced);
// Copies every file below from into to (folders created, files replaced
// and left writable by their owner).
bool CopyFolderTree(const QString& from, const QString& to);

// Size bounds for whole-file reads, by what a file holds: a larger file is
// damaged, and reading it would cost the learner memory and time.
constexpr qint64 kOneLineFileLimit = qint64(16) << 10;  // stamps, versions, the last node, a folder path
constexpr qint64 kSettingsFileLimit = qint64(1) << 20;  // key=value files, plan files, login files
constexpr qint64 kListFileLimit = qint64(64) << 20;    // pages, page templates, file lists, scratch lists

// Reads a whole regular file through one descriptor. False when the name is
// missing, a link (never followed), not a regular file (a folder, a device,
// a pipe), larger than limit bytes, or cannot be read.
bool ReadAllBytes(const QString& path, QByteArray* out, qint64 limit);
// The same through a regular file already open at fd (read from where it
// stands; fd stays open).
bool ReadAllBytesFrom(int fd, QByteArray* out, qint64 limit);
// Writes through a new temporary file in the same folder: every write and
// the sync to disk are checked, and only then is the temporary file
// renamed over path, so a full disk or a crash leaves the old file whole.
// The rename replaces the name itself: a link standing there is replaced,
// never what it points to; a folder standing there is set aside
// (MoveAside, "damaged"). ownerOnly: mode 0600 from the start, for files
// holding secrets.
bool WriteAllBytesAtomic(const QString& path, const QByteArray& bytes, bool ownerOnly = false,
                         DiskSync sync = DiskSync::Synced);

// Opens a file to use in place (a database, a lock, a scratch file) with
// flags (O_RDWR, O_WRONLY, O_RDONLY, with O_CREAT to make a missing one).
// A missing file is made new (O_EXCL) with mode; a found one is used only
// when it is a regular file of the user's own with one link. The last name
// is never followed as a link. Returns the descriptor, or -1 with why set.
int OpenOwnFile(const QString& path, int flags, int mode = 0600, QString* why = nullptr);
// True when path (never followed as a link) is the learner's own of kind,
// judged as platform/own.h judges an open file; why names the offence.
bool IsOwn(const QString& path, OwnKind kind, QString* why = nullptr);

// rename(2) that never replaces anything standing at to (false, errno
// EEXIST, when something does).
bool RenameNoReplace(const QString& from, const QString& to);
// Renames path (file, folder or link) beside itself as
// "<path>.<tag>-<yyyyMMdd-HHmmss>" (a number added when that is taken),
// never over anything. keptAs receives the new path.
bool MoveAside(const QString& path, const QString& tag, QString* keptAs = nullptr);

// Called, from whichever thread wrote, when a write failed because the disk
// (or the user's quota) is full. The program tells the learner.
using DiskFullHandler = void (*)(const QString& path);
void SetDiskFullHandler(DiskFullHandler handler);
// The same for writers that do not go through these helpers (the
// databases): a write to path failed for want of space.
void NoteDiskFull(const QString& path);
// How many writes have failed for want of space so far, on any thread.
quint64 DiskFullCount();

// Splits text into lines on LF, dropping a CR before each LF and a lone
// trailing CR. A final line end does not make an extra empty line.
QStringList SplitLines(const QString& text);
// Joins lines, each ended by CR LF.
QString JoinLinesCrLf(const QStringList& lines);

// Text files in the Big5 code page (the program's "ANSI" code page), read
// as ReadAllBytes reads.
bool ReadTextLines(const QString& path, QStringList* lines, qint64 limit);
bool WriteTextLines(const QString& path, const QStringList& lines, bool ownerOnly = false,
                    DiskSync sync = DiskSync::Synced);
// The same text written in place (OpenOwnFile): no temporary file, no sync
// to disk. For scratch files the program rebuilds whenever it needs them;
// anything else standing at the name (a folder, a link, a pipe) is set
// aside (MoveAside, "damaged") and the file made new.
bool WriteScratchTextLines(const QString& path, const QStringList& lines);
// First line of a text file, or an empty string when it cannot be read.
QString ReadFirstLine(const QString& path, qint64 limit = kOneLineFileLimit);

// Folder of the running executable, unless overridden (tests run the
// program's folder logic against build/bin).
QString ProgramFolder();
void SetProgramFolder(const QString& folder);  // empty restores the default
