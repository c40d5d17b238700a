// The real program where its work root is contested: another user holding
// the name of the learner's private folder in a shared TMP, and copies of
// the program sharing one work root and its upload queue.
#include "foundation/globals.h"
#include "foundation/uploadqueue.h"
#include "platform/db.h"
#include "tests/e2e/program.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr uid_t kOther = 65534;  // nobody

// Waits, in steps of a tenth of a second, until done() holds; false after
// timeoutMs.
bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > timeoutMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

bool HasLineStarting(const QStringList& trace, const QString& start) {
  return std::any_of(trace.begin(), trace.end(), [&](const QString& l) { return l.startsWith(start); });
}

}  // namespace

// Another user who makes <TMP>/lexorin-<uid> first (a folder, a file, a
// link) locks the learner out no more: the program reaches its main window
// working in the learner's data folder, and leaves what he made, and the
// shared folder, as they were.
TEST(WorkRootEndToEnd, APrivateNameTakenByAnotherUserLocksNobodyOut) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs the superuser to plant files as another user";
  testenv::LocalService svc;
  svc->setSetting("news", "");
  const QString mine = QStringLiteral("lexorin-%1").arg(::geteuid());
  struct Case {
    const char* what;
    std::function<bool(const QString& name)> plant;
  } cases[] = {
      {"a folder anyone may write, with a file in it",
       [](const QString& p) {
         testenv::WriteFile(p + "/Lexorin/setup.set", "lastCourse=EVIL\r\n");
         return ::chmod(QFile::encodeName(p).constData(), 0777) == 0 &&
                ::lchown(QFile::encodeName(p + "/Lexorin/setup.set").constData(), kOther, kOther) == 0 &&
                ::lchown(QFile::encodeName(p + "/Lexorin").constData(), kOther, kOther) == 0;
       }},
      {"a file", [](const QString& p) { testenv::WriteFile(p, "theirs"); return true; }},
      {"a link to a folder of his", [](const QString& p) { return QFile::link(QDir::tempPath(), p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir shared, data;
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    const QString taken = shared.path() + "/" + mine;
    ASSERT_TRUE(c.plant(taken));
    ASSERT_EQ(::lchown(QFile::encodeName(taken).constData(), kOther, kOther), 0);
    const QStringList before = testenv::EntrySnapshot(shared.path());

    RunningProgram app({.serverBase = svc.baseUrl(), .workRoot = shared.path(), .env = {{"XDG_DATA_HOME", data.path()}}});
    ASSERT_TRUE(app.waitFor("frmMain visible")) << app.traceText().toStdString();
    const QStringList trace = app.trace();
    EXPECT_TRUE(HasLineStarting(trace, "private work folder taken: " + taken + ": ")) << app.traceText().toStdString();
    EXPECT_FALSE(HasLineStarting(trace, "warning"));
    EXPECT_FALSE(trace.join('\n').contains("EVIL"));
    const QString fallback = data.path() + "/lexorin";
    EXPECT_TRUE(QFileInfo::exists(fallback + "/Lexorin/verify.set"));
    EXPECT_TRUE(QFileInfo::exists(fallback + "/orvanta/setup.txt"));
    EXPECT_TRUE(QFileInfo::exists(fallback + "/.lexorin.lock"));
    EXPECT_EQ(testenv::EntrySnapshot(shared.path()), before);
  }
}

// Two copies on one work root whose lock cannot be held (a mount point at
// its name) both run, and neither sends the queue; the next copy that
// holds the lock sends each queued upload once. A damaged lock (the folder
// left when the mount goes) is set aside by one of two copies started
// together; the other ends as a second copy.
TEST(WorkRootEndToEnd, TwoCopiesOnOneWorkRootNeverSendAnUploadTwice) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting at the lock's name needs the superuser";
  testenv::LocalService svc;
  svc->setSetting("news", "");
  QTemporaryDir dir;
  const QString root = dir.path() + "/work";
  testenv::WriteFile(root + "/Lexorin/verify.set", "20130503-0830\r\n");
  testenv::WriteFile(root + "/Lexorin/setup.set", "pno=demo01\r\npassword=demo\r\nlastCourse=ENG101\r\n");
  ASSERT_TRUE(CopyFolderTree(QStringLiteral(LEXORIN_COURSE_BUILD_DIR "/ENG101"), root + "/Lexorin"));
  ::chmod(QFile::encodeName(root).constData(), 0700);

  QStringList sentences;
  for (int i = 1; i <= 8; ++i) sentences << QStringLiteral("Queued sentence number %1.").arg(i);
  {
    gsTmpPath = root;
    ASSERT_TRUE(uploadqueue::EnsureQueue());
    std::unique_ptr<Database> db = Database::Open(uploadqueue::QueuePath());
    ASSERT_TRUE(db);
    for (const QString& s : sentences)
      ASSERT_TRUE(db->exec("insert into uploadqueue (pno, pass, courseId, qcode, flag, errcode, s, queued)"
                           " values ('demo01', 'demo', 'ENG101', 'E1Q1', '3', '', ?, '#2026/1/1#')",
                           {s}));
    db.reset();
    Database::ReleaseShared();
    gsTmpPath.clear();
  }
  auto sent = [&svc](const QString& sentence) {
    int n = 0;
    for (const auto& r : svc->log())
      if (r.page == "p_all_proc_sentence.asp" && r.value("s") == sentence) ++n;
    return n;
  };

  const QString lock = root + "/.lexorin.lock";
  ASSERT_EQ(::mkdir(QFile::encodeName(lock).constData(), 0700), 0);
  if (::mount("tmpfs", QFile::encodeName(lock).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=4096") != 0)
    GTEST_SKIP() << "cannot mount here";
  {
    RunningProgram a({.serverBase = svc.baseUrl(), .workRoot = root});
    RunningProgram b({.serverBase = svc.baseUrl(), .workRoot = root});
    for (RunningProgram* p : {&a, &b}) {
      ASSERT_TRUE(p->waitFor("course loaded ENG101")) << p->traceText().toStdString();
      EXPECT_TRUE(HasLineStarting(p->trace(), "instance lock not held: " + lock + ": ")) << p->traceText().toStdString();
    }
    // A round would have begun at course load.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (const QString& s : sentences) EXPECT_EQ(sent(s), 0) << s.toStdString();
  }
  ASSERT_EQ(::umount2(QFile::encodeName(lock).constData(), MNT_DETACH), 0);

  {
    RunningProgram c({.serverBase = svc.baseUrl(), .workRoot = root});
    RunningProgram d({.serverBase = svc.baseUrl(), .workRoot = root});
    ASSERT_TRUE(WaitFor(
        [&] { return c.trace().contains("course loaded ENG101") || d.trace().contains("course loaded ENG101"); },
        60000));
    RunningProgram& holder = c.trace().contains("course loaded ENG101") ? c : d;
    RunningProgram& second = &holder == &c ? d : c;
    EXPECT_TRUE(second.waitFor("second instance")) << second.traceText().toStdString();
    EXPECT_TRUE(second.waitForExit());
    EXPECT_TRUE(holder.waitUntil([&] {
      return std::all_of(sentences.begin(), sentences.end(), [&](const QString& s) { return sent(s) > 0; });
    }, 30000));
    // Any second sending would come with the next round.
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  for (const QString& s : sentences) EXPECT_EQ(sent(s), 1) << s.toStdString();
  EXPECT_EQ(QDir(root).entryList({".lexorin.lock.damaged-*"}, QDir::Dirs | QDir::Hidden).size(), 1);
}
