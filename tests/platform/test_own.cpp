#include "platform/files.h"
#include "platform/own.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr uid_t kOtherUser = 65534;

bool Chown(const QString& p) { return ::geteuid() == 0 && ::lchown(QFile::encodeName(p).constData(), kOtherUser, kOtherUser) == 0; }
bool Chmod(const QString& p, mode_t m) { return ::chmod(QFile::encodeName(p).constData(), m) == 0; }
}  // namespace

// Every kind of entry a planted name can be, judged for each kind of trust:
// only the learner's own of the right kind passes, and nothing behind a
// link, a pipe or a second name is ever opened for use.
TEST(Own, OneJudgementForEveryEntryAndKind) {
  QTemporaryDir dir;
  const QString outside = dir.path() + "/outside.txt";
  testenv::WriteFile(outside, "not ours");
  using Make = std::function<bool(const QString&)>;
  struct Case {
    const char* what;
    Make make;  // false: cannot be set up here (not root)
    bool file, closedFile, folder;
  } cases[] = {
      {"own file", [](const QString& p) { testenv::WriteFile(p, "mine"); return Chmod(p, 0644); }, true, true, false},
      {"own file others may write",
       [](const QString& p) { testenv::WriteFile(p, "mine"); return Chmod(p, 0666); }, true, false, false},
      {"own closed folder", [](const QString& p) { return QDir().mkpath(p) && Chmod(p, 0700); }, false, false, true},
      {"own folder others may write",
       [](const QString& p) { return QDir().mkpath(p) && Chmod(p, 01777); }, false, false, false},
      {"link to a file", [&](const QString& p) { return QFile::link(outside, p); }, false, false, false},
      {"link to a folder", [&](const QString& p) { return QFile::link(dir.path(), p); }, false, false, false},
      {"second name",
       [&](const QString& p) { return ::link(QFile::encodeName(outside), QFile::encodeName(p)) == 0; }, false,
       false, false},
      {"pipe", [](const QString& p) { return ::mkfifo(QFile::encodeName(p), 0600) == 0; }, false, false, false},
      {"another user's file", [](const QString& p) { testenv::WriteFile(p, "theirs"); return Chown(p); }, false,
       false, false},
      {"another user's folder", [](const QString& p) { return QDir().mkpath(p) && Chmod(p, 0700) && Chown(p); },
       false, false, false},
      {"missing", [](const QString&) { return true; }, false, false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString path = dir.path() + QStringLiteral("/e%1").arg(n++);
    if (!c.make(path)) continue;
    for (auto [kind, expected] : {std::pair{OwnKind::File, c.file}, std::pair{OwnKind::ClosedFile, c.closedFile},
                                  std::pair{OwnKind::Folder, c.folder}}) {
      SCOPED_TRACE(int(kind));
      const char* offence = nullptr;
      const int fd = OpenOwnAt(AT_FDCWD, QFile::encodeName(path).constData(), kind, O_RDWR, &offence);
      EXPECT_EQ(fd >= 0, expected) << (offence ? offence : "");
      if (fd >= 0) {
        ::close(fd);
      } else {
        EXPECT_NE(offence, nullptr);
      }
      QString why;
      EXPECT_EQ(IsOwn(path, kind, &why), expected);
      if (!expected) {
        EXPECT_TRUE(why.startsWith(path + ": ")) << why.toStdString();
      }
    }
  }
  EXPECT_EQ(testenv::ReadFile(outside), "not ours");
}

// A tree is judged entry by entry, at any depth, without following a link:
// the first entry that is not the learner's own and closed is named, with
// its path below the folder walked.
TEST(Own, ATreeIsJudgedEntryByEntryWithoutFollowingLinks) {
  QTemporaryDir outside;
  ::chmod(QFile::encodeName(outside.path()).constData(), 0777);  // a link to it is never walked into
  testenv::WriteFile(outside.path() + "/open.txt", "x");
  Chmod(outside.path() + "/open.txt", 0666);
  struct Case {
    const char* what;
    std::function<bool(const QString& top)> make;  // false: cannot be set up here
    const char* offence;                          // nullptr: the tree passes
    const char* where;
  } cases[] = {
      {"closed files and folders",
       [](const QString& t) { testenv::WriteFile(t + "/a/b/c.txt", "x"); return Chmod(t + "/a/b/c.txt", 0644); },
       nullptr, ""},
      {"a link of the learner's to an open folder",
       [&](const QString& t) { return QFile::link(outside.path(), t + "/a/out"); }, nullptr, ""},
      {"a file deep down others may write",
       [](const QString& t) { testenv::WriteFile(t + "/a/b/c.txt", "x"); return Chmod(t + "/a/b/c.txt", 0664); },
       "others may write it", "a/b/c.txt"},
      {"a folder others may write",
       [](const QString& t) { return QDir().mkpath(t + "/a/b") && Chmod(t + "/a/b", 0777); }, "others may write it",
       "a/b"},
      {"another user's file",
       [](const QString& t) { testenv::WriteFile(t + "/a/theirs", "x"); return Chmod(t + "/a/theirs", 0600) && Chown(t + "/a/theirs"); },
       "belongs to another user", "a/theirs"},
      {"another user's link",
       [&](const QString& t) { return QFile::link(outside.path(), t + "/a/out") && Chown(t + "/a/out"); },
       "belongs to another user", "a/out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QTemporaryDir dir;
    const QString top = dir.path() + "/top";
    ASSERT_TRUE(QDir().mkpath(top + "/a"));
    Chmod(top, 0700);
    if (!c.make(top)) continue;
    std::string where;
    const int fd = ::open(QFile::encodeName(top).constData(), O_RDONLY | O_DIRECTORY);
    const char* offence = OwnTreeOffence(fd, &where);
    EXPECT_STREQ(offence, c.offence);
    if (c.offence) {
      EXPECT_EQ(where, c.where);
    }
  }
}
