#include "platform/files.h"
#include "platform/gizformat.h"
#include "platform/process.h"
#include "tests/support/testenv.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
int RunPackage(const QString& package, const QString& target) {
  const long long pid = StartHidden(package, {"-d" + target + "/"});
  int code = -1;
  if (pid < 0 || !WaitForExit(pid, 20000, &code)) return -1;
  return code;
}
}  // namespace

TEST(Packages, ExtractEveryFileAndExitZero) {
  QTemporaryDir dir;
  testenv::WriteFile(dir.path() + "/src/a.htm", "<html>a</html>");
  testenv::WriteFile(dir.path() + "/src/ui/b.png", QByteArray("\x89PNG\0\1", 6));
  const QString pkg = dir.path() + "/p.giz";
  const int rc = StartHidden(testenv::ToolsDir() + "/gizpack",
                             {testenv::ToolsDir() + "/gizstub", pkg, dir.path() + "/src=basic"});
  int code = -1;
  ASSERT_TRUE(WaitForExit(rc, 20000, &code));
  ASSERT_EQ(code, 0);
  EXPECT_EQ(RunPackage(pkg, dir.path() + "/out"), 0);
  EXPECT_EQ(testenv::ReadFile(dir.path() + "/out/basic/a.htm"), "<html>a</html>");
  EXPECT_EQ(testenv::ReadFile(dir.path() + "/out/basic/ui/b.png"), QByteArray("\x89PNG\0\1", 6));
}

TEST(Packages, RefuseEntriesOutsideTheTargetFolder) {
  EXPECT_TRUE(giz::IsSafeEntryPath("basic/ui/a.png"));
  for (const char* bad : {"../evil", "a/../../evil", "/etc/passwd", "a//b", "./a", "a\\..\\b", ""})
    EXPECT_FALSE(giz::IsSafeEntryPath(bad)) << bad;

  QTemporaryDir dir;
  const QString pkg = dir.path() + "/bad.giz";
  std::string error;
  ASSERT_TRUE(giz::WritePackage((testenv::ToolsDir() + "/gizstub").toStdString(), pkg.toStdString(),
                                {{"good.txt", 0644, "ok"}, {"../escaped.txt", 0644, "bad"}}, &error));
  EXPECT_NE(RunPackage(pkg, dir.path() + "/out"), 0);
  EXPECT_FALSE(FileExists(dir.path() + "/escaped.txt"));
  EXPECT_FALSE(FileExists(dir.path() + "/out/good.txt"));  // refused whole
}

TEST(Packages, DamagedPackageFails) {
  QTemporaryDir dir;
  const QString pkg = dir.path() + "/p.giz";
  std::string error;
  ASSERT_TRUE(giz::WritePackage((testenv::ToolsDir() + "/gizstub").toStdString(), pkg.toStdString(),
                                {{"a.txt", 0644, std::string(1000, 'x')}}, &error));
  QByteArray bytes = testenv::ReadFile(pkg);
  // Claim a size far past the end of the file.
  const qsizetype sizeField = bytes.size() - 24 - 1000 - 8;
  bytes[sizeField + 2] = '\x7f';
  testenv::WriteFile(pkg, bytes);
  QFile::setPermissions(pkg, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  EXPECT_NE(RunPackage(pkg, dir.path() + "/out"), 0);
}
