// The real program against what can happen to its files between two runs:
// damaged, missing, linked or huge files, a full disk, and a shared work
// root where other users leave files and links.
#include "platform/pump.h"
#include "tests/e2e/program.h"
#include "tests/support/smalldisk.h"
#include "tests/support/testenv.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kCourse = QStringLiteral("ENG101");

// Copies a folder with everything in it, modes and links as they are.
bool CopyTree(const QString& from, const QString& to) {
  return QProcess::execute("cp", {"-a", from, to}) == 0;
}

// Every regular file below root with its bytes (paths relative to root).
QMap<QString, QByteArray> Contents(const QString& root) {
  QMap<QString, QByteArray> out;
  QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (!it.fileInfo().isSymLink()) out.insert(QDir(root).relativeFilePath(path), testenv::ReadFile(path));
  }
  return out;
}

QStringList MessageIds(const QStringList& trace) {
  QStringList ids;
  for (const QString& line : trace)
    if (line.startsWith("msgbox ") && line != "msgbox replaced" && line != "msgbox kept") ids << line.mid(7);
  return ids;
}

bool IsCharDevice(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 && S_ISCHR(st.st_mode);
}

// One way a file can be found at the next start.
struct Damage {
  const char* name;
  std::function<void(const QString& path, const QString& outside)> apply;
};

void Replace(const QString& path) {
  QDir(path).removeRecursively();
  QFile::remove(path);
}

const Damage kDamages[] = {
    {"missing", [](const QString& p, const QString&) { Replace(p); }},
    {"empty", [](const QString& p, const QString&) { testenv::WriteFile(p, ""); }},
    {"zeroed",
     [](const QString& p, const QString&) {
       testenv::WriteFile(p, QByteArray(qMax<qint64>(QFileInfo(p).size(), 16), '\0'));
     }},
    {"cut",
     [](const QString& p, const QString&) {
       const QByteArray b = testenv::ReadFile(p);
       testenv::WriteFile(p, b.left(b.size() / 2));
     }},
    {"garbage",
     [](const QString& p, const QString&) {
       QByteArray g(4096, '\0');
       for (int i = 0; i < g.size(); ++i) g[i] = char((i * 131 + 17) ^ (i >> 3));
       testenv::WriteFile(p, g);
     }},
    {"folder",
     [](const QString& p, const QString&) {
       Replace(p);
       testenv::WriteFile(p + "/inside", "inside");
     }},
    {"link to outside",
     [](const QString& p, const QString& outside) {
       Replace(p);
       QFile::link(outside + "/" + QFileInfo(p).fileName(), p);
     }},
    {"link to a device",
     [](const QString& p, const QString&) {
       Replace(p);
       QFile::link("/dev/zero", p);
     }},
    {"huge",
     [](const QString& p, const QString&) {
       if (!QFileInfo::exists(p)) testenv::WriteFile(p, "");
       ::truncate(QFile::encodeName(p).constData(), qint64(2) << 30);
     }},
};

class FilesEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    svc_->setSetting("news", "");
    // One normal run leaves every file a start and a course load make.
    RunningProgram first({.serverBase = svc_.baseUrl(), .course = kCourse});
    ASSERT_TRUE(first.waitFor("course loaded " + kCourse)) << first.traceText().toStdString();
    // The page of the node it reopened is written last.
    first.waitFor("frmSchedule open NONE", 10000);
    prepared_ = dir_.path() + "/prepared";
    ASSERT_TRUE(CopyTree(first.workRoot(), prepared_));
    QFile::remove(prepared_ + "/.lexorin.lock");
  }

  // A copy of the prepared work root.
  QString Copy(const QString& name) {
    const QString to = dir_.path() + "/" + name;
    EXPECT_TRUE(CopyTree(prepared_, to));
    return to;
  }

  // Starts the program on root and waits for mark: the time it took, or -1.
  qint64 Start(const QString& root, const QString& mark, QStringList* trace,
               QList<QPair<QString, QString>> env = {}) {
    QElapsedTimer t;
    t.start();
    RunningProgram app({.serverBase = svc_.baseUrl(), .workRoot = root, .env = env});
    const bool reached = app.waitFor(mark, 60000);
    const qint64 ms = t.elapsed();
    // What the start writes after the mark, too.
    app.waitFor("frmMain visible", 10000);
    *trace = app.trace();
    return reached ? ms : -1;
  }

  testenv::LocalService svc_;
  QTemporaryDir dir_;
  QString prepared_;
};

}  // namespace

// Each kind of damage at each start-up file: the program starts about as
// fast as ever, loses nothing of the learner's, never writes outside its
// folder, and says so where it had to set the work folder aside.
TEST_F(FilesEndToEnd, DamagedFilesAtStart) {
  QTemporaryDir outside;
  const QString records = "Lexorin/" + kCourse + "/userData.mdb";
  const QByteArray userDb = testenv::ReadFile(prepared_ + "/" + records);
  ASSERT_FALSE(userDb.isEmpty());
  // The files the start and the course load read, beside the stamp.
  const QString version = "Lexorin/" + kCourse + "/" + kCourse + ".ver";
  const QStringList courseFiles = {"Lexorin/" + kCourse + "/node.set", version, "synteq/registry.set",
                                   "orvanta/updater", "orvanta/setup.txt"};
  for (const QString& f : courseFiles) ASSERT_TRUE(QFileInfo::exists(prepared_ + "/" + f)) << f.toStdString();

  QStringList trace;
  const QString loaded = "course loaded " + kCourse;
  // Normal starts between the damaged ones: the slowest is the yardstick,
  // so a busy machine does not count against the damaged starts.
  qint64 normal = 0;
  QStringList normalIds;
  int n = 0;
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.name);
    const qint64 plain = Start(Copy(QStringLiteral("normal%1").arg(n)), loaded, &trace);
    ASSERT_GT(plain, 0) << trace.join(" | ").toStdString();
    normal = std::max(normal, plain);
    if (n == 0) normalIds = MessageIds(trace);

    // The outside files links point at, one per name.
    for (const QString& f : courseFiles + QStringList{"verify.set", "setup.set"})
      testenv::WriteFile(outside.path() + "/" + QFileInfo(f).fileName(), "outside " + f.toUtf8());
    const QMap<QString, QByteArray> outsideBefore = Contents(outside.path());

    // The stamp.
    const QString a = Copy(QStringLiteral("stamp%1").arg(n));
    d.apply(a + "/Lexorin/verify.set", outside.path());
    qint64 ms = Start(a, "frmMain visible", &trace);
    EXPECT_GE(ms, 0) << trace.join(" | ").toStdString();
    EXPECT_LT(ms, normal + 2000);
    const QStringList aside = QDir(a).entryList({"Lexorin.old-*"}, QDir::Dirs);
    const bool freshFolder = QString(d.name) == "missing" || QString(d.name) == "empty" ||
                             QString(d.name) == "zeroed" || QString(d.name) == "cut" ||
                             QString(d.name) == "garbage";
    if (freshFolder) {
      ASSERT_EQ(aside.size(), 1);
      EXPECT_EQ(testenv::ReadFile(a + "/" + aside.first() + "/" + kCourse + "/userData.mdb"), userDb);
      EXPECT_TRUE(MessageIds(trace).contains("1102")) << trace.join(" | ").toStdString();
    } else {
      EXPECT_TRUE(aside.isEmpty());
      EXPECT_EQ(testenv::ReadFile(a + "/" + records), userDb);
      EXPECT_FALSE(MessageIds(trace).contains("1102"));
    }

    // The files of the start and of the course load, all at once.
    const QString b = Copy(QStringLiteral("course%1").arg(n));
    for (const QString& f : courseFiles) {
      // A version file with other text in it names another version: the
      // learner is asked to install the course again, no course loads.
      const bool otherText = QString(d.name) == "zeroed" || QString(d.name) == "cut" || QString(d.name) == "garbage";
      if (f != version || !otherText) d.apply(b + "/" + f, outside.path());
    }
    ms = Start(b, loaded, &trace);
    EXPECT_GE(ms, 0) << trace.join(" | ").toStdString();
    EXPECT_LT(ms, normal + 2000);
    EXPECT_EQ(MessageIds(trace), normalIds);
    EXPECT_EQ(testenv::ReadFile(b + "/" + records), userDb);

    // The learner's own settings.
    const QString c = Copy(QStringLiteral("setup%1").arg(n));
    const QString setup = c + "/Lexorin/setup.set";
    d.apply(setup, outside.path());
    ms = Start(c, "frmMain visible", &trace);
    EXPECT_GE(ms, 0) << trace.join(" | ").toStdString();
    EXPECT_LT(ms, normal + 2000);
    EXPECT_EQ(testenv::ReadFile(c + "/" + records), userDb);
    // What cannot be read as settings is still at its name, or kept beside it.
    const QStringList kept = QDir(c + "/Lexorin").entryList({"setup.set.damaged-*"}, QDir::AllEntries);
    const QString at = kept.isEmpty() ? setup : c + "/Lexorin/" + kept.first();
    if (QString(d.name) == "folder") {
      EXPECT_EQ(testenv::ReadFile(at + "/inside"), "inside");
    }
    if (QString(d.name) == "huge") {
      EXPECT_EQ(QFileInfo(at).size(), qint64(2) << 30);
    }

    EXPECT_EQ(Contents(outside.path()), outsideBefore);
    EXPECT_TRUE(IsCharDevice("/dev/zero"));
    ++n;
  }
}

// On a full disk the program still starts and opens the course; no file it
// had is cut or emptied, and the learner is told that the disk is full.
TEST_F(FilesEndToEnd, AFullDiskLeavesEveryFileWhole) {
  qint64 used = 0;
  for (const QByteArray& b : Contents(prepared_)) used += b.size();
  testenv::SmallDisk disk(used + (qint64(4) << 20));
  if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();
  const QString work = disk.path() + "/work";
  ASSERT_TRUE(CopyTree(prepared_, work));
  disk.fill();
  const QMap<QString, QByteArray> before = Contents(work);

  QStringList trace;
  // The notice comes once the main window is up.
  EXPECT_GE(Start(work, "msgbox 1101", &trace), 0) << trace.join(" | ").toStdString();
  EXPECT_TRUE(trace.contains("course loaded " + kCourse)) << trace.join(" | ").toStdString();
  const QMap<QString, QByteArray> after = Contents(work);
  for (auto it = before.cbegin(); it != before.cend(); ++it) {
    // The engine's checker is removed at every start, by design.
    if (it.key() == "synteq/synteq2.exe") continue;
    ASSERT_TRUE(after.contains(it.key())) << it.key().toStdString();
    EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
  }
}

// A sentence checked when the disk has only a few kilobytes left: an
// attempt that cannot be recorded for want of space says the disk is full
// (never only "try again"), and no file the learner had is cut.
TEST_F(FilesEndToEnd, ACheckOnANearlyFullDiskSaysTheDiskIsFull) {
  struct Case {
    int freeKb;
    const char* sentence;
    bool mustFail;  // too little room for any record
  };
  const Case cases[] = {{4, "He go to school.", true}, {16, "He go to school.", false},
                        {32, "He go to school.", false}, {16, "I am a student.", false}};
  qint64 used = 0;
  for (const QByteArray& b : Contents(prepared_)) used += b.size();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.freeKb) + " KB " + c.sentence);
    testenv::SmallDisk disk(used + (qint64(8) << 20));
    if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();
    const QString work = disk.path() + "/work";
    ASSERT_TRUE(CopyTree(prepared_, work));
    RunningProgram app({.serverBase = svc_.baseUrl(),
                        .script = {"wait course loaded " + kCourse, "open QUIZ_E1Q1", "wait disk nearly full",
                                   QStringLiteral("type ") + c.sentence, "enter", "wait engine check"},
                        .workRoot = work});
    ASSERT_TRUE(app.waitFor("script open QUIZ_E1Q1")) << app.traceText().toStdString();
    ASSERT_TRUE(app.waitUntil([&] { return app.traceText().contains("sentence set E1Q1"); }));
    app.waitFor("frmMain visible", 10000);
    PumpFor(500);  // what the opening writes after it
    const QMap<QString, QByteArray> before = Contents(work);
    disk.fill();
    const QString filler = disk.path() + "/filler";
    ASSERT_TRUE(QFile::resize(filler, QFileInfo(filler).size() - qint64(c.freeKb) * 1024));
    {
      QFile trace(app.runtimeDir() + "/trace.txt");
      ASSERT_TRUE(trace.open(QIODevice::Append));
      trace.write("disk nearly full\n");
    }
    auto told = [&] {
      const QStringList ids = MessageIds(app.trace());
      return ids.contains("1101") || ids.contains("1004");
    };
    const bool ended = app.waitUntil([&] { return told() || app.trace().contains("engine check recorded E1Q1 flag"); });
    ASSERT_TRUE(ended) << app.traceText().toStdString();
    app.waitUntil(told, 3000);
    const QStringList trace = app.trace();
    const bool recorded = std::any_of(trace.cbegin(), trace.cend(),
                                      [](const QString& l) { return l.startsWith("engine check recorded"); });
    EXPECT_FALSE(MessageIds(trace).contains("1004")) << trace.join(" | ").toStdString();
    if (c.mustFail) {
      EXPECT_FALSE(recorded);
    }
    if (!recorded) {
      EXPECT_TRUE(MessageIds(trace).contains("1101")) << trace.join(" | ").toStdString();
    }
    // Every file the learner had is whole: a failed write changed nothing.
    const QMap<QString, QByteArray> after = Contents(work);
    for (const QString& f : {QString("Lexorin/" + kCourse + "/userData.mdb"), QString("uploadqueue.mdb")}) {
      if (!recorded && before.contains(f)) {
        EXPECT_EQ(after.value(f), before.value(f)) << f.toStdString();
      }
    }
  }
}

// Another user's files and links in a shared, sticky work root: the program
// works in the learner's private folder inside it and never reads, changes
// or follows what it finds beside it.
TEST_F(FilesEndToEnd, ASharedWorkRootKeepsOthersOut) {
  QTemporaryDir sharedDir, home;
  const QString shared = sharedDir.path();
  ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
  const QString own = shared + QStringLiteral("/lexorin-%1").arg(::geteuid());
  ASSERT_TRUE(CopyTree(prepared_, own));
  ::chmod(QFile::encodeName(own).constData(), 0700);
  const QByteArray userDb = testenv::ReadFile(own + "/Lexorin/" + kCourse + "/userData.mdb");
  testenv::WriteFile(home.path() + "/notes.txt", "the learner's notes");

  // Planted before the learner's start: owned by another user where the
  // test may hand files over, else open to everyone.
  const QStringList planted = {"Lexorin", "uploadqueue.mdb", "uploadqueue.mdb-journal", "synteq", ".lexorin.lock",
                               "orvanta", "basic.exe", "lxrmain.exe", "lxrmain.exe.part"};
  testenv::WriteFile(shared + "/Lexorin/setup.set", "lastCourse=EVIL\r\npno=intruder\r\npassword=x\r\n");
  testenv::WriteFile(shared + "/Lexorin/verify.set", "20130503-0830\r\n");
  testenv::WriteFile(shared + "/uploadqueue.mdb", "not a queue of the learner's");
  testenv::WriteFile(shared + "/uploadqueue.mdb-journal", "a journal to replay");
  testenv::WriteFile(shared + "/synteq/registry.set", "coursePath=/\r\n");
  for (const char* link : {".lexorin.lock", "basic.exe", "lxrmain.exe", "lxrmain.exe.part"})
    QFile::link(home.path() + "/notes.txt", shared + "/" + link);
  QFile::link(home.path(), shared + "/orvanta");
  QDirIterator it(shared, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (path.startsWith(own)) continue;
    const QByteArray p = QFile::encodeName(path);
    if (::geteuid() == 0) ::lchown(p.constData(), 4242, 4242);
    if (!it.fileInfo().isSymLink()) ::chmod(p.constData(), it.fileInfo().isDir() ? 0777 : 0666);
  }
  const QMap<QString, QByteArray> homeBefore = Contents(home.path());
  QMap<QString, QByteArray> plantedBefore = Contents(shared);
  for (const QString& k : plantedBefore.keys())
    if (k.startsWith(QFileInfo(own).fileName() + "/")) plantedBefore.remove(k);

  QStringList trace;
  EXPECT_GE(Start(shared, "course loaded " + kCourse, &trace), 0) << trace.join(" | ").toStdString();
  EXPECT_FALSE(trace.join("\n").contains("EVIL"));
  EXPECT_EQ(testenv::ReadFile(own + "/Lexorin/" + kCourse + "/userData.mdb"), userDb);
  QMap<QString, QByteArray> plantedAfter = Contents(shared);
  for (const QString& k : plantedAfter.keys())
    if (k.startsWith(QFileInfo(own).fileName() + "/")) plantedAfter.remove(k);
  EXPECT_EQ(plantedAfter, plantedBefore);
  EXPECT_EQ(Contents(home.path()), homeBefore);
  QStringList names = QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  QStringList expected = planted + QStringList{QFileInfo(own).fileName()};
  names.sort();
  expected.sort();
  EXPECT_EQ(names, expected);
  EXPECT_EQ(QFileInfo(own).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                              QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
            QFile::Permissions());

  // A shared root that is not sticky lets others swap any folder in it: the
  // program says so and ends, having made and read nothing there.
  ::chmod(QFile::encodeName(shared).constData(), 0777);
  const QMap<QString, QByteArray> all = Contents(shared);
  RunningProgram refused({.serverBase = svc_.baseUrl(), .workRoot = shared});
  EXPECT_TRUE(refused.waitForExit(30000));
  EXPECT_TRUE(refused.trace().contains("warning 安全警告")) << refused.traceText().toStdString();
  EXPECT_FALSE(refused.trace().contains("frmMain visible"));
  EXPECT_EQ(Contents(shared), all);
  ::chmod(QFile::encodeName(shared).constData(), 01777);
}
