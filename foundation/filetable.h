#pragma once
// Every file and folder that the program and the updater read or write:
// where it lives, who writes it, how large a whole read of it may be, and
// what damage to it gives. Readers take their size bound from here, and
// the end-to-end file walk goes through every row and requires every file
// it meets to have one, so a file added later gets its row.
#include <QString>
#include <QtGlobal>
#include <span>

enum class FilePlace {
  WorkRoot,        // the folder the program works in: $TMP, its private folder, or the data folder
  SharedRoot,      // $TMP itself when others may write it (the private folder lies in it)
  WorkFolder,      // <work root>/Lexorin
  PageSet,         // <work folder>/basic
  CourseFolder,    // <work folder>/<code>
  EngineFolder,    // <work root>/synteq
  UpdaterFolder,   // <work root>/orvanta
  DownloadFolder,  // <work root>/<softcode>-download.XXXXXX, one per update road
  ProgramFolder,   // where the program is installed
  BesideProgram,   // the folder that holds the program folder
};

enum class FileWriter {
  Program,
  Updater,
  Install,        // the program's install, or an update of it
  CoursePackage,  // a course package, unpacked by the course install
  EnginePackage,  // synteq.giz, unpacked at start
  PageSetPackage, // basic.giz, unpacked at start
};

// What a damaged one (unreadable, not the kind it should be, or not what
// its writer writes) gives.
enum class FileDamage {
  SetAside,  // renamed "<name>.damaged-<time>" (the work folder: ".old-<time>"), never deleted; made again
  Rebuilt,   // made again without a word: nothing of the learner's is in it
  Refused,   // not used and left as it is; the message says what to do
  Scratch,   // written over, or removed, or (what is no file of the learner's) set aside: made whenever needed
};

// When the file is there in a normal run.
enum class FileMade {
  EveryStart,  // a start makes or checks it (the first start at least)
  OnUse,       // a course load, a unit open, a check or a sync makes it
  Installed,   // the program's install or a course package put it there
  WhileBusy,   // only while its road runs (an update, a commit): gone when it ends
  Elsewhere,   // only on roads that are not every day's (a download, damage, the other edition, sound)
};

enum class FileId {
  InstanceLock,
  UploadQueue,
  UploadQueueJournal,
  DamagedInWorkRoot,
  WorkFolder,
  WorkFolderAside,
  PrivateRoot,
  EngineFolder,
  UpdaterFolder,
  BasicExtractor,
  EngineExtractor,
  CourseDownload,
  CourseDownloadPart,
  CourseInstallCopy,
  CourseInstallFolder,
  UpdateDownloadFolder,
  UpdateDownload,
  OldUpdateDownload,
  SoundCopy,
  WorkStamp,
  Settings,
  DamagedInWorkFolder,
  PlanFile,
  SentenceList,
  LoginFile,
  PageSetFolder,
  LessonPageCopy,
  ProgressPage,
  PageSetFile,
  CourseFolder,
  CourseDatabase,
  CourseDatabaseJournal,
  UserDatabase,
  UserDatabaseJournal,
  DamagedInCourseFolder,
  CourseVersion,
  LastNode,
  CourseContent,
  EngineSettings,
  EngineChecker,
  EngineData,
  ErrorList,
  EnginePages,
  DamagedInEngineFolder,
  UpdaterCopy,
  HandOff,
  ProgramFile,
  ProgramUpdater,
  ProgramExtractor,
  ProgramPackages,
  ServerSettings,
  Manifest,
  NewUpdater,
  WriteProbe,
  WriteProbeBeside,
  UpdateJournal,
  UpdateStaging,
  UpdateRollback,
  UpdateLock,
  // What a write cut off by a kill or a power loss leaves beside its file:
  // "<name>.tmp-XXXXXX" of a whole-file write, "<name>.giztmp" of an unpack.
  TempInWorkRoot,
  TempInWorkFolder,
  TempInPageSet,
  TempInCourseFolder,
  TempInEngineFolder,
  TempInUpdaterFolder,
  TempInProgramFolder,
  TempBesideProgram,
};

struct FileRow {
  FileId id;
  // The name below its place: "<code>" a course code, "<name>" the program
  // folder's name, "<uid>" the user's number, "*" any text within one name,
  // "**" anything below, "a|b" either name.
  const char* name;
  FilePlace place;
  bool folder;
  FileWriter writer;
  qint64 limit;        // bound of a whole read (0: not read whole)
  FileDamage damage;
  // What the learner is told: a message id, or the title of a warning;
  // "" nothing. message when it is damaged, missing when it is not there
  // ("" too when a missing one is simply made afresh).
  const char* message;
  const char* missing;
  bool learnerMade;    // holds what the learner made (records, uploads, account, plan): never lost
  FileMade made;
};

// Bounds beyond the kinds of platform/files.h.
constexpr qint64 kServersFileLimit = qint64(64) << 10;  // four short lines: anything near this is damaged
constexpr qint64 kQueueFileLimit = qint64(256) << 20;  // far above what a queue ever holds
constexpr qint64 kPackageFileLimit = qint64(2) << 30;  // course, engine and update packages

std::span<const FileRow> FileTable();
const FileRow& FileRowOf(FileId id);
// The size bound of the file's whole reads.
qint64 FileLimit(FileId id);
// The row whose name matches relative (a path below its place, "/"
// between names); nullptr when no row does.
const FileRow* MatchFileRow(FilePlace place, const QString& relative);
