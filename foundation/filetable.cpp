#include "foundation/filetable.h"

#include "platform/files.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

using enum FilePlace;
using enum FileWriter;
using enum FileDamage;
using enum FileMade;

// Order matters only where names overlap: the first row that matches a
// path is its row, so the course folder's own files come before its
// content, and the engine's extractor copy before old update downloads.
constexpr FileRow kRows[] = {
    // Left beside its file by a write cut off by a kill or a power loss
    // (the file itself is whole, old or new): never read, left alone.
    {FileId::TempInWorkRoot, "*.tmp-*", WorkRoot, false, Program, 0, Refused, "", "", false, Elsewhere},
    {FileId::TempInWorkFolder, "*.tmp-*", WorkFolder, false, Program, 0, Refused, "", "", false, Elsewhere},
    {FileId::TempInPageSet, "*.tmp-*|**.giztmp", PageSet, false, Program, 0, Refused, "", "", false, Elsewhere},
    {FileId::TempInCourseFolder, "*.tmp-*|**.giztmp", CourseFolder, false, Program, 0, Refused, "", "", false,
     Elsewhere},
    {FileId::TempInEngineFolder, "*.tmp-*|**.giztmp", EngineFolder, false, Program, 0, Refused, "", "", false,
     Elsewhere},
    {FileId::TempInUpdaterFolder, "*.tmp-*", UpdaterFolder, false, Program, 0, Refused, "", "", false, Elsewhere},
    {FileId::TempInProgramFolder, "*.tmp-*|**.giztmp", ProgramFolder, false, Updater, 0, Refused, "", "", false,
     Elsewhere},
    {FileId::TempBesideProgram, "*.tmp-*", BesideProgram, false, Updater, 0, Refused, "", "", false, Elsewhere},

    // The work root.
    {FileId::InstanceLock, ".lexorin.lock", WorkRoot, false, Program, 0, SetAside, "", "", false, EveryStart},
    {FileId::UploadQueue, "uploadqueue.mdb", WorkRoot, false, Program, kQueueFileLimit, SetAside, "1007", "", true,
     OnUse},
    // SQLite's journal goes aside with its database, never played into a fresh one.
    {FileId::UploadQueueJournal, "uploadqueue.mdb-journal|uploadqueue.mdb-wal|uploadqueue.mdb-shm", WorkRoot, false,
     Program, 0, SetAside, "", "", true, WhileBusy},
    // What damage set aside (the queue's with ".unread" or ".skipped" after
    // it, the lock's): kept, never read again but by the learner.
    {FileId::DamagedInWorkRoot, "*.damaged-*", WorkRoot, false, Program, 0, Refused, "", "", true, Elsewhere},
    {FileId::WorkFolder, "Lexorin", WorkRoot, true, Program, 0, Refused, "安全警告", "", true, EveryStart},
    {FileId::WorkFolderAside, "Lexorin.old-*", WorkRoot, true, Program, 0, Refused, "", "", true, Elsewhere},
    {FileId::EngineFolder, "synteq", WorkRoot, true, EnginePackage, 0, Rebuilt, "", "", false, EveryStart},
    {FileId::UpdaterFolder, "orvanta", WorkRoot, true, Program, 0, Rebuilt, "", "", false, EveryStart},
    // Copies of the program folder's packages, run to unpack themselves.
    {FileId::BasicExtractor, "basic.exe", WorkRoot, false, Program, 0, Scratch, "", "", false, EveryStart},
    {FileId::EngineExtractor, "synteq.exe", WorkRoot, false, Program, 0, Scratch, "", "", false, EveryStart},
    // What a course download or install cut off leaves: removed at the next start.
    {FileId::CourseInstallCopy, "classdata*.giz", WorkRoot, false, Program, kPackageFileLimit, Scratch, "", "", false,
     Elsewhere},
    {FileId::CourseInstallFolder, "classdata*", WorkRoot, true, Program, 0, Scratch, "", "", false, Elsewhere},
    {FileId::CourseDownload, "<code>.giz", WorkRoot, false, Program, kPackageFileLimit, Scratch, "", "", false,
     Elsewhere},
    {FileId::CourseDownloadPart, "<code>.giz.part", WorkRoot, false, Program, kPackageFileLimit, Scratch, "", "",
     false, Elsewhere},
    // The updater's download, in a folder made new for each road.
    {FileId::UpdateDownloadFolder, "*-download.*", WorkRoot, true, Updater, 0, Scratch, "", "", false, WhileBusy},
    {FileId::UpdateDownload, "*main.exe|*_setup.exe|setup.exe|synteq.exe", DownloadFolder, false, Updater,
     kPackageFileLimit, Refused, "", "", false, WhileBusy},
    // Names older updaters downloaded to directly: removed at start.
    {FileId::OldUpdateDownload, "*main.exe|*_setup.exe|setup.exe|*.exe.part", WorkRoot, false, Updater, 0, Scratch,
     "", "", false, Elsewhere},
    {FileId::SoundCopy, "*_sound*.mp3", WorkRoot, false, Program, 0, Scratch, "", "", false, Elsewhere},
    {FileId::PrivateRoot, "lexorin-<uid>", SharedRoot, true, Program, 0, Refused, "", "", true, Elsewhere},

    // The work folder.
    {FileId::WorkStamp, "verify.set", WorkFolder, false, Program, kOneLineFileLimit, SetAside, "1102", "1102", false,
     EveryStart},
    {FileId::Settings, "setup.set", WorkFolder, false, Program, kSettingsFileLimit, SetAside, "2976", "", true,
     EveryStart},
    {FileId::PlanFile, "<code>.ies", WorkFolder, false, Program, kSettingsFileLimit, SetAside, "2975", "2975", true,
     Installed},
    {FileId::DamagedInWorkFolder, "*.damaged-*", WorkFolder, false, Program, 0, Refused, "", "", true, Elsewhere},
    {FileId::SentenceList, "tmpSentence.txt", WorkFolder, false, Program, kListFileLimit, Scratch, "", "", false,
     OnUse},
    {FileId::LoginFile, "lxccert.set", WorkFolder, false, Program, kSettingsFileLimit, Rebuilt, "", "", false,
     Elsewhere},
    {FileId::PageSetFolder, "basic", WorkFolder, true, PageSetPackage, 0, Rebuilt, "", "", false, EveryStart},
    {FileId::CourseFolder, "<code>", WorkFolder, true, CoursePackage, 0, Refused, "2997", "2997", true, Installed},

    // The page set.
    {FileId::LessonPageCopy, "tmp.htm", PageSet, false, Program, kListFileLimit, Scratch, "", "", false, OnUse},
    {FileId::ProgressPage, "study.htm", PageSet, false, Program, kListFileLimit, Scratch, "", "", false, Elsewhere},
    {FileId::PageSetFile, "**", PageSet, false, PageSetPackage, kListFileLimit, Refused, "", "", false, EveryStart},

    // A course folder.
    {FileId::CourseDatabase, "Lexorin.mdb", CourseFolder, false, CoursePackage, 0, Refused, "1006", "2997", false,
     Installed},
    // Written while the unit states change; the course load's check finds a
    // damaged one with its database.
    {FileId::CourseDatabaseJournal, "Lexorin.mdb-journal|Lexorin.mdb-wal|Lexorin.mdb-shm", CourseFolder, false,
     Program, 0, Refused, "1006", "", false, WhileBusy},
    {FileId::UserDatabase, "userData.mdb", CourseFolder, false, Program, 0, SetAside, "1005", "1005", true,
     Installed},
    // "-mj*": the master journal of a commit that spans the records and
    // the upload queue.
    {FileId::UserDatabaseJournal, "userData.mdb-journal|userData.mdb-wal|userData.mdb-shm|userData.mdb-mj*",
     CourseFolder, false, Program, 0, SetAside, "", "", true, WhileBusy},
    // The server's version is recorded in place of one that holds none.
    {FileId::CourseVersion, "<code>.ver", CourseFolder, false, Program, kOneLineFileLimit, SetAside, "", "", false,
     Installed},
    {FileId::DamagedInCourseFolder, "*.damaged-*", CourseFolder, false, Program, 0, Refused, "", "", true, Elsewhere},
    {FileId::LastNode, "node.set", CourseFolder, false, Program, kOneLineFileLimit, Rebuilt, "", "", false, OnUse},
    {FileId::CourseContent, "**", CourseFolder, false, CoursePackage, kListFileLimit, Refused, "", "", false,
     Installed},

    // The grammar engine's folder.
    {FileId::EngineSettings, "registry.set", EngineFolder, false, Program, kSettingsFileLimit, Rebuilt, "", "", false,
     EveryStart},
    // Unpacked at every start and removed again at once, and at exit.
    {FileId::EngineChecker, "synteq2.exe", EngineFolder, false, EnginePackage, 0, Scratch, "", "", false, WhileBusy},
    {FileId::EngineData, "data", EngineFolder, true, EnginePackage, 0, Rebuilt, "", "", false, EveryStart},
    {FileId::ErrorList, "data/err4list.mdb", EngineFolder, false, EnginePackage, 0, Rebuilt, "", "", false,
     EveryStart},
    {FileId::EnginePages, "tmp*.htm", EngineFolder, false, EnginePackage, 0, Scratch, "", "", false, Elsewhere},
    {FileId::DamagedInEngineFolder, "*.damaged-*|data/*.damaged-*", EngineFolder, false, Program, 0, Refused, "", "",
     false, Elsewhere},

    // The updater's folder in the work root.
    {FileId::UpdaterCopy, "updater", UpdaterFolder, false, Program, 0, Rebuilt, "", "", false, EveryStart},
    // Rewritten at every start; the updater takes the program folder from it.
    {FileId::HandOff, "setup.txt", UpdaterFolder, false, Program, kOneLineFileLimit, Rebuilt, "", "", false,
     EveryStart},

    // The program folder.
    {FileId::ProgramFile, "Lexorin|LexorinCloud", ProgramFolder, false, Install, 0, Refused, "", "", false,
     Installed},
    {FileId::ProgramUpdater, "updater", ProgramFolder, false, Install, 0, Refused, "", "", false, Installed},
    {FileId::ProgramExtractor, "lexorin-extract", ProgramFolder, false, Install, 0, Refused, "", "", false,
     Installed},
    {FileId::ProgramPackages, "giz|giz/basic.giz|giz/synteq.giz", ProgramFolder, false, Install, kPackageFileLimit,
     Refused, "", "", false, Installed},
    // Without the servers the program guesses no address and runs offline.
    {FileId::ServerSettings, "servers.set", ProgramFolder, false, Install, kServersFileLimit, Refused, "2980", "2980",
     false, Installed},
    {FileId::Manifest, "uninstall.lst", ProgramFolder, false, Install, kListFileLimit, Rebuilt, "", "", false,
     Installed},
    {FileId::NewUpdater, "updater0", ProgramFolder, false, Install, 0, Scratch, "", "", false, Elsewhere},
    {FileId::WriteProbe, ".lexorin-write-test", ProgramFolder, false, Updater, 0, Scratch, "", "", false, WhileBusy},

    // Beside the program folder, while an update runs.
    {FileId::WriteProbeBeside, ".lexorin-write-test", BesideProgram, false, Updater, 0, Scratch, "", "", false,
     WhileBusy},
    // Used only when the learner's own: anything else is left as it is and
    // the update, or its recovery at start, refused.
    {FileId::UpdateJournal, ".<name>.journal", BesideProgram, false, Updater, kListFileLimit, Refused, "1140", "",
     false, WhileBusy},
    {FileId::UpdateStaging, ".<name>.staging", BesideProgram, true, Updater, 0, Refused, "1140", "", false, WhileBusy},
    {FileId::UpdateRollback, ".<name>.rollback", BesideProgram, true, Updater, 0, Refused, "1140", "", false,
     WhileBusy},
    {FileId::UpdateLock, ".<name>.lock", BesideProgram, false, Updater, 0, Refused, "1140", "", false, WhileBusy},
};

// The pattern of a row's name as a regular expression.
QRegularExpression NamePattern(const char* name) {
  QStringList alternatives;
  for (const QString& one : QString::fromUtf8(name).split(u'|')) {
    QString rx;
    for (qsizetype i = 0; i < one.size(); ++i) {
      if (one.mid(i, 2) == QLatin1String("**")) {
        rx += QStringLiteral(".+");
        ++i;
      } else if (one.at(i) == u'*') {
        rx += QStringLiteral("[^/]*");
      } else if (one.mid(i, 6) == QLatin1String("<code>")) {
        rx += QStringLiteral("[A-Za-z0-9_-]+");
        i += 5;
      } else if (one.mid(i, 6) == QLatin1String("<name>")) {
        rx += QStringLiteral("[^/]+");
        i += 5;
      } else if (one.mid(i, 5) == QLatin1String("<uid>")) {
        rx += QStringLiteral("[0-9]+");
        i += 4;
      } else {
        rx += QRegularExpression::escape(one.mid(i, 1));
      }
    }
    alternatives << rx;
  }
  return QRegularExpression(QRegularExpression::anchoredPattern(alternatives.join(u'|')));
}

}  // namespace

std::span<const FileRow> FileTable() { return kRows; }

const FileRow& FileRowOf(FileId id) {
  for (const FileRow& r : kRows)
    if (r.id == id) return r;
  // Every id has its row; the table test walks them all.
  Q_UNREACHABLE();
}

qint64 FileLimit(FileId id) { return FileRowOf(id).limit; }

const FileRow* MatchFileRow(FilePlace place, const QString& relative) {
  for (const FileRow& r : kRows)
    if (r.place == place && NamePattern(r.name).match(relative).hasMatch()) return &r;
  return nullptr;
}
