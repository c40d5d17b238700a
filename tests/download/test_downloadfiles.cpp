// What a download does with the names it writes and with the disk: the
// partial file is made new, never written through a link or into a file
// that was already there; the finished file replaces its name in one step
// (a link there is replaced, not followed, and a rename that cannot be
// made fails instead of copying); a body over the size limit or the free
// space is cut off and leaves nothing behind.
#include "platform/clsVic.h"
#include "platform/download.h"
#include "tests/support/smalldisk.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <httplib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Everything that tells whether a file was touched: its kind, mode,
// owner, size, modification time and bytes.
QByteArray Fingerprint(const QString& path) {
  struct stat st {};
  if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return "missing";
  QByteArray f = QByteArray::number(st.st_mode) + ":" + QByteArray::number(st.st_uid) + ":" +
                 QByteArray::number(static_cast<qint64>(st.st_size)) + ":" +
                 QByteArray::number(static_cast<qint64>(st.st_mtim.tv_sec)) + "." +
                 QByteArray::number(static_cast<qint64>(st.st_mtim.tv_nsec));
  if (S_ISLNK(st.st_mode)) return f + ":" + QFile::symLinkTarget(path).toUtf8();
  if (S_ISREG(st.st_mode)) return f + ":" + testenv::ReadFile(path);
  return f;
}

class DownloadFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    package_ = QByteArray(300 * 1024, '\0');
    for (qsizetype i = 0; i < package_.size(); ++i) package_[i] = static_cast<char>((i * 7919) % 251);
    testenv::WriteFile(packages_.path() + "/X1.giz", package_);
    svc_->setSetting("download.dir", packages_.path());
  }
  void Switch(const QString& query) {
    httplib::Client c("127.0.0.1", svc_->port());
    ASSERT_TRUE(c.Get(("/_admin/download?" + query).toStdString().c_str()));
  }
  QString Url() const { return svc_.baseUrl() + "lxr_download/X1.giz"; }

  testenv::LocalService svc_;
  QTemporaryDir packages_;
  QByteArray package_;
};

TEST_F(DownloadFiles, NamesTakenBeforehandAreNeverWrittenThrough) {
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    std::function<void(const QString& dir, const QString& target)> plant;
    bool ok;
    QStringList kept;  // besides the learner's notes, left exactly as they were
    bool needsRoot;    // another user's file can only be made as root
  };
  const Case cases[] = {
      {"the name a link to the learner's file",
       [](const QString& dir, const QString& t) { QFile::link(dir + "/notes.txt", t); }, true, {}, false},
      {"the partial name a link to the learner's file",
       [](const QString& dir, const QString& t) { QFile::link(dir + "/notes.txt", t + ".part"); }, true, {}, false},
      {"the partial name a link to a file not there yet",
       [](const QString& dir, const QString& t) { QFile::link(dir + "/made-through-link", t + ".part"); }, true, {},
       false},
      {"the name a folder", [](const QString&, const QString& t) { testenv::WriteFile(t + "/inside", "x"); }, false,
       {"X1.giz", "X1.giz/inside"}, false},
      {"the partial name another user's file",
       [](const QString&, const QString& t) {
         testenv::WriteFile(t + ".part", "theirs");
         ::chmod(QFile::encodeName(t + ".part").constData(), 0666);
         ASSERT_EQ(::chown(QFile::encodeName(t + ".part").constData(), 65534, 65534), 0);
       },
       false, {"X1.giz.part"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.needsRoot && !root) continue;
    QTemporaryDir dir;
    const QString target = dir.path() + "/X1.giz";
    testenv::WriteFile(dir.path() + "/notes.txt", "the learner's notes");
    c.plant(dir.path(), target);
    QMap<QString, QByteArray> before;
    for (const QString& n : c.kept + QStringList{"notes.txt"}) before[n] = Fingerprint(dir.path() + "/" + n);
    const DownloadOutcome out = DownloadUrlToFile(Url(), target, {});
    EXPECT_EQ(out.ok(), c.ok) << out.text.toStdString();
    for (auto it = before.cbegin(); it != before.cend(); ++it)
      EXPECT_EQ(Fingerprint(dir.path() + "/" + it.key()), it.value()) << it.key().toStdString();
    EXPECT_FALSE(QFile::exists(dir.path() + "/made-through-link"));
    if (c.ok) {
      EXPECT_FALSE(QFileInfo(target).isSymLink());
      EXPECT_EQ(testenv::ReadFile(target), package_);
      EXPECT_EQ(QFileInfo(target).permissions() & (QFile::WriteGroup | QFile::WriteOther | QFile::ReadOther), 0);
      EXPECT_EQ(Fingerprint(target + ".part"), "missing");
    }
  }
}

TEST_F(DownloadFiles, ABodyOverTheLimitOrTheFreeSpaceIsCutOff) {
  testenv::SmallDisk disk(1 << 20);
  struct Case {
    const char* name;
    const char* mode;       // how the server sends the 300 KB
    qint64 maxBytes;
    qint64 keepFree;
    bool onSmallDisk;       // the target on a disk of 1 MB
    DownloadOutcome::Kind kind;
    qint64 atMostBytes;     // received before the transfer stopped
  };
  using K = DownloadOutcome::Kind;
  const Case cases[] = {
      {"within the limit", "none", 300 * 1024, 0, false, K::Ok, 300 * 1024},
      {"announced over the limit: refused before its body", "none", 100 * 1024, 0, false, K::TooLarge, 0},
      {"no length, over the limit: cut at it", "nolength", 100 * 1024, 0, false, K::TooLarge, 100 * 1024},
      {"announced over the free space", "none", 0, 800 * 1024, true, K::DiskFull, 0},
      {"no length, over the free space", "nolength", 0, 800 * 1024, true, K::DiskFull, 1024 * 1024},
      {"fits the small disk", "none", 0, 600 * 1024, true, K::Ok, 300 * 1024},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.onSmallDisk && !disk.ok()) continue;  // no right to mount a disk here
    QTemporaryDir plain;
    const QString dir = c.onSmallDisk ? disk.path() : plain.path();
    Switch(QStringLiteral("mode=") + c.mode);
    DownloadOptions options;
    options.maxBytes = c.maxBytes;
    options.keepFreeBytes = c.keepFree;
    const DownloadOutcome out = DownloadUrlToFile(Url(), dir + "/X1.giz", {}, options);
    EXPECT_EQ(out.kind, c.kind) << out.text.toStdString();
    EXPECT_LE(out.bytes, c.atMostBytes);
    const QStringList left = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    EXPECT_EQ(left, c.kind == K::Ok ? QStringList({"X1.giz"}) : QStringList()) << left.join(' ').toStdString();
    QFile::remove(dir + "/X1.giz");
  }
  if (!disk.ok()) GTEST_SKIP() << "the full-disk cases need the right to mount a small disk";
}

// The download class reports both with the system's codes, so its owners
// can say what to do instead of "network interrupted".
TEST_F(DownloadFiles, TheDownloadClassReportsALimitAndAFullDiskByTheirCodes) {
  QTemporaryDir dir;
  struct Case {
    qint64 maxBytes, keepFree;
    int code;
  };
  for (const Case c : {Case{1000, 0, vic::kTooLarge}, Case{0, qint64(1) << 60, vic::kDiskFull}}) {
    clsVic v;
    v.options.maxBytes = c.maxBytes;
    v.options.keepFreeBytes = c.keepFree;
    int code = 0;
    QObject::connect(&v, &clsVic::VicDLCrash, [&code](int n, QString, bool) { code = n; });
    EXPECT_EQ(v.StartTheStinkinDownLoad(Url(), dir.path() + "/X1.giz"), false);
    EXPECT_EQ(code, c.code);
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
  }
}

}  // namespace
