#include "mainwindow/courseinstall.h"

#include "foundation/coursedb.h"
#include "foundation/coursepaths.h"
#include "foundation/helpers.h"
#include "foundation/userdb.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/trace.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace {

constexpr QFile::Permissions kOwnFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOwnFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

bool IsCode(const QString& s) {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]+$"));
  return re.match(s).hasMatch();
}

// Why an entry of the course folder (its path below it) is no course
// file, or empty. The learner's records and every database's companion
// files (a journal SQLite would replay into the database at its next
// open) are never a package's to bring.
QString ForeignEntry(const QString& rel) {
  const QString name = QFileInfo(rel).fileName().toLower();
  for (const char* suffix : {"-journal", "-wal", "-shm"})
    if (name.endsWith(QLatin1String(suffix))) return QStringLiteral("a database journal");
  if (name.startsWith(QLatin1String("userdata.mdb"))) return QStringLiteral("the learner's records");
  if (name.startsWith(QLatin1String("lexorin.mdb")) && rel != QLatin1String("Lexorin.mdb"))
    return QStringLiteral("a second course database");
  return QString();
}

// False when key, without regard to case, is in seen already.
bool Unique(QSet<QString>* seen, const QString& key) {
  const QString folded = key.toCaseFolded();
  if (seen->contains(folded)) return false;
  seen->insert(folded);
  return true;
}

// What the staged package holds, checked against the one course it may
// bring. Sets folder and plan to the staged names (the plan may be
// missing); false with the reason for anything else in it.
bool CheckStaged(const QString& stage, const QString& code, QString* folder, QString* plan, QString* error) {
  const QFileInfoList top =
      QDir(stage).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  for (const QFileInfo& e : top) {
    const QString name = e.fileName();
    if (!e.isSymLink() && e.isDir() && folder->isEmpty() && name.compare(code, Qt::CaseInsensitive) == 0) {
      *folder = name;
    } else if (!e.isSymLink() && e.isFile() && plan->isEmpty() &&
               name.compare(code + QStringLiteral(".ies"), Qt::CaseInsensitive) == 0) {
      *plan = name;
    } else {
      *error = QStringLiteral("the package holds %1, outside course %2").arg(name, code);
      return false;
    }
  }
  if (folder->isEmpty() || !QFileInfo(stage + "/" + *folder + "/Lexorin.mdb").isFile()) {
    *error = QStringLiteral("the package does not hold %1").arg(code);
    return false;
  }
  // Inside the course folder only the course's own plain files and
  // folders (the extractor writes nothing else).
  const QString course = stage + "/" + *folder;
  const QDir base(course);
  QSet<QString> seen;
  QDirIterator it(course, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo fi(it.next());
    const QString rel = base.relativeFilePath(fi.filePath());
    if (fi.isSymLink() || (!fi.isFile() && !fi.isDir())) {
      *error = QStringLiteral("the package holds a link or device: %1").arg(rel);
      return false;
    }
    if (const QString why = ForeignEntry(rel); !why.isEmpty()) {
      *error = QStringLiteral("the package holds %1: %2").arg(rel, why);
      return false;
    }
    // Two names one file on a disk that ignores case (or to the merge,
    // which finds names that way): the second would overwrite the first.
    if (!Unique(&seen, rel)) {
      *error = QStringLiteral("the package holds %1 twice, in another case").arg(rel);
      return false;
    }
  }
  const CourseDbCheck db = CheckCourseDatabase(course + "/Lexorin.mdb", CourseDbUse::Package);
  if (!db.ok) {
    *error = QStringLiteral("the course database is unusable: %1").arg(db.problem);
    return false;
  }
  return true;
}

bool CopyOwn(const QString& src, const QString& dest, QString* error) {
  if (!MakeFolder(QFileInfo(dest).path(), 0700) || !CopyFileOverwrite(src, dest) ||
      !QFile::setPermissions(dest, kOwnFile)) {
    *error = QStringLiteral("cannot write %1").arg(dest);
    return false;
  }
  return true;
}

// Moves the checked course into the work folder, under the names already
// there (in whatever case), keeping the learner's records and plan.
bool Merge(const QString& stage, const QString& stagedFolder, const QString& stagedPlan, const QString& work,
           const QString& code, QString* error) {
  const QString courseName = FindEntryNoCase(work, code);
  const QString dest = work + "/" + courseName;
  const QString src = stage + "/" + stagedFolder;
  const QString oldDb = dest + "/" + FindEntryNoCase(dest, QStringLiteral("Lexorin.mdb"));
  if (FileExists(oldDb)) {
    // Progress kept offline lives only here; an old database that is
    // damaged (or built to hang) leaves the new course as it came.
    QString why;
    const CourseDbCheck old = CheckCourseDatabase(oldDb, CourseDbUse::Installed);
    if (!old.ok)
      Trace("unit states not carried: " + old.problem);
    else if (!CarryUnitStates(oldDb, src + "/Lexorin.mdb", &why))
      Trace("unit states not carried: " + why);
    // A journal of the old database left beside it would be replayed into
    // the new one.
    for (const char* suffix : {"-journal", "-wal", "-shm"})
      if (QFileInfo::exists(oldDb + QLatin1String(suffix))) MoveAside(oldDb + QLatin1String(suffix), QStringLiteral("old"));
  }
  MakeFolder(dest, 0700);
  QFile::setPermissions(dest, kOwnFolder);
  QDirIterator it(src, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  const QDir base(src);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString rel = base.relativeFilePath(file);
    QString target = dest + "/" + rel;
    if (rel == QLatin1String("Lexorin.mdb")) target = oldDb;
    if (!CopyOwn(file, target, error)) return false;
  }
  for (QDirIterator d(dest, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories); d.hasNext();)
    QFile::setPermissions(d.next(), kOwnFolder);
  // The learner's records are the program's to make, never the package's.
  const QString records = dest + "/" + FindEntryNoCase(dest, QStringLiteral("userData.mdb"));
  if (!QFileInfo::exists(records)) {
    QString why;
    if (!CreateUserDatabase(records, &why) || !QFile::setPermissions(records, kOwnFile)) {
      *error = QStringLiteral("cannot make the learner's records: %1").arg(why);
      return false;
    }
  }
  if (!stagedPlan.isEmpty()) {
    const QString plan = work + "/" + FindEntryNoCase(work, code + QStringLiteral(".ies"));
    if (FileExists(plan)) {
      QFile::setPermissions(plan, kOwnFile);
      return true;
    }
    if (!CopyOwn(stage + "/" + stagedPlan, plan, error)) return false;
  }
  return true;
}

}  // namespace

QString CourseCodeOfPackageFile(const QString& package) {
  const QString name = QFileInfo(package).fileName();
  if (!name.endsWith(QStringLiteral(".giz"), Qt::CaseInsensitive)) return QString();
  const QString code = name.chopped(4);
  return IsCode(code) ? code.toUpper() : QString();
}

bool CarryUnitStates(const QString& fromDb, const QString& toDb, QString* error) {
  Recordset old = Recordset::Open(fromDb, QStringLiteral("select UNITID, VISITED from unittree"));
  if (!old.ok()) {
    *error = fromDb + ": " + old.error();
    return false;
  }
  QString err;
  auto db = Database::Open(toDb, &err);
  if (!db) {
    *error = toDb + ": " + err;
    return false;
  }
  Transaction tx(*db);
  for (; !old.EOF_(); old.MoveNext()) {
    const QString state = old.Field(QStringLiteral("VISITED")).trimmed();
    // Only the three states the tree knows travel.
    if (state != u"1" && state != u"2" && state != u"3") continue;
    if (!db->exec(QStringLiteral("update unittree set VISITED = ? where trim(UNITID) = ?"),
                  {state, old.Field(QStringLiteral("UNITID")).trimmed()}, &err)) {
      *error = toDb + ": " + err;
      return false;
    }
  }
  if (!tx.commit()) {
    *error = toDb + ": commit failed";
    return false;
  }
  return true;
}

InstallOutcome InstallCoursePackage(const QString& package, const QString& root, const QString& workFolder,
                                    const InstallOptions& options) {
  InstallOutcome out;
  const QString code = options.expectedCourse.trimmed();
  if (!IsCode(code)) {
    out.error = QStringLiteral("no course named for the package");
    return out;
  }
  const QString unique = QStringLiteral("classdata") + GetUniqueNo();
  const QString copy = root + "/" + unique + ".giz";
  const QString stage = root + "/" + unique;
  if (!CopyFileOverwrite(package, copy)) {
    out.error = QStringLiteral("cannot copy %1").arg(package);
    return out;
  }
  const QString extractor =
      options.extractor.isEmpty() ? ProgramFolder() + QStringLiteral("/lexorin-extract") : options.extractor;
  int exitCode = kStillActive;
  const long long pid = StartHidden(extractor, {copy, QStringLiteral("-d") + stage + "/"});
  if (pid < 0) {
    out.error = QStringLiteral("cannot start %1").arg(extractor);
  } else if (!WaitForExit(pid, options.timeoutMs, &exitCode)) {
    KillProcess(pid);
    WaitForExit(pid, 5000, &exitCode);
    out.error = QStringLiteral("the extractor did not end in time and was stopped");
  } else if (exitCode != 0) {
    out.error = QStringLiteral("the extractor failed with exit code %1").arg(exitCode);
  }
  DeleteFile(copy);

  QString stagedFolder, stagedPlan;
  if (out.error.isEmpty() && CheckStaged(stage, code, &stagedFolder, &stagedPlan, &out.error)) {
    MakeFolder(workFolder, 0700);
    if (Merge(stage, stagedFolder, stagedPlan, workFolder, code, &out.error)) {
      out.ok = true;
      out.courses = QStringList{code};
    }
  }
  DeleteFolderForce(stage);
  if (out.ok) {
    const QString folder = workFolder + "/" + FindEntryNoCase(workFolder, code);
    DeleteFile(folder + "/" + FindEntryNoCase(folder, code + QStringLiteral(".ver")));
  }
  return out;
}
