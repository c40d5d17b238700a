#include "platform/big5.h"
#include "platform/files.h"
#include "platform/instance.h"
#include "tests/support/smalldisk.h"
#include "tests/support/testenv.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

TEST(TextLines, SplitsToleratingEveryLineEnd) {
  struct Case {
    const char* text;
    QStringList lines;
  } cases[] = {
      {"", {}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb", {"a", "b"}},
      {"20130503-0830\r", {"20130503-0830"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"x\r\ny", {"x", "y"}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitLines(QString::fromLatin1(c.text)), c.lines) << c.text;
}

TEST(TextLines, WritesCrLfBig5AndReadsBack) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/t.set";
  const QStringList lines = {QStringLiteral("coursePath=/tmp/課程"), QStringLiteral("x=1")};
  ASSERT_TRUE(WriteTextLines(path, lines));
  const QByteArray bytes = testenv::ReadFile(path);
  EXPECT_EQ(bytes, ToBig5(QStringLiteral("coursePath=/tmp/課程\r\nx=1\r\n")));
  QStringList back;
  ASSERT_TRUE(ReadTextLines(path, &back, kSettingsFileLimit));
  EXPECT_EQ(back, lines);
  // The rewrite goes through a rename: no temporary file is left beside it.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"t.set"});
}

TEST(Big5, ConvertsBothWays) {
  EXPECT_EQ(Big5CodeToChar(0xA440), QChar(0x4E00));  // 一
  EXPECT_EQ(FromBig5(ToBig5(QStringLiteral("英文句型 ABC"))), QStringLiteral("英文句型 ABC"));
  EXPECT_EQ(ToBig5(QStringLiteral("一")), QByteArray("\xA4\x40"));
}

TEST(Folders, DeleteFolderForceRemovesReadOnlyContent) {
  QTemporaryDir dir;
  const QString root = dir.path() + "/w";
  testenv::WriteFile(root + "/sub/a.txt", "x");
  QFile::setPermissions(root + "/sub/a.txt", QFile::ReadOwner);
  QFile::setPermissions(root + "/sub", QFile::ReadOwner | QFile::ExeOwner);
  EXPECT_TRUE(DeleteFolderForce(root));
  EXPECT_FALSE(FolderExists(root));
  EXPECT_TRUE(DeleteFolderForce(root));  // a missing folder is fine
}

// Links are removed as links, at the folder's own path and below it; what
// they point to keeps every file.
TEST(Folders, DeleteFolderForceFollowsNoLink) {
  QTemporaryDir dir;
  const QString victim = dir.path() + "/victim";
  testenv::WriteFile(victim + "/keep.txt", "keep");
  const QString root = dir.path() + "/w";
  testenv::WriteFile(root + "/a.txt", "x");
  ASSERT_TRUE(QFile::link(victim, root + "/to-folder"));
  ASSERT_TRUE(QFile::link(victim + "/keep.txt", root + "/to-file"));
  ASSERT_TRUE(QFile::link(victim, dir.path() + "/link"));
  EXPECT_TRUE(DeleteFolderForce(dir.path() + "/link"));
  EXPECT_FALSE(QFileInfo(dir.path() + "/link").isSymLink());
  EXPECT_TRUE(DeleteFolderForce(root));
  EXPECT_FALSE(QFileInfo(root).exists());
  EXPECT_EQ(testenv::ReadFile(victim + "/keep.txt"), "keep");
  // A file is not a folder: left alone.
  EXPECT_FALSE(DeleteFolderForce(victim + "/keep.txt"));
  EXPECT_TRUE(QFile::exists(victim + "/keep.txt"));
}

TEST(SingleInstance, LockIsHeldUntilItsProcessDiesAndBelongsToItsFile) {
  QTemporaryDir dir;
  const QString lockFile = dir.path() + "/.lexorin.lock";
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  pid_t pid = fork();
  if (pid == 0) {
    SingleInstanceLock lock(lockFile);
    char c = lock.acquire() == SingleInstanceLock::State::Held ? '1' : '0';
    (void)!write(toParent[1], &c, 1);
    (void)!read(toChild[0], &c, 1);  // hold the lock until told
    _exit(0);
  }
  char got = 0;
  ASSERT_EQ(read(toParent[0], &got, 1), 1);
  EXPECT_EQ(got, '1');
  {
    const QDateTime before = QFileInfo(lockFile).lastModified();
    SingleInstanceLock second(lockFile);
    EXPECT_EQ(second.acquire(), SingleInstanceLock::State::HeldElsewhere);
    EXPECT_EQ(QFileInfo(lockFile).lastModified(), before);
    // Another file (another work root) is free.
    SingleInstanceLock elsewhere(dir.path() + "/other.lock");
    EXPECT_EQ(elsewhere.acquire(), SingleInstanceLock::State::Held);
  }
  char go = 'x';
  (void)!write(toChild[1], &go, 1);
  int status = 0;
  waitpid(pid, &status, 0);
  SingleInstanceLock third(lockFile);
  EXPECT_EQ(third.acquire(), SingleInstanceLock::State::Held);
}

namespace {

// The learner whose lock is taken: "nobody" when the test may hand files
// over (so another user's file can be planted), else the test's own user.
uid_t LockLearner() { return ::geteuid() == 0 ? 65534 : ::geteuid(); }

// lock_child started as the learner on lockFile; its first line.
class LockChild {
 public:
  explicit LockChild(const QString& lockFile) {
    const uid_t learner = LockLearner();
    if (::geteuid() == 0)
      proc_.setChildProcessModifier([learner] {
        if (::setresgid(learner, learner, learner) != 0 || ::setresuid(learner, learner, learner) != 0) ::_exit(3);
      });
    proc_.start(QCoreApplication::applicationDirPath() + "/lock_child", {lockFile});
  }
  ~LockChild() {
    proc_.closeWriteChannel();
    if (!proc_.waitForFinished(5000)) proc_.kill();
    proc_.waitForFinished(5000);
  }
  QString answer() {
    if (line_.isNull()) {
      QElapsedTimer t;
      t.start();
      while (!proc_.canReadLine() && t.elapsed() < 10000 && proc_.state() != QProcess::NotRunning)
        proc_.waitForReadyRead(100);
      line_ = QString::fromLocal8Bit(proc_.readLine()).trimmed();
    }
    return line_;
  }

 private:
  QProcess proc_;
  QString line_;
};

QStringList SetAside(const QString& dir) {
  return QDir(dir).entryList({".lexorin.lock.damaged-*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

}  // namespace

// Whatever stands at the lock's name that is not the learner's own regular
// file is set aside whole, a fresh lock is made and held, and a second
// copy finds it held; what no lock can be made at, the copy says so.
TEST(SingleInstance, ALockThatIsNotTheLearnersOwnFileIsSetAsideAndMadeAgain) {
  const bool root = ::geteuid() == 0;
  const uid_t learner = LockLearner();
  QTemporaryDir top;
  ::chmod(QFile::encodeName(top.path()).constData(), 0711);  // the learner may reach the folder below
  const QString outside = top.path() + "/notes.txt";
  testenv::WriteFile(outside, "the learner's notes");
  auto own = [learner](const QString& p) { return ::lchown(QFile::encodeName(p).constData(), learner, learner) == 0; };
  struct Case {
    const char* what;
    std::function<bool(const QString& lock)> plant;  // false: cannot be set up here
    const char* kept;  // the entry found set aside, "" when nothing is
  } cases[] = {
      {"a folder with a file in it",
       [&](const QString& p) {
         testenv::WriteFile(p + "/inside", "inside");
         return own(p) && own(p + "/inside");
       },
       "folder"},
      {"a pipe", [&](const QString& p) { return ::mkfifo(QFile::encodeName(p), 0600) == 0 && own(p); }, "pipe"},
      {"a link to the learner's notes", [&](const QString& p) { return QFile::link(outside, p) && own(p); }, "link"},
      {"a file the learner cannot read",
       [&](const QString& p) {
         testenv::WriteFile(p, "");
         return own(p) && ::chmod(QFile::encodeName(p), 0200) == 0;
       },
       "file"},
      {"another user's file",
       [&](const QString& p) {
         testenv::WriteFile(p, "theirs");
         return root;  // root's, while the learner is nobody
       },
       "file"},
      {"a second name of the learner's notes",
       [&](const QString& p) { return ::link(QFile::encodeName(outside), QFile::encodeName(p)) == 0; }, "file"},
      {"the learner's own lock", [&](const QString& p) { testenv::WriteFile(p, ""); return own(p); }, ""},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString dir = top.path() + QStringLiteral("/root%1").arg(n++);
    const QString lock = dir + "/.lexorin.lock";
    ASSERT_TRUE(QDir().mkpath(dir));
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    own(dir);
    if (QString(c.what).contains("second name")) own(outside);
    if (!c.plant(lock)) continue;
    {
      LockChild first(lock);
      EXPECT_EQ(first.answer(), "held");
      LockChild second(lock);
      EXPECT_EQ(second.answer(), "elsewhere");
    }
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(lock).constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_uid == learner && st.st_nlink == 1);
    const QStringList kept = SetAside(dir);
    if (!*c.kept) {
      EXPECT_TRUE(kept.isEmpty());
      continue;
    }
    ASSERT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
    const QFileInfo aside(dir + "/" + kept[0]);
    const QString kind = aside.isSymLink() ? "link" : aside.isDir() ? "folder" : aside.isFile() ? "file" : "pipe";
    EXPECT_EQ(kind, c.kept);
    if (kind == "folder") {
      EXPECT_EQ(testenv::ReadFile(aside.filePath() + "/inside"), "inside");
    }
    EXPECT_EQ(testenv::ReadFile(outside), "the learner's notes");
  }

  // Copies starting together on a damaged lock: one sets it aside, one
  // holds the fresh lock, and every other finds it held.
  {
    const QString dir = top.path() + "/together", lock = dir + "/.lexorin.lock";
    ASSERT_TRUE(QDir().mkpath(lock));
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    own(dir);
    own(lock);
    std::vector<std::unique_ptr<LockChild>> copies;
    for (int i = 0; i < 4; ++i) copies.push_back(std::make_unique<LockChild>(lock));
    QStringList answers;
    for (auto& c : copies) answers << c->answer();
    answers.sort();
    EXPECT_EQ(answers, QStringList({"elsewhere", "elsewhere", "elsewhere", "held"}));
    EXPECT_EQ(SetAside(dir).size(), 1);
  }

  // A copy slow at its repair (it holds the folder all the while): the
  // next one is the second copy, not one that runs without a lock.
  {
    const QString dir = top.path() + "/slow", lock = dir + "/.lexorin.lock";
    ASSERT_TRUE(QDir().mkpath(lock));
    ::chmod(QFile::encodeName(dir).constData(), 0700);
    own(dir);
    own(lock);
    const int repairing = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(repairing, LOCK_EX), 0);
    LockChild copy(lock);
    EXPECT_EQ(copy.answer(), "elsewhere");
    ::close(repairing);
    EXPECT_TRUE(SetAside(dir).isEmpty());
  }

  // A name nothing can be set aside from (a mount point): no lock, said so,
  // and the name left as it is.
  testenv::SmallDisk disk(1 << 20);
  if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();
  const QString mounted = disk.path() + "/.lexorin.lock";
  ASSERT_EQ(::mkdir(QFile::encodeName(mounted).constData(), 0700), 0);
  own(disk.path());
  own(mounted);
  ASSERT_EQ(::mount("tmpfs", QFile::encodeName(mounted).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4096"), 0);
  {
    LockChild copy(mounted);
    EXPECT_TRUE(copy.answer().startsWith("unavailable: " + mounted + ": ")) << copy.answer().toStdString();
  }
  EXPECT_TRUE(SetAside(disk.path()).isEmpty());
  ::umount2(QFile::encodeName(mounted).constData(), MNT_DETACH);
}

TEST(Files, ScratchTextIsReplacedWhole) {
  QTemporaryDir dir;
  const QString path = dir.path() + "/tmpSentence.txt";
  for (const QStringList& lines : {QStringList{"a long first line", "second"}, QStringList{"short"}, QStringList{},
                                   QStringList{QString::fromUtf8("中文"), "x"}}) {
    ASSERT_TRUE(WriteScratchTextLines(path, lines));
    QStringList back;
    ASSERT_TRUE(ReadTextLines(path, &back, kSettingsFileLimit));
    EXPECT_EQ(back, lines);
    EXPECT_EQ(testenv::ReadFile(path), ToBig5(JoinLinesCrLf(lines)));
  }
}

// ---- what may stand at a file's name --------------------------------------

namespace {
bool IsCharDevice(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 && S_ISCHR(st.st_mode);
}
}  // namespace

// A read takes a regular file within its bound, through no link, and never
// waits on a pipe or a device.
TEST(Files, ReadsTakeOnlyARegularFileWithinItsBound) {
  QTemporaryDir dir;
  const QString outside = dir.path() + "/outside.txt";
  testenv::WriteFile(outside, "not ours");
  struct Case {
    const char* what;
    std::function<void(const QString&)> make;
    bool read;
  } cases[] = {
      {"at the bound", [](const QString& p) { testenv::WriteFile(p, QByteArray(16, 'x')); }, true},
      {"empty", [](const QString& p) { testenv::WriteFile(p, ""); }, true},
      {"a byte over", [](const QString& p) { testenv::WriteFile(p, QByteArray(17, 'x')); }, false},
      {"huge", [](const QString& p) { testenv::WriteFile(p, ""); ::truncate(QFile::encodeName(p), qint64(3) << 30); },
       false},
      {"link to a file", [&](const QString& p) { QFile::link(outside, p); }, false},
      {"link to a device", [](const QString& p) { QFile::link("/dev/zero", p); }, false},
      {"folder", [](const QString& p) { QDir().mkpath(p); }, false},
      {"pipe", [](const QString& p) { ::mkfifo(QFile::encodeName(p), 0600); }, false},
      {"missing", [](const QString&) {}, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString path = dir.path() + QStringLiteral("/f%1").arg(n++);
    c.make(path);
    QByteArray out = "before";
    EXPECT_EQ(ReadAllBytes(path, &out, 16), c.read) << c.what;
    if (!c.read) {
      EXPECT_EQ(out, "before") << c.what;
    }
  }
}

// A write replaces the name itself: whatever a link points to keeps its
// bytes, a device stays a device, and a folder in the way is kept aside.
TEST(Files, AWriteReplacesTheNameNeverWhatItPointsTo) {
  QTemporaryDir dir;
  const QString outside = dir.path() + "/outside.txt";
  struct Case {
    const char* what;
    std::function<void(const QString&)> make;
  } cases[] = {
      {"link to a file", [&](const QString& p) { QFile::link(outside, p); }},
      {"second name of a file", [&](const QString& p) { ::link(QFile::encodeName(outside), QFile::encodeName(p)); }},
      {"link to a device", [](const QString& p) { QFile::link("/dev/null", p); }},
      {"dangling link", [&](const QString& p) { QFile::link(dir.path() + "/nowhere", p); }},
      {"folder", [](const QString& p) { testenv::WriteFile(p + "/inside.txt", "kept"); }},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testenv::WriteFile(outside, "not ours");
    const QString path = dir.path() + QStringLiteral("/w%1.set").arg(n++);
    c.make(path);
    ASSERT_TRUE(WriteTextLines(path, {"x=1"}));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(testenv::ReadFile(path), "x=1\r\n");
    EXPECT_EQ(testenv::ReadFile(outside), "not ours");
    EXPECT_TRUE(IsCharDevice("/dev/null"));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/nowhere"));
  }
  const QStringList aside = QDir(dir.path()).entryList({"w4.set.damaged-*"}, QDir::Dirs);
  ASSERT_EQ(aside.size(), 1);
  EXPECT_EQ(testenv::ReadFile(dir.path() + "/" + aside.first() + "/inside.txt"), "kept");
}

// Files used in place (databases, locks, scratch files) are made new, or
// found as a regular file of the user's own with one name.
TEST(Files, FilesUsedInPlaceAreTheUsersOwn) {
  QTemporaryDir dir;
  const QString outside = dir.path() + "/outside.txt";
  testenv::WriteFile(outside, "not ours");
  struct Case {
    const char* what;
    std::function<bool(const QString&)> make;  // false: cannot be set up here
    bool used;
  } cases[] = {
      {"missing", [](const QString&) { return true; }, true},
      {"own file", [](const QString& p) { testenv::WriteFile(p, "mine"); return true; }, true},
      {"link", [&](const QString& p) { return QFile::link(outside, p); }, false},
      {"second name", [&](const QString& p) { return ::link(QFile::encodeName(outside), QFile::encodeName(p)) == 0; },
       false},
      {"pipe", [](const QString& p) { return ::mkfifo(QFile::encodeName(p), 0600) == 0; }, false},
      {"folder", [](const QString& p) { return QDir().mkpath(p); }, false},
      {"another user's",
       [](const QString& p) {
         testenv::WriteFile(p, "theirs");
         return ::geteuid() == 0 && ::chown(QFile::encodeName(p), 4242, 4242) == 0;
       },
       false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.path() + QStringLiteral("/u%1").arg(n++);
    if (!c.make(path)) continue;
    QString why;
    const int fd = OpenOwnFile(path, O_RDWR | O_CREAT, 0600, &why);
    EXPECT_EQ(fd >= 0, c.used) << why.toStdString();
    if (fd >= 0) ::close(fd);
    if (!c.used) {
      EXPECT_FALSE(why.isEmpty());
    }
    EXPECT_EQ(testenv::ReadFile(outside), "not ours");
  }
  // A file made new belongs to the user alone from the start.
  struct stat st {};
  ASSERT_EQ(::lstat(QFile::encodeName(dir.path() + "/u0"), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The scratch writer opens its file the same way; what stands in its
  // way is kept beside it, so the scratch file is made again.
  for (const auto& [what, plant] : std::initializer_list<std::pair<const char*, std::function<bool(const QString&)>>>{
           {"link", [&](const QString& p) { return QFile::link(outside, p); }},
           {"folder", [](const QString& p) { return QDir().mkpath(p + "/inside"); }},
           {"pipe", [](const QString& p) { return ::mkfifo(QFile::encodeName(p), 0600) == 0; }}}) {
    SCOPED_TRACE(what);
    QTemporaryDir scratchDir;
    const QString scratch = scratchDir.path() + "/tmpSentence.txt";
    ASSERT_TRUE(plant(scratch));
    EXPECT_TRUE(WriteScratchTextLines(scratch, {"a"}));
    EXPECT_EQ(testenv::ReadFile(scratch), "a\r\n");
    EXPECT_EQ(QDir(scratchDir.path()).entryList({"tmpSentence.txt.damaged-*"}, QDir::AllEntries | QDir::System).size(),
              1);
    EXPECT_EQ(testenv::ReadFile(outside), "not ours");
  }
}

TEST(Files, CopiesStreamAFileWholeAndReplaceTheName) {
  QTemporaryDir dir;
  QByteArray big(3 * 1024 * 1024 + 5, Qt::Uninitialized);
  for (qsizetype i = 0; i < big.size(); ++i) big[i] = char(i * 7 + i / 4096);
  const QString from = dir.path() + "/package.giz";
  testenv::WriteFile(from, big);
  ::chmod(QFile::encodeName(from), 0775);
  const QString outside = dir.path() + "/outside.txt";
  testenv::WriteFile(outside, "not ours");
  const QString to = dir.path() + "/copy.giz";
  QFile::link(outside, to);
  ASSERT_TRUE(CopyFileOverwrite(from, to));
  EXPECT_EQ(testenv::ReadFile(to), big);
  EXPECT_EQ(testenv::ReadFile(outside), "not ours");
  struct stat st {};
  ::lstat(QFile::encodeName(to), &st);
  EXPECT_EQ(st.st_mode & 0777, 0755u);  // never writable by the group
  // The source is read through no link either.
  QFile::link(from, dir.path() + "/via-link");
  EXPECT_FALSE(CopyFileOverwrite(dir.path() + "/via-link", dir.path() + "/other"));
  EXPECT_FALSE(QFileInfo::exists(dir.path() + "/other"));
  EXPECT_EQ(QDir(dir.path()).entryList({"*.tmp-*"}, QDir::Files), QStringList());
}

// On a full disk no write cuts or empties the file it replaces, and the
// program hears that the disk is full.
namespace {
QStringList g_fullPaths;
void RecordFull(const QString& path) { g_fullPaths << path; }
}  // namespace

TEST(Files, AFullDiskLeavesEveryOldFileWhole) {
  testenv::SmallDisk disk(256 << 10);
  if (!disk.ok()) GTEST_SKIP() << disk.why().toStdString();
  const QByteArray old(3000, 'o');
  QTemporaryDir source;
  testenv::WriteFile(source.path() + "/big", QByteArray(64 * 1024, 'n'));
  struct Case {
    const char* name;
    std::function<bool(const QString&)> write;
  } cases[] = {
      {"atomic", [](const QString& p) { return WriteAllBytesAtomic(p, QByteArray(8192, 'n')); }},
      {"text", [](const QString& p) { return WriteTextLines(p, {QString(8192, 'n')}, true); }},
      {"copy", [&](const QString& p) { return CopyFileOverwrite(source.path() + "/big", p); }},
  };
  for (const Case& c : cases) testenv::WriteFile(disk.path() + "/" + c.name, old);
  testenv::WriteFile(disk.path() + "/scratch", "a\r\n");
  disk.fill();
  SetDiskFullHandler(&RecordFull);
  for (const Case& c : cases) {
    const QString path = disk.path() + "/" + c.name;
    EXPECT_FALSE(c.write(path)) << c.name;
    EXPECT_EQ(testenv::ReadFile(path), old) << c.name;
    EXPECT_TRUE(g_fullPaths.contains(path)) << c.name;
  }
  // A scratch file is rebuilt when needed: never half old, half new.
  EXPECT_FALSE(WriteScratchTextLines(disk.path() + "/scratch", {QString(64 * 1024, 'n')}));
  EXPECT_EQ(testenv::ReadFile(disk.path() + "/scratch"), "");
  SetDiskFullHandler(nullptr);
  EXPECT_EQ(QDir(disk.path()).entryList({"*.tmp-*"}, QDir::Files), QStringList());
}
