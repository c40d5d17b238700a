// The file table walked on the real program: every file the program and
// the updater make on their roads has its row, and every row the walk can
// reach is damaged each way a file can be found (missing, empty, garbage,
// a folder, a link to a file outside, a pipe, another user's file, 2 GB
// long), at start and at its first use after the start. No run hangs,
// nothing outside the work root changes, nothing the learner made is lost,
// and the learner is told what the row says.
#include "foundation/filetable.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/fileversion.h"
#include "tests/e2e/program.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <gtest/gtest.h>
#include <csignal>
#include <map>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kCourse = QStringLiteral("ENG101");
// An attempt made while the server could not take it: still queued in the
// prepared work root, its record in the user database.
const QString kHeldSentence = QStringLiteral("Mr. Wang are our English teacher.");
// The attempt each walk run makes.
const QString kWalkSentence = QStringLiteral("She are a student.");

// ---------------------------------------------------------------------------
// Where the walk finds a row's file.

struct Spot {
  QString work;     // the work root (TMP)
  QString program;  // the program folder
  QString path(FilePlace place, const QString& name) const {
    switch (place) {
      case FilePlace::WorkRoot: return work + "/" + name;
      case FilePlace::WorkFolder: return work + "/Lexorin/" + name;
      case FilePlace::PageSet: return work + "/Lexorin/basic/" + name;
      case FilePlace::CourseFolder: return work + "/Lexorin/" + kCourse + "/" + name;
      case FilePlace::EngineFolder: return work + "/synteq/" + name;
      case FilePlace::UpdaterFolder: return work + "/orvanta/" + name;
      case FilePlace::ProgramFolder: return program + "/" + name;
      case FilePlace::BesideProgram: return QFileInfo(program).path() + "/" + name;
      default: return {};
    }
  }
};

// The one file of a row that the walk damages (its name made concrete).
std::optional<QString> WalkedName(FileId id) {
  static const std::map<FileId, QString> names = {
      {FileId::InstanceLock, ".lexorin.lock"},
      {FileId::UploadQueue, "uploadqueue.mdb"},
      {FileId::WorkFolder, "Lexorin"},
      {FileId::EngineFolder, "synteq"},
      {FileId::UpdaterFolder, "orvanta"},
      {FileId::BasicExtractor, "basic.exe"},
      {FileId::EngineExtractor, "synteq.exe"},
      {FileId::WorkStamp, "verify.set"},
      {FileId::Settings, "setup.set"},
      {FileId::PlanFile, kCourse + ".ies"},
      {FileId::SentenceList, "tmpSentence.txt"},
      {FileId::PageSetFolder, "basic"},
      {FileId::CourseFolder, kCourse},
      {FileId::LessonPageCopy, "tmp.htm"},
      {FileId::CourseDatabase, "Lexorin.mdb"},
      {FileId::UserDatabase, "userData.mdb"},
      {FileId::CourseVersion, kCourse + ".ver"},
      {FileId::LastNode, "node.set"},
      {FileId::CourseContent, "E1Q1.xtm"},
      {FileId::EngineSettings, "registry.set"},
      {FileId::EngineData, "data"},
      {FileId::ErrorList, "data/err4list.mdb"},
      {FileId::UpdaterCopy, "updater"},
      {FileId::HandOff, "setup.txt"},
      {FileId::ServerSettings, "servers.set"},
      {FileId::ProgramPackages, "giz/synteq.giz"},
      {FileId::ProgramUpdater, "updater"},
      // What an update leaves beside the program folder, found at a start.
      {FileId::UpdateJournal, ".Lexorin.journal"},
      {FileId::UpdateStaging, ".Lexorin.staging"},
      {FileId::UpdateRollback, ".Lexorin.rollback"},
      {FileId::UpdateLock, ".Lexorin.lock"},
  };
  const auto it = names.find(id);
  if (it == names.end()) return std::nullopt;
  return it->second;
}

// Rows the walk does not damage, and why.
const std::map<FileId, const char*>& NotWalked() {
  static const std::map<FileId, const char*> rows = {
      {FileId::ProgramFile, "the program itself: damaged, nothing runs to judge"},
      {FileId::ProgramExtractor, "used by a course install only (the catalogue's tests)"},
      {FileId::Manifest, "read by the updater's reinstall only (its tests damage it)"},
      {FileId::PageSetFile, "no page-set file is read on the walk's road but the lesson page copy"},
  };
  return rows;
}

// ---------------------------------------------------------------------------
// The damage.

enum class Kind { Missing, Empty, Garbage, Folder, LinkOutside, Fifo, OtherUser, Huge };
enum class Moment { Start, FirstUse };

const char* KindName(Kind k) {
  switch (k) {
    case Kind::Missing: return "Missing";
    case Kind::Empty: return "Empty";
    case Kind::Garbage: return "Garbage";
    case Kind::Folder: return "Folder";
    case Kind::LinkOutside: return "LinkOutside";
    case Kind::Fifo: return "Fifo";
    case Kind::OtherUser: return "OtherUser";
    case Kind::Huge: return "Huge";
  }
  return "";
}

void PrintTo(Kind k, std::ostream* os) { *os << KindName(k); }
void PrintTo(Moment m, std::ostream* os) { *os << (m == Moment::Start ? "at start" : "at first use"); }

QByteArray Garbage() {
  QByteArray g(4096, '\0');
  for (int i = 0; i < g.size(); ++i) g[i] = char((i * 131 + 17) ^ (i >> 3));
  return g;
}

QByteArray Native(const QString& p) { return QFile::encodeName(p); }

struct stat LStat(const QString& path) {
  struct stat st {};
  if (::lstat(Native(path).constData(), &st) != 0) st.st_mode = 0;
  return st;
}

void Remove(const QString& path) {
  const struct stat st = LStat(path);
  if (S_ISDIR(st.st_mode)) QProcess::execute("rm", {"-rf", path});
  else if (st.st_mode != 0) ::unlink(Native(path).constData());
}

// A file that shares its bytes with another name (the build's program
// files, linked into a run's program folder) gets bytes of its own, so
// damage in place reaches no other name.
void Unshare(const QString& path) {
  const struct stat st = LStat(path);
  if (!S_ISREG(st.st_mode) || st.st_nlink < 2) return;
  const QString copy = path + ".copy";
  if (QFile::copy(path, copy)) ::rename(Native(copy).constData(), Native(path).constData());
}

// What the walk left at a path, to compare: kind, size, target or bytes.
QString Shape(const QString& path) {
  const struct stat st = LStat(path);
  if (st.st_mode == 0) return QStringLiteral("missing");
  if (S_ISLNK(st.st_mode)) return "link " + QFile::symLinkTarget(path);
  if (S_ISFIFO(st.st_mode)) return QStringLiteral("fifo");
  if (S_ISDIR(st.st_mode)) {
    QStringList names = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    return "folder " + names.join(',');
  }
  if (!S_ISREG(st.st_mode)) return QStringLiteral("other");
  QString shape = QStringLiteral("file %1 uid %2").arg(st.st_size).arg(st.st_uid);
  if (st.st_size <= (1 << 20)) shape += " " + QString::fromLatin1(testenv::ReadFile(path).toHex().left(64));
  return shape;
}

// Damages path as k says; false when k makes no sense for it (a folder
// found at a folder's name, another user without the right to make one).
bool Apply(Kind k, const QString& path, bool folder, const QString& outside) {
  switch (k) {
    case Kind::Missing: Remove(path); return true;
    case Kind::Empty:
      Remove(path);
      if (folder) return QDir().mkpath(path);
      testenv::WriteFile(path, "");
      return true;
    case Kind::Garbage: Remove(path); testenv::WriteFile(path, Garbage()); return true;
    case Kind::Folder:
      if (folder) return false;
      Remove(path);
      testenv::WriteFile(path + "/inside", "inside");
      return true;
    case Kind::LinkOutside:
      Remove(path);
      return QFile::link(outside + (folder ? "/folder" : "/file"), path);
    case Kind::Fifo: Remove(path); return ::mkfifo(Native(path).constData(), 0600) == 0;
    case Kind::OtherUser:
      if (::geteuid() != 0) return false;
      // Planted where nothing was.
      if (LStat(path).st_mode == 0) {
        if (folder) QDir().mkpath(path);
        else testenv::WriteFile(path, Garbage());
      }
      return ::lchown(Native(path).constData(), 65534, 65534) == 0;
    case Kind::Huge: {
      if (folder) Remove(path);
      if (LStat(path).st_mode == 0) testenv::WriteFile(path, "");
      return ::truncate(Native(path).constData(), qint64(2) << 30) == 0;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// What the table says a damaged row gives, and where the walk knows better.

enum class Outcome {
  Aside,  // kept beside as "<name>.damaged-*" (the work folder: "Lexorin.old-*")
  Made,   // a file (or folder) of the learner's own stands at the name again
  Left,   // the damage is still there, untouched
  Any,    // scratch: only the run's safety is judged
};

struct Expect {
  Outcome outcome = Outcome::Any;
  QStringList told;              // messages ("1005", "warning 安全警告")
  bool stopsCourse = false;      // the course cannot load (the run makes no check)
  const char* pending = nullptr; // another change is still to come: failures are reported, not counted
  const char* skip = nullptr;    // not walked this way
  QStringList mayTell{};         // messages that may come besides (the course list that follows)
};
QStringList Told(const char* message) {
  const QString m = QString::fromUtf8(message);
  return m.isEmpty() ? QStringList() : QStringList{m};
}

bool InWorkFolderTree(const FileRow& r) {
  return r.id == FileId::WorkFolder || r.place == FilePlace::WorkFolder || r.place == FilePlace::PageSet ||
         r.place == FilePlace::CourseFolder;
}

// The table's word, as the walk judges it.
Expect FromTable(const FileRow& r, Kind k, Moment m) {
  if (k == Kind::Missing) {
    if (r.damage == FileDamage::Scratch) return {};
    return {r.damage == FileDamage::Refused ? Outcome::Left : Outcome::Made, Told(r.missing)};
  }
  if (k == Kind::Huge && r.limit == 0 && !r.folder) return {};  // never read whole: a long file is no damage
  if (k == Kind::OtherUser) {
    if (r.place == FilePlace::ProgramFolder) {
      Expect e;
      e.skip = "the program folder is the install's, of another owner";
      return e;
    }
    // One file of anyone else's in the work folder refuses the folder whole:
    // the learner is told to remove it, and nothing is changed.
    if (InWorkFolderTree(r) && m == Moment::Start) return {Outcome::Left, {"warning 安全警告"}, true};
    // Meanwhile the start's check of the closed folder vouches for it: only
    // the administrator can put a file there.
    if (InWorkFolderTree(r)) return {};
  }
  switch (r.damage) {
    case FileDamage::SetAside: return {Outcome::Aside, Told(r.message)};
    // A folder at a file's name cannot be written over: it is set aside.
    case FileDamage::Rebuilt: return {k == Kind::Folder ? Outcome::Aside : Outcome::Made, {}};
    case FileDamage::Refused: return {Outcome::Left, Told(r.message)};
    case FileDamage::Scratch: return {};
  }
  return {};
}

constexpr std::initializer_list<Kind> kFileKinds = {Kind::Missing, Kind::Empty, Kind::Garbage, Kind::Folder,
                                                    Kind::LinkOutside, Kind::Fifo, Kind::OtherUser, Kind::Huge};
using Kinds = std::vector<Kind>;
const Kinds kUnreadable = {Kind::Folder, Kind::LinkOutside, Kind::Fifo, Kind::Huge};

struct Exception {
  FileId id;
  Kinds kinds;
  std::optional<Moment> moment;  // both when unset
  Expect expect;
  const char* why;
};

// Where a row's answer is not the plain reading of its table entry.
const std::vector<Exception>& Exceptions() {
  const Kinds notAFile = {Kind::Garbage, Kind::LinkOutside, Kind::Fifo, Kind::Huge};
  static const std::vector<Exception> list = {
      {FileId::WorkStamp, kUnreadable, {}, {Outcome::Left, {}},
       "a stamp that cannot be read says nothing: nothing is changed on a guess"},
      {FileId::WorkStamp, {Kind::Missing, Kind::Empty, Kind::Garbage}, {}, {Outcome::Aside, {"1102", "2982"}, true},
       "the work folder is set aside whole; the fresh one holds no course"},
      {FileId::CourseVersion, {Kind::Missing, Kind::Empty}, {}, {Outcome::Made, {}},
       "a file that holds no version is as a missing one: the server's version is recorded"},
      {FileId::Settings, {Kind::Missing}, Moment::Start, {Outcome::Any, {}, true},
       "the first start's case: no account, no last course; the account window asks"},
      {FileId::Settings, {Kind::Empty, Kind::Garbage, Kind::Folder, Kind::LinkOutside, Kind::Fifo, Kind::Huge},
       Moment::Start, {Outcome::Aside, {"2976"}, true}, "the account and the last course went with it"},
      {FileId::Settings, {Kind::Missing, Kind::Empty}, Moment::FirstUse, {Outcome::Made, {}},
       "the course load writes its last course into a fresh file; the account is asked at the next start"},
      {FileId::Settings, {Kind::Folder, Kind::Fifo, Kind::Huge}, Moment::FirstUse,
       {Outcome::Aside, {}}, "a write finds it damaged and sets it aside; the start's repair tells the learner"},
      {FileId::UserDatabase, {Kind::Missing}, {}, {Outcome::Made, {"1005"}},
       "a missing record file is a damaged one: made afresh, the learner told, the sync brings the records back"},
      {FileId::UploadQueue, {Kind::Missing, Kind::Empty}, {}, {Outcome::Made, {}},
       "no queue holds nothing: a fresh one is made"},
      {FileId::UploadQueue, {Kind::Garbage, Kind::Folder, Kind::LinkOutside, Kind::Fifo}, {},
       {Outcome::Aside, {"1007"}},
       "nothing of it could hold an upload: set aside, nothing waits for it"},
      {FileId::InstanceLock, {Kind::Missing, Kind::Empty, Kind::Garbage}, {}, {Outcome::Made, {}},
       "a lock is a lock whatever it holds"},
      {FileId::InstanceLock, {Kind::Folder, Kind::LinkOutside, Kind::Fifo, Kind::OtherUser}, {},
       {Outcome::Aside, {}},
       "two copies must never share one queue"},
      {FileId::CourseDatabase, {Kind::Missing}, Moment::Start, {Outcome::Left, {"2997", "2982"}, true},
       "the only course is gone: the list rightly has none"},
      {FileId::CourseDatabase, {Kind::Missing}, Moment::FirstUse, {Outcome::Left, {"2997"}, true},
       "the course to load is gone"},
      {FileId::CourseDatabase, {Kind::Empty, Kind::Garbage, Kind::Folder, Kind::LinkOutside, Kind::Fifo}, {},
       {Outcome::Left, {"1006"}, true, nullptr, nullptr, {"2982"}},
       "install the course again; the records are kept (a list without it may follow)"},
      {FileId::CourseFolder, {Kind::Missing, Kind::Garbage, Kind::LinkOutside, Kind::Fifo, Kind::Huge}, Moment::Start,
       {Outcome::Left, {"2982"}, true, nullptr, nullptr, {"2997"}},
       "no course is installed any more: the list says so"},
      {FileId::CourseFolder, {Kind::Empty}, Moment::Start, {Outcome::Any, {"2997", "2982"}, true},
       "an empty course folder holds no course"},
      {FileId::CourseFolder, {Kind::Missing, Kind::Empty, Kind::Garbage, Kind::LinkOutside, Kind::Fifo, Kind::Huge},
       Moment::FirstUse, {Outcome::Any, {"2997"}, true}, "the course to load is not there: the load says so"},
      {FileId::WorkFolder, {Kind::Missing, Kind::Empty}, {}, {Outcome::Made, {"2982"}, true},
       "a first start: a fresh work folder with no course"},
      {FileId::EngineFolder, {Kind::OtherUser}, {}, {Outcome::Left, {"warning 安全警告"}, true},
       "a folder of another user's is not removed: refused, the learner told to remove it"},
      {FileId::UpdaterFolder, {Kind::OtherUser}, {}, {Outcome::Left, {"warning 安全警告"}, true},
       "a folder of another user's is not removed: refused, the learner told to remove it"},
      {FileId::CourseFolder, {Kind::OtherUser}, Moment::FirstUse, {Outcome::Left, {"2997"}, true},
       "everything the load writes goes into it: not loaded"},
      {FileId::Settings, {Kind::Garbage}, Moment::FirstUse, {Outcome::Any, {}},
       "a write keeps what it reads as entries; the next start's repair sets the rest aside and tells"},
      {FileId::Settings, {Kind::LinkOutside}, Moment::FirstUse, {Outcome::Made, {}},
       "the link itself is replaced, never written through"},
      {FileId::WorkFolder, notAFile, {}, {Outcome::Left, {"warning 安全警告"}, true},
       "not a folder of the learner's: refused, the learner told"},
      {FileId::UpdateJournal, {Kind::Empty, Kind::Garbage, Kind::Huge}, {}, {Outcome::Left, {}},
       "the learner's own journal that reads as none says nothing of what to restore: nothing is touched"},
      {FileId::UpdateStaging, {Kind::Empty, Kind::Garbage, Kind::LinkOutside, Kind::Fifo, Kind::Huge}, {}, {},
       "the learner's own leftovers of an update that wrote no journal are removed (a link as a link)"},
      {FileId::UpdateRollback, {Kind::Empty, Kind::Garbage, Kind::LinkOutside, Kind::Fifo, Kind::Huge}, {}, {},
       "the learner's own leftovers of an update that wrote no journal are removed (a link as a link)"},
      {FileId::UpdateLock, {Kind::Empty, Kind::Garbage}, {}, {},
       "a lock file of the learner's own is a lock whatever it holds; its holder removes it as it lets go"},
      {FileId::ServerSettings,
       {Kind::Missing, Kind::Empty, Kind::Garbage, Kind::Folder, Kind::LinkOutside, Kind::Fifo, Kind::Huge}, {},
       {Outcome::Left, {"2980"}, true},
       "no server to reach: the program runs offline and says why"},
  };
  return list;
}

Expect Expected(const FileRow& r, Kind k, Moment m) {
  for (const Exception& e : Exceptions())
    if (e.id == r.id && std::find(e.kinds.begin(), e.kinds.end(), k) != e.kinds.end() && (!e.moment || *e.moment == m))
      return e.expect;
  return FromTable(r, k, m);
}

// ---------------------------------------------------------------------------
// The runs: rows damaged together when none of them changes the road of the
// others (a lost course, a fresh work folder, no server).

struct Group {
  const char* name;
  std::vector<FileId> rows;
};

const std::vector<Group>& StartGroups() {
  // No row below another of the same run (the damage of the outer one
  // would move or hide the inner one), and none whose damage changes the
  // road of the others: a lost course, a fresh work folder, no server, a
  // refused work folder.
  static const std::vector<Group> groups = {
      {"work folder files",
       {FileId::PlanFile, FileId::SentenceList, FileId::LessonPageCopy, FileId::CourseVersion, FileId::LastNode,
        FileId::PageSetFolder}},
      {"work root files",
       {FileId::UploadQueue, FileId::InstanceLock, FileId::EngineExtractor, FileId::BasicExtractor,
        FileId::EngineSettings, FileId::EngineData, FileId::UpdaterCopy, FileId::HandOff}},
      {"records", {FileId::UserDatabase}},
      {"lesson page", {FileId::CourseContent}},
      {"folders and packages",
       {FileId::EngineFolder, FileId::UpdaterFolder, FileId::ProgramPackages, FileId::ProgramUpdater}},
      {"error list", {FileId::ErrorList}},
      // Beside the program folder: each alone, as the recovery stops at the
      // first it refuses.
      {"update journal", {FileId::UpdateJournal}},
      {"update staging", {FileId::UpdateStaging}},
      {"update rollback", {FileId::UpdateRollback}},
      {"update lock", {FileId::UpdateLock}},
      {"stamp", {FileId::WorkStamp}},
      {"servers", {FileId::ServerSettings}},
      {"settings", {FileId::Settings}},
      {"course database", {FileId::CourseDatabase}},
      {"course folder", {FileId::CourseFolder}},
      {"work folder", {FileId::WorkFolder}},
  };
  return groups;
}

// Damaged after the start, before the course is loaded from the list.
// Rows read only at start (the stamp, the lock, the servers, the folders
// and the copies the start makes) have no later first use; the updater's
// copy and hand-off are used on the update road, which the updater's own
// tests damage.
const std::vector<Group>& FirstUseGroups() {
  static const std::vector<Group> groups = {
      {"work folder files",
       {FileId::PlanFile, FileId::SentenceList, FileId::LessonPageCopy, FileId::CourseVersion, FileId::LastNode}},
      {"work root files", {FileId::UploadQueue, FileId::EngineSettings}},
      {"records", {FileId::UserDatabase}},
      {"lesson page", {FileId::CourseContent}},
      {"settings", {FileId::Settings}},
      {"course database", {FileId::CourseDatabase}},
      {"course folder", {FileId::CourseFolder}},
  };
  return groups;
}

// Messages that say a file was damaged or missing: none comes unasked.
const QStringList kDamageMessages = {"1",    "56",   "57",   "59",   "1005", "1006", "1007", "1008", "1101", "1102",
                                     "1140", "2974", "2975", "2976", "2980", "2982", "2997", "2999",
                                     "warning 安全警告"};

QStringList MessagesIn(const QStringList& trace) {
  QStringList told;
  for (const QString& line : trace) {
    if (line.startsWith("msgbox ") && line != "msgbox replaced" && line != "msgbox kept") told << line.mid(7);
    if (line.startsWith("warning ")) told << line;
  }
  return told;
}

// Every entry below root (never following links, never reading a pipe):
// relative path and its shape.
QMap<QString, QString> Tree(const QString& root) {
  QMap<QString, QString> out;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const struct stat st = LStat(path);
    out.insert(QDir(root).relativeFilePath(path),
               S_ISDIR(st.st_mode) ? QStringLiteral("folder") : Shape(path));
  }
  return out;
}

std::string Listing(const QMap<QString, QString>& tree) {
  std::string out;
  for (auto it = tree.cbegin(); it != tree.cend(); ++it) out += (it.key() + ": " + it.value() + "\n").toStdString();
  return out;
}

// Read by SQLite, which reads the pages it needs: a long file costs nothing.
QStringList Records(const QString& db) {
  if (!S_ISREG(LStat(db).st_mode)) return {};
  return testenv::QueryRows(db, "select 'ok ' || Sentence from UserSntn union all select 'err ' || sentence from "
                                "errsentence");
}
QStringList QueuedSentences(const QString& db) {
  if (!S_ISREG(LStat(db).st_mode)) return {};
  return testenv::QueryRows(db, "select s from uploadqueue");
}

// Everything below root whose name matches, followed into set-aside folders.
QStringList FindNamed(const QString& root, const QRegularExpression& name) {
  QStringList out;
  QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (name.match(it.fileName()).hasMatch()) out << path;
  }
  return out;
}

// One row's damage in a run: how it is made and what it should give.
struct Target {
  FileId id;
  std::function<bool(const QString& path)> apply;
  Expect expect;
  bool keepsBytes = false;  // the damage leaves what was in the file (a long file, another owner)
};

// A work root after one normal start and check, with an attempt still
// queued, beside a program folder of its own.
class PreparedRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    svc_->setSetting("news", "");
    outside_ = dir_.path() + "/outside";
    testenv::WriteFile(outside_ + "/file", "a file outside the work root");
    testenv::WriteFile(outside_ + "/folder/inside", "a folder outside the work root");
    testenv::WriteFile(dir_.path() + "/beside.txt", "beside the work root");
    prepared_ = dir_.path() + "/prepared";
    ASSERT_TRUE(MakeProgramFolder(prepared_ + "/prog/Lexorin"));
    // One normal start and check leave every file of the road.
    const QString work = prepared_ + "/work";
    testenv::WriteFile(work + "/Lexorin/verify.set", "20130503-0830\r\n");
    testenv::WriteFile(work + "/Lexorin/setup.set", "pno=demo01\r\npassword=demo\r\nlastCourse=ENG101\r\n");
    CopyFolderTree(QStringLiteral(LEXORIN_COURSE_BUILD_DIR "/") + kCourse, work + "/Lexorin");
    {
      RunningProgram first(options(prepared_, {"wait frmMain visible", "open QUIZ_E1Q1", "type I is a student.",
                                               "enter", "wait upload delivered", "quit"}));
      ASSERT_TRUE(first.waitForExit(120000)) << first.traceText().toStdString();
      ASSERT_TRUE(first.trace().contains("script quit")) << first.traceText().toStdString();
    }
    // An attempt the server could not take yet: its record and its upload.
    testenv::QueryRows(work + "/Lexorin/" + kCourse + "/userData.mdb",
                       "insert into errsentence values ('E1Q2', ?, '031003', '2026-12-01 10:00:00', '0')",
                       {kHeldSentence});
    testenv::QueryRows(work + "/uploadqueue.mdb",
                       "insert into uploadqueue (pno, pass, courseId, qcode, flag, errcode, s, queued) values "
                       "('demo01', 'demo', 'ENG101', 'E1Q2', '1', '031003', ?, '2026-12-01 10:00:00')",
                       {kHeldSentence});
    Database::ReleaseShared();
    records_ = Records(work + "/Lexorin/" + kCourse + "/userData.mdb");
    ASSERT_TRUE(records_.contains("err " + kHeldSentence));
    ASSERT_EQ(QueuedSentences(work + "/uploadqueue.mdb"), QStringList{kHeldSentence});
  }

  // A program folder as the install makes it: the build's files linked, so
  // a run may damage its copy.
  bool MakeProgramFolder(const QString& folder) {
    QDir().mkpath(folder + "/giz");
    for (const char* f : {"Lexorin", "updater", "lexorin-extract", "giz/basic.giz", "giz/synteq.giz"})
      if (::link(Native(testenv::BinDir() + "/" + f).constData(), Native(folder + "/" + f).constData()) != 0)
        return false;
    testenv::WriteFile(folder + "/servers.set",
                       ("default_server=" + svc_.baseUrl() + "\r\nupdate_host=127.0.0.1\r\n").toUtf8());
    return true;
  }

  ProgramOptions options(const QString& run, const QStringList& script) {
    ProgramOptions o;
    o.serverBase = svc_.baseUrl();
    o.workRoot = run + "/work";
    o.program = run + "/prog/Lexorin/Lexorin";
    o.script = script;
    o.env = {{"LEXORIN_SERVERS", run + "/prog/Lexorin/servers.set"}};
    return o;
  }

  // A copy of the prepared root for one run; the program folder's files
  // are hard links to the build's until a run damages one (Unshare).
  QString Copy(const QString& name) {
    const QString to = dir_.path() + "/" + name;
    QDir().mkpath(to);
    EXPECT_EQ(QProcess::execute("cp", {"-a", prepared_ + "/work", to + "/work"}), 0);
    EXPECT_EQ(QProcess::execute("cp", {"-al", prepared_ + "/prog", to + "/prog"}), 0);
    return to;
  }

  // The held upload reached the server, or still waits in a queue file.
  bool HeldUploadKept(const QString& work) {
    for (const QString& q : FindNamed(work, QRegularExpression("^uploadqueue\\.mdb(\\.damaged-.*)?$")))
      if (QueuedSentences(q).contains(kHeldSentence)) return true;
    return ServerHas(kHeldSentence);
  }

  bool ServerHas(const QString& sentence) {
    std::lock_guard<std::recursive_mutex> lock(svc_->dbMutex());
    return !testenv::QueryRows(svc_->dataDir() + "/service.db", "select 1 from engine_attempts where sentence = ?",
                               {sentence})
                .isEmpty();
  }

  // Damages the targets (at start, or once the program waits before the
  // course load) and runs the program through a course load and a check.
  // label names the run; workName places the work root (the run folder's
  // "work" by default). Returns the run folder, its work root and the
  // trace.
  struct Ran {
    QString run, work;
    QStringList trace;
  };
  Ran Walk(const QString& label, Moment moment, std::vector<Target> targets, const QString& workName = "work");

  testenv::LocalService svc_;
  QTemporaryDir dir_;
  QString prepared_, outside_, lastRun_;
  QStringList records_;
  int runs_ = 0;
};

PreparedRoot::Ran PreparedRoot::Walk(const QString& label, Moment moment, std::vector<Target> targets,
                                     const QString& workName) {
  struct Damaged {
    const FileRow* row;
    QString path;
    Expect expect;
    std::function<bool(const QString&)> apply;
    bool keepsBytes;
    QString shape;  // what the damage left, before the run
  };
  // Each run copies the work root: the one before goes unless it failed
  // (kept to look at).
  if (!lastRun_.isEmpty() && !HasFailure()) QDir(lastRun_).removeRecursively();
  const QString run = Copy(QStringLiteral("run%1").arg(++runs_));
  lastRun_ = run;
  if (workName != "work") {
    QDir().mkpath(QFileInfo(run + "/" + workName).absolutePath());
    EXPECT_TRUE(QDir().rename(run + "/work", run + "/" + workName));
  }
  const Spot spot{run + "/" + workName, run + "/prog/Lexorin"};
  std::vector<Damaged> damaged;
  for (Target& t : targets) {
    const FileRow& row = FileRowOf(t.id);
    damaged.push_back({&row, spot.path(row.place, *WalkedName(t.id)), t.expect, t.apply, t.keepsBytes, {}});
  }
  const bool courseLoads = std::none_of(damaged.begin(), damaged.end(), [](const Damaged& d) {
    return d.expect.stopsCourse;
  });
  SCOPED_TRACE(label.toStdString() + (moment == Moment::Start ? " at start" : " at first use"));

  const QString marker = run + "/damaged";
  auto damage = [&] {
    std::vector<Damaged> applied;
    for (Damaged& d : damaged) {
      Unshare(d.path);
      if (d.apply && !d.apply(d.path)) continue;
      d.shape = Shape(d.path);
      applied.push_back(d);
    }
    damaged = applied;
  };
  QStringList script;
  if (moment == Moment::Start) {
    damage();
    if (damaged.empty() && !targets.empty()) return {run, spot.work, {}};
    script << "wait frmMain visible";
  } else {
    // Without a last course the start reads none of the course's files.
    testenv::WriteFile(spot.work + "/Lexorin/setup.set", "pno=demo01\r\npassword=demo\r\n");
    script << "wait frmMain visible" << "wait-file " + marker << "course " + kCourse;
  }
  if (courseLoads) script << "open QUIZ_E1Q1" << "type " + kWalkSentence << "enter" << "wait engine verdict";
  script << "quit";

  const QMap<QString, QString> outsideBefore = Tree(outside_);
  const QMap<QString, QString> preparedBefore = Tree(prepared_);
  // The program folder is the install's: no run changes it.
  const QMap<QString, QString> programBefore = Tree(spot.program);
  const QString besideBefore = Shape(dir_.path() + "/beside.txt");
  ProgramOptions o = options(run, script);
  o.workRoot = spot.work;
  RunningProgram app(o);
  if (moment == Moment::FirstUse) {
    if (!app.waitUntil([&] { return app.traceText().contains("script wait-file"); }, 90000)) {
      ADD_FAILURE() << "never waited for the damage: " << app.traceText().toStdString();
      return {run, spot.work, app.trace()};
    }
    damage();
    testenv::WriteFile(marker, "");
  }
  // No hang: the script runs to its end (or stops where the road ends),
  // or the program ends by itself.
  const bool scriptEnded = app.waitUntil(
      [&] {
        const QString t = app.traceText();
        // A course sent to the catalogue ends the road there too.
        return t.contains("script quit") || t.contains("script stopped at") || t.contains("course outdated");
      },
      90000);
  const bool ended = app.waitForExit(scriptEnded ? 15000 : 1000) || scriptEnded;
  const QStringList trace = app.trace();

  const QStringList told = MessagesIn(trace);
  QStringList allowed;
  std::vector<std::pair<const Damaged*, QString>> pendingFailures;
  std::map<const FileRow*, qsizetype> pendingFaults;
  for (const Damaged& d : damaged) {
    SCOPED_TRACE(d.row->name);
    QStringList faults;
    allowed << d.expect.mayTell;
    for (const QString& m : d.expect.told) {
      allowed << m;
      if (!told.contains(m)) faults << "not told " + m;
    }
    const QString now = Shape(d.path);
    const QFileInfo at(d.path);
    const bool workFolder = d.row->id == FileId::WorkFolder || d.row->id == FileId::WorkStamp;
    const QStringList aside =
        workFolder ? QDir(spot.work).entryList({"Lexorin.old-*"}, QDir::AllEntries)
                   : at.dir().entryList({at.fileName() + ".damaged-*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
    switch (d.expect.outcome) {
      case Outcome::Aside:
        if (aside.size() != 1) faults << "kept beside: " + aside.join(',');
        else if (!workFolder && Shape(at.dir().filePath(aside.first())) != d.shape)
          faults << "kept beside as " + Shape(at.dir().filePath(aside.first())) + ", was " + d.shape;
        break;
      case Outcome::Made: {
        const struct stat st = LStat(d.path);
        const bool made = d.row->folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode);
        if (!made || st.st_uid != ::geteuid()) faults << "not made again: " + now;
        break;
      }
      case Outcome::Left:
        if (now != d.shape) faults << "changed: " + now + ", was " + d.shape;
        break;
      case Outcome::Any: break;
    }
    for (const QString& f : faults) {
      if (d.expect.pending) pendingFailures.push_back({&d, f});
      else ADD_FAILURE() << d.row->name << ": " << f.toStdString() << "\n" << app.traceText().toStdString();
    }
    if (d.expect.pending) pendingFaults[d.row] += faults.size();
  }
  for (const auto& [d, f] : pendingFailures)
    std::cout << "[ pending  ] " << label.toStdString() << " " << d->row->name << ": " << f.toStdString() << " ("
              << d->expect.pending << ")\n";
  for (const QString& m : told) {
    if (!kDamageMessages.contains(m) || allowed.contains(m)) continue;
    const bool pending = std::any_of(damaged.begin(), damaged.end(), [](const Damaged& d) { return d.expect.pending; });
    if (pending) std::cout << "[ pending  ] " << label.toStdString() << ": told " << m.toStdString() << "\n";
    else ADD_FAILURE() << "told " << m.toStdString() << " unasked\n" << app.traceText().toStdString();
  }

  // Nothing outside the work root changed.
  EXPECT_EQ(Listing(Tree(outside_)), Listing(outsideBefore));
  EXPECT_EQ(Shape(dir_.path() + "/beside.txt"), besideBefore);
  EXPECT_EQ(Listing(Tree(prepared_)), Listing(preparedBefore));

  // Nothing the learner made is lost: the records (in the user database,
  // one set aside, or brought back by the sync), the held upload, the
  // account, and the attempt this run made. A loss that a pending change
  // of a damaged row is to mend is reported, not counted.
  auto destroys = [&](std::initializer_list<FileId> ids) {
    return std::any_of(damaged.begin(), damaged.end(), [&](const Damaged& d) {
      return !d.keepsBytes && std::find(ids.begin(), ids.end(), d.row->id) != ids.end();
    });
  };
  auto judge = [&](bool ok, const QString& what, std::initializer_list<FileId> ids) {
    if (ok) return;
    for (const Damaged& d : damaged)
      if (d.expect.pending && (ids.size() == 0 || std::find(ids.begin(), ids.end(), d.row->id) != ids.end())) {
        std::cout << "[ pending  ] " << label.toStdString() << ": " << what.toStdString() << " (" << d.expect.pending
                  << ")\n";
        ++pendingFaults[d.row];
        return;
      }
    ADD_FAILURE() << what.toStdString() << "\n" << app.traceText().toStdString();
  };
  judge(ended, "hung", {});
  judge(Listing(Tree(spot.program)) == Listing(programBefore), "the program folder changed", {});
  const auto recordRows = {FileId::UserDatabase, FileId::CourseFolder, FileId::WorkFolder};
  QStringList found;
  for (const QString& db : FindNamed(spot.work, QRegularExpression("^userData\\.mdb(\\.damaged-.*)?$")))
    found << Records(db);
  Database::ReleaseShared();
  const bool destroyed = destroys(recordRows);
  if (!destroyed || courseLoads) {
    for (const QString& r : records_) {
      // The held attempt comes back through the server only once delivered.
      if (destroyed && r == "err " + kHeldSentence) continue;
      judge(found.contains(r), "record lost: " + r, recordRows);
    }
  }
  if (!destroys({FileId::UploadQueue, FileId::WorkFolder}))
    judge(HeldUploadKept(spot.work), "queued upload lost", {FileId::UploadQueue});
  if (!destroys({FileId::Settings, FileId::WorkFolder})) {
    bool account = false;
    for (const QString& f : FindNamed(spot.work, QRegularExpression("^setup\\.set(\\.damaged-.*)?$")))
      account = account || (S_ISREG(LStat(f).st_mode) && testenv::ReadFile(f).contains("pno=demo01"));
    judge(account, "account lost", {FileId::Settings});
  }
  if (courseLoads) {
    const bool checked = trace.contains("engine check recorded E1Q1 flag 1 state 2");
    judge(checked, "the check was not recorded", {});
    if (checked)
      judge(Records(spot.work + "/Lexorin/" + kCourse + "/userData.mdb").contains("err " + kWalkSentence),
            "the check's record is not in the user database", {});
    Database::ReleaseShared();
  }
  // Once the change has come, the flag must go so the row counts again.
  for (const auto& [row, count] : pendingFaults)
    if (count == 0)
      std::cout << "[ holds    ] " << label.toStdString() << " " << row->name << ": drop its pending flag\n";
  return {run, spot.work, trace};
}

class FileTableWalk : public PreparedRoot, public ::testing::WithParamInterface<std::tuple<Kind, Moment>> {};

// No row hides another: each name a row gives is found as that row (an
// earlier, wider pattern of the same place would take it).
TEST(FileTable, EachRowIsFoundByItsOwnNames) {
  std::set<FileId> ids;
  for (const FileRow& r : FileTable()) {
    EXPECT_TRUE(ids.insert(r.id).second) << r.name << " has two rows";
    for (QString name : QString::fromUtf8(r.name).split('|')) {
      name.replace("<code>", kCourse).replace("<name>", "Lexorin").replace("<uid>", "1000").replace("**", "x/y");
      name.replace('*', 'x');
      const FileRow* found = MatchFileRow(r.place, name);
      EXPECT_TRUE(found && found->id == r.id)
          << name.toStdString() << " is found as " << (found ? found->name : "nothing");
    }
  }
}

// A row added later is walked, or says why not.
TEST(FileTable, EveryRowIsWalkedOrSaysWhyNot) {
  for (const FileRow& r : FileTable()) {
    const bool rare = r.made == FileMade::WhileBusy || r.made == FileMade::Elsewhere;
    EXPECT_TRUE(WalkedName(r.id) || NotWalked().count(r.id) || rare) << r.name;
  }
}

// Where an entry below the work root belongs: its place and its path there.
std::pair<FilePlace, QString> PlaceInWorkRoot(const QString& rel) {
  const QString top = rel.section('/', 0, 0), rest = rel.section('/', 1);
  if (rest.isEmpty()) return {FilePlace::WorkRoot, top};
  if (top == "synteq") return {FilePlace::EngineFolder, rest};
  if (top == "orvanta") return {FilePlace::UpdaterFolder, rest};
  if (top.contains("-download.")) return {FilePlace::DownloadFolder, rest};
  if (top == "Lexorin") {
    const QString second = rest.section('/', 0, 0), below = rest.section('/', 1);
    if (below.isEmpty()) return {FilePlace::WorkFolder, second};
    if (second == "basic") return {FilePlace::PageSet, below};
    return {FilePlace::CourseFolder, below};
  }
  return {FilePlace::WorkRoot, rel};
}

// The program's roads, each once: a first start with a course installed, a
// unit and an exercise opened, a check, an exit; a start whose course
// differs from the server's (a sync); and an update from the stand-in,
// through the updater, to the updated program's start. Every file and
// folder they leave in the work root, the program folder and beside it has
// its row, and every row that every day's roads make is met.
TEST(FileTableRoads, EveryFileTheRoadsMakeHasItsRow) {
  testenv::LocalService svc;
  svc->setSetting("news", "");
  QTemporaryDir dir;
  const QString beside = dir.path() + "/apps";
  const QString program = beside + "/Lexorin";
  QString said;
  ASSERT_TRUE(testenv::InstallProgramFolder(program, &said)) << said.toStdString();
  testenv::WriteFile(program + "/servers.set",
                     ("default_server=" + svc.baseUrl() + "\r\nupdate_host=127.0.0.1:" +
                      QString::number(svc->port()) + "\r\n")
                         .toUtf8());
  const QString work = dir.path() + "/work";
  // What a first start, a course install and the account window leave.
  testenv::WriteFile(work + "/Lexorin/verify.set", "20130503-0830\r\n");
  CopyFolderTree(QStringLiteral(LEXORIN_COURSE_BUILD_DIR "/") + kCourse, work + "/Lexorin");
  testenv::WriteFile(work + "/Lexorin/setup.set", "pno=demo01\r\npassword=demo\r\nlastCourse=ENG101\r\n");
  auto options = [&](const QStringList& script) {
    ProgramOptions o;
    o.serverBase = svc.baseUrl();
    o.workRoot = work;
    o.program = program + "/Lexorin";
    o.script = script;
    o.env = {{"LEXORIN_SERVERS", program + "/servers.set"}};
    return o;
  };
  QSet<QString> seen;
  std::set<FileId> met;
  auto collect = [&] {
    for (const QString& rel : Tree(work).keys()) {
      // A set-aside work folder is the old one, whole: its rows are the work folder's.
      if (rel.startsWith("Lexorin.old-") && rel.contains('/')) continue;
      const auto [place, name] = PlaceInWorkRoot(rel);
      const FileRow* row = MatchFileRow(place, name);
      EXPECT_TRUE(row) << "no row for " << rel.toStdString();
      if (row) met.insert(row->id);
    }
    for (const QString& rel : Tree(program).keys()) {
      const FileRow* row = MatchFileRow(FilePlace::ProgramFolder, rel);
      EXPECT_TRUE(row) << "no row for the program folder's " << rel.toStdString();
      if (row) met.insert(row->id);
    }
    for (const QString& name : QDir(beside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
      if (name == "Lexorin") continue;
      const FileRow* row = MatchFileRow(FilePlace::BesideProgram, name);
      EXPECT_TRUE(row) << "no row for " << name.toStdString() << " beside the program folder";
      if (row) met.insert(row->id);
    }
  };

  {
    RunningProgram app(options({"wait frmMain visible", "open E1U1", "open QUIZ_E1Q1", "type I is a student.",
                                "enter", "wait upload delivered", "quit"}));
    ASSERT_TRUE(app.waitForExit(120000)) << app.traceText().toStdString();
    ASSERT_TRUE(app.trace().contains("script quit")) << app.traceText().toStdString();
  }
  collect();
  // The progress on this computer falls behind the server's: the load syncs.
  for (const char* f : {"userData.mdb", "Lexorin.mdb"})
    ASSERT_TRUE(CopyFileOverwrite(QStringLiteral(LEXORIN_COURSE_BUILD_DIR "/") + kCourse + "/" + kCourse + "/" + f,
                                  work + "/Lexorin/" + kCourse + "/" + f));
  {
    RunningProgram app(options({"wait frmMain visible", "quit"}));
    ASSERT_TRUE(app.waitForExit(120000)) << app.traceText().toStdString();
    EXPECT_TRUE(app.traceText().contains("sync applied")) << app.traceText().toStdString();
  }
  collect();

  // The update road: the stand-in offers the next version, the learner
  // agrees, the updater puts it in place and starts it.
  svc->setSetting("updater.dir", testenv::BinDir() + "/update");
  const QString next = ReadFileVersionStamp(testenv::BinDir() + "/../next/Lexorin");
  svc->setSetting("version.lxr", next.section('.', 0, 2));
  {
    ProgramOptions o = options({});
    o.autoAnswer = "YES";
    RunningProgram app(o);
    // The updated program opens its window; the updater ends after it.
    QElapsedTimer t;
    t.start();
    bool done = false;
    while (!done && t.elapsed() < 180000) {
      const QStringList all = app.trace();
      done = all.contains("updater started") && all.contains("frmMain visible") &&
             !all.filter(QRegularExpression("^updater end ")).isEmpty();
      if (!done) QThread::msleep(200);
    }
    const QStringList all = app.trace();
    for (const QString& l : all)
      if (l.startsWith("updater launched ")) ::kill(static_cast<pid_t>(l.section(' ', -1).toLongLong()), SIGKILL);
    ASSERT_TRUE(done) << app.traceText().toStdString();
  }
  EXPECT_EQ(ReadFileVersionStamp(program + "/Lexorin"), next);
  collect();

  for (const FileRow& r : FileTable()) {
    const bool everyDay = r.made == FileMade::EveryStart || r.made == FileMade::OnUse || r.made == FileMade::Installed;
    if (everyDay) {
      EXPECT_TRUE(met.count(r.id)) << r.name << " is made on every day's roads, but the walk never met it";
    }
  }
}

// Damage that only some files can have, walked as the rest.
class FileTableSpecial : public PreparedRoot {
 protected:
  static std::function<bool(const QString&)> Write(const QByteArray& bytes) {
    return [bytes](const QString& p) {
      Remove(p);
      testenv::WriteFile(p, bytes);
      return true;
    };
  }
};

// A version file that is not in the form the program writes holds no
// version: nothing is offered for download, the server's version is kept.
TEST_F(FileTableSpecial, AVersionFileCutToAFragmentHoldsNoVersion) {
  const Ran ran = Walk("version 1.", Moment::Start,
                       {{FileId::CourseVersion, Write("1."), {Outcome::Aside, {}}}});
  EXPECT_FALSE(ran.trace.contains("course outdated " + kCourse));
}

// A settings file whose last line lost its end is damaged: set aside, its
// whole lines kept, the learner told; no fragment of the password is sent.
TEST_F(FileTableSpecial, ASettingsFileCutInALineIsSetAsideWithItsWholeLines) {
  const Ran ran = Walk("setup cut", Moment::Start,
                       {{FileId::Settings, Write("lastCourse=ENG101\r\npno=demo01\r\npassword=de"),
                         {Outcome::Aside, {"2976"}}}});
  const QByteArray setup = testenv::ReadFile(ran.work + "/Lexorin/setup.set");
  EXPECT_FALSE(setup.contains("password=de")) << setup.toStdString();
  EXPECT_TRUE(setup.contains("lastCourse=ENG101\r\n")) << setup.toStdString();
}

// A work root whose path holds "registry.set" leaves the settings file as
// it is: no engine header in it, nothing set aside, nothing told.
TEST_F(FileTableSpecial, AWorkRootNamedLikeTheEngineSettingsLeavesTheSettingsAlone) {
  const Ran ran = Walk("registry.set path", Moment::Start, {}, "my.registry.settings/work");
  const QString work = ran.work;
  EXPECT_FALSE(testenv::ReadFile(work + "/Lexorin/setup.set").contains("settings for synteq"));
  EXPECT_EQ(QDir(work + "/Lexorin").entryList({"setup.set.damaged-*"}, QDir::AllEntries), QStringList());
}

// A damaged queue that may still hold uploads is kept aside; the learner is
// told where and is never stuck: the sync that the replaced record file
// asks for runs once the learner goes on without the kept uploads.
TEST_F(FileTableSpecial, ADamagedQueueWithUploadsIsKeptAndHoldsNoSyncForEver) {
  auto breakHeader = [](const QString& p) {
    QByteArray bytes = testenv::ReadFile(p);
    if (bytes.size() < 100) return false;
    bytes.replace(0, 16, QByteArray(16, 'x'));
    Remove(p);
    testenv::WriteFile(p, bytes);
    return true;
  };
  const Ran ran = Walk("queue with uploads", Moment::Start,
                       {{FileId::UploadQueue, breakHeader, {Outcome::Any, {"1008", "57"}}},
                        {FileId::UserDatabase, Write(Garbage()), {Outcome::Aside, {"1005"}}}});
  // Kept for recovery: still ".unread", or ".skipped" once the learner went on.
  const QStringList kept = QDir(ran.work).entryList(
      {"uploadqueue.mdb.damaged-*.unread", "uploadqueue.mdb.damaged-*.skipped"}, QDir::AllEntries | QDir::Hidden);
  EXPECT_EQ(kept.size(), 1);
  EXPECT_TRUE(ran.trace.join('\n').contains("sync applied")) << ran.trace.join(" | ").toStdString();
}

TEST_P(FileTableWalk, DamagedFilesAreToldKeptAndMadeAgain) {
  const auto [kind, moment] = GetParam();
  if (kind == Kind::OtherUser && ::geteuid() != 0) GTEST_SKIP() << "another user's file needs root to make";
  for (const Group& g : moment == Moment::Start ? StartGroups() : FirstUseGroups()) {
    std::vector<Target> targets;
    for (FileId id : g.rows) {
      const FileRow& row = FileRowOf(id);
      const Expect e = Expected(row, kind, moment);
      if (e.skip) continue;
      targets.push_back({id, [&, folder = row.folder](const QString& p) { return Apply(kind, p, folder, outside_); }, e,
                         (kind == Kind::Huge && !row.folder) || kind == Kind::OtherUser});
    }
    if (!targets.empty()) Walk(KindName(kind), moment, targets);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FileTableWalk,
                         ::testing::Combine(::testing::ValuesIn(std::vector<Kind>(kFileKinds)),
                                            ::testing::Values(Moment::Start, Moment::FirstUse)),
                         [](const ::testing::TestParamInfo<std::tuple<Kind, Moment>>& i) {
                           return std::string(KindName(std::get<0>(i.param))) +
                                  (std::get<1>(i.param) == Moment::Start ? "AtStart" : "AtFirstUse");
                         });

}  // namespace
