#include "platform/big5.h"
#include "platform/files.h"
#include "platform/instance.h"
#include "tests/support/testenv.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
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
    char c = lock.acquire() ? '1' : '0';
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
    EXPECT_FALSE(second.acquire());
    EXPECT_EQ(QFileInfo(lockFile).lastModified(), before);
    // Another file (another work root) is free.
    SingleInstanceLock elsewhere(dir.path() + "/other.lock");
    EXPECT_TRUE(elsewhere.acquire());
  }
  char go = 'x';
  (void)!write(toChild[1], &go, 1);
  int status = 0;
  waitpid(pid, &status, 0);
  SingleInstanceLock third(lockFile);
  EXPECT_TRUE(third.acquire());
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
