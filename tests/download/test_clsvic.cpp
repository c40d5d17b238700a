// The download class against the stand-in service: the order of its
// events, its result and what is left on disk, for every way a download
// ends.
#include "platform/clsVic.h"
#include "platform/files.h"
#include "tests/support/testenv.h"

#include <QCoreApplication>
#include <QFile>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <gtest/gtest.h>
#include <httplib.h>

namespace {

// Joins event words with spaces so a mismatch prints as one readable line in the failure message.
std::string Words(const QStringList& l) { return l.join(' ').toStdString(); }
// Goes through unsigned so a code with the top bit set, negative as an int, prints as eight
// upper-case hex digits such as 800C000B rather than with a minus sign.
QString Hex(int code) { return QString::number(static_cast<unsigned>(code), 16).toUpper(); }

// Records every event as a word; progress events collapse into one "prog"
// per run of them.
struct Recorder {
  QStringList events;
  // Counts every progress signal, while events keeps only one "prog" per run; lastIn and lastTotal
  // hold the figures of the latest one.
  int progEvents = 0;
  int lastIn = -1, lastTotal = -1;
  explicit Recorder(clsVic& v) {
    QObject::connect(&v, &clsVic::VicDLStart, [this] { events << "start"; });
    QObject::connect(&v, &clsVic::VicDLDone, [this] { events << "done"; });
    QObject::connect(&v, &clsVic::VicDLCancelled, [this] { events << "cancelled"; });
    QObject::connect(&v, &clsVic::VicDLCrash, [this](int code, QString text, bool cancelled) {
      events << QStringLiteral("crash:%1:%2:%3").arg(Hex(code), text, cancelled ? "cancelled" : "failed");
    });
    QObject::connect(&v, &clsVic::VicDLProg, [this](int in, int total) {
      ++progEvents;
      lastIn = in;
      lastTotal = total;
      // Only a progress signal right after a non-progress word adds "prog", so a download with
      // many chunks still matches the short expected lists.
      if (events.isEmpty() || events.last() != "prog") events << "prog";
    });
  }
};

// Serves one 300 KiB package, X1.giz, from a temporary folder through the local service and
// downloads it into a second temporary folder, so each test starts with no target file.
class ClsVicTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(packages_.isValid());
    package_ = QByteArray(300 * 1024, '\0');
    // Each byte depends on its position, so a copy with bytes missing, doubled or out of place
    // does not compare equal to package_.
    for (qsizetype i = 0; i < package_.size(); ++i) package_[i] = static_cast<char>((i * 7919) % 251);
    testenv::WriteFile(packages_.path() + "/X1.giz", package_);
    svc_->setSetting("download.dir", packages_.path());
    target_ = out_.path() + "/X1.giz";
  }
  // The admin query sets how the service answers later downloads until the next switch, which is
  // why each test switches back to mode=none at its end.
  void Switch(const QString& query) {
    httplib::Client c("127.0.0.1", svc_->port());
    ASSERT_TRUE(c.Get(("/_admin/download?" + query).toStdString().c_str()));
  }
  QString Url(const QString& name = "X1.giz") const { return svc_.baseUrl() + "lxr_download/" + name; }

  testenv::LocalService svc_;
  QTemporaryDir packages_, out_;
  QByteArray package_;
  QString target_;
};

TEST_F(ClsVicTest, EveryWayADownloadEnds) {
  struct Case {
    const char* name;
    QString fault;          // _admin/download query
    bool useRefusedPort;
    // Empty only when a start is refused because another download is running, as the busy test
    // below shows.
    std::optional<bool> result;
    QStringList events;
    bool fileKept;
  };
  const QString timeout = "crash:800C000B:Connection Timeout.:failed";
  const QList<Case> cases = {
      {"success", "mode=none", false, true, {"start", "prog", "done"}, true},
      {"no length: no progress events", "mode=nolength", false, true, {"start", "done"}, true},
      {"404", "mode=404", false, false, {"start", "crash:800C0006:File Not Found.:failed"}, false},
      {"short body", "mode=short", false, false, {"start", "prog", "crash:800C0008:Download Failure.:failed"}, false},
      {"stall", "mode=stall&ms=4000", false, false, {"start", "prog", timeout}, false},
      {"connection refused", "mode=none", true, false, {"start", "crash:800C0004:Cannot Connect:failed"}, false},
  };
  // A port nobody listens on: bind one, note it, let it go.
  int refused = 0;
  {
    // sin_port stays zero from the value-initialisation, so bind takes any free loopback port;
    // getsockname reads which one, and closing the socket leaves that port with no listener.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    refused = ntohs(a.sin_port);
    ::close(fd);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed first so fileKept judges only what this case left behind.
    QFile::remove(target_);
    Switch(c.fault);
    clsVic vic;
    // A one-second stall limit ends the 4000 ms stall case as a timeout long before the server
    // would resume.
    vic.options.stallSeconds = 1;
    Recorder rec(vic);
    const QString url = c.useRefusedPort ? QStringLiteral("http://127.0.0.1:%1/lxr_download/X1.giz").arg(refused) : Url();
    // The call returns only when the download has ended, so every event it raised is already in
    // rec.events here.
    EXPECT_EQ(vic.StartTheStinkinDownLoad(url, target_), c.result);
    EXPECT_EQ(Words(rec.events), Words(c.events));
    EXPECT_FALSE(vic.IsBinding());
    EXPECT_EQ(FileExists(target_), c.fileKept);
    EXPECT_FALSE(FileExists(target_ + ".part"));  // never a partial file
    if (c.fileKept) {
      EXPECT_EQ(testenv::ReadFile(target_), package_);
    }
  }
  Switch("mode=none");
}

TEST_F(ClsVicTest, ProgressCountsUpToTheTotal) {
  Switch("mode=trickle&ms=5&bytes=65536");
  clsVic vic;
  Recorder rec(vic);
  // The trickle mode sends 64 KiB at a time, so the 307200-byte package arrives in several chunks
  // and raises at least two progress signals.
  EXPECT_EQ(vic.StartTheStinkinDownLoad(Url(), target_), true);
  EXPECT_GE(rec.progEvents, 2);
  // The last report must show the whole package: in and total both equal 307200.
  EXPECT_EQ(rec.lastIn, package_.size());
  EXPECT_EQ(rec.lastTotal, package_.size());
  Switch("mode=none");
}

// KillVic from a progress handler ends the download as cancelled: part-way,
// and from the report of the last bytes, when the transfer itself has
// nothing left to do.
TEST_F(ClsVicTest, KillVicFromTheProgressHandlerCancels) {
  struct Case {
    const char* name;
    QString fault;
    std::function<bool(int, int)> killAt;
  };
  const QList<Case> cases = {
      {"part-way", "mode=trickle&ms=50&bytes=4096", [](int in, int) { return in > 0; }},
      {"at the last byte", "mode=none", [](int in, int total) { return in == total; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(target_);
    Switch(c.fault);
    clsVic vic;
    Recorder rec(vic);
    // Kept so the kill handler can be removed before the same object downloads again.
    const QMetaObject::Connection kill = QObject::connect(&vic, &clsVic::VicDLProg, [&](int in, int total) {
      if (c.killAt(in, total)) vic.KillVic();
    });
    EXPECT_EQ(vic.StartTheStinkinDownLoad(Url(), target_), false);
    // A cancel raises both the cancelled event and a crash carrying code 80004004 with its
    // cancelled flag set.
    EXPECT_EQ(Words(rec.events), "start prog cancelled crash:80004004:Unknown.:cancelled");
    EXPECT_FALSE(FileExists(target_));
    EXPECT_FALSE(FileExists(target_ + ".part"));
    // Without the handler the object is idle again and downloads the next file.
    QObject::disconnect(kill);
    Switch("mode=none");
    EXPECT_EQ(vic.StartTheStinkinDownLoad(Url(), target_), true);
  }
}

TEST_F(ClsVicTest, AStartWhileBusyReturnsEmptyAndLeavesTheRunningOneAlone) {
  clsVic vic;
  Recorder rec(vic);
  // Starts as true so an empty value afterwards proves the nested call ran and returned empty.
  std::optional<bool> inner = true;
  int starts = 0;
  QObject::connect(&vic, &clsVic::VicDLStart, [&] {
    // Only the first start tries the nested download; the running one is expected to raise start
    // once.
    if (++starts == 1) inner = vic.StartTheStinkinDownLoad(Url(), out_.path() + "/second.giz");
  });
  EXPECT_EQ(vic.StartTheStinkinDownLoad(Url(), target_), true);
  EXPECT_EQ(inner, std::nullopt);
  EXPECT_EQ(starts, 1);
  EXPECT_FALSE(FileExists(out_.path() + "/second.giz"));
  EXPECT_EQ(testenv::ReadFile(target_), package_);
}

// Needs no server: KillVic while idle raises only cancelled, and no cache entry is found to
// delete.
TEST(ClsVic, KillVicWhileIdleOnlyRaisesCancelled) {
  clsVic vic;
  Recorder rec(vic);
  vic.KillVic();
  EXPECT_EQ(Words(rec.events), "cancelled");
  EXPECT_FALSE(vic.IsBinding());
  EXPECT_EQ(vic.DeleteVicCache("http://127.0.0.1/x.giz"), 0);
}

// Codes outside the listed ones, including zero, the cancel code 80004004 and all bits set, give
// "Unknown.".
TEST(ClsVic, ErrorTexts) {
  const QList<QPair<unsigned, QString>> table = {
      {0x800C0002u, "Invalid URL."},         {0x800C0003u, "No Session."},
      {0x800C0004u, "Cannot Connect"},       {0x800C0005u, "Resource Not Found."},
      {0x800C0006u, "File Not Found."},      {0x800C0007u, "Data Not Available."},
      {0x800C0008u, "Download Failure."},    {0x800C0009u, "Authentication Failure."},
      {0x800C000Au, "No Valid Media."},      {0x800C000Bu, "Connection Timeout."},
      {0x800C000Cu, "Invalid Request."},     {0x800C000Du, "Unknown Protocol."},
      {0x800C000Eu, "Security Problem."},    {0x800C000Fu, "Cannot Load Data."},
      {0x800C0010u, "Cannot Instantiate Object."}, {0x800C0011u, "Default Action."},
      {0x800C0012u, "Unknown."},             {0x800C0013u, "QueryOption Unknown."},
      {0x800C0014u, "Redirect Failed."},     {0x800C0015u, "Redirect To Dir."},
      {0x800C0016u, "Cannot Lock Request."}, {0x800C0100u, "Code Download Declined."},
      {0x800C0200u, "Result Dispatched."},   {0x800C0300u, "Cannot Replace SFP File."},
      {0u, "Unknown."},                      {1u, "Unknown."},
      {0x800C0001u, "Unknown."},             {0x800C0017u, "Unknown."},
      {0x80004004u, "Unknown."},             {0xFFFFFFFFu, "Unknown."},
  };
  for (const auto& [code, text] : table) EXPECT_EQ(clsVic::GetErrorText(static_cast<int>(code)), text) << Hex(code).toStdString();
}

// Maps each kind of ending, with libcurl's result code and the HTTP status, to one fixed result
// code.
TEST(ClsVic, TransportFailuresMapToFixedCodes) {
  using K = DownloadOutcome::Kind;
  auto outcome = [](K kind, int curl, int status) {
    DownloadOutcome o;
    o.kind = kind;
    o.curlCode = curl;
    o.httpStatus = status;
    return o;
  };
  // HTTP statuses other than 404 and 401 fall to a download failure, as 500 shows, and a local
  // file fault gives a separate code from any transfer fault.
  const QList<QPair<DownloadOutcome, int>> table = {
      {outcome(K::Ok, 0, 200), 0},
      {outcome(K::Aborted, 0, 0), vic::kAbort},
      {outcome(K::HttpStatus, 22, 404), vic::kFileNotFound},
      {outcome(K::HttpStatus, 22, 401), vic::kAuthenticationFailure},
      {outcome(K::HttpStatus, 22, 500), vic::kDownloadFailure},
      {outcome(K::Transport, 3, 0), vic::kInvalidUrl},
      {outcome(K::Transport, 1, 0), vic::kUnknownProtocol},
      {outcome(K::Transport, 6, 0), vic::kResourceNotFound},
      {outcome(K::Transport, 7, 0), vic::kCannotConnect},
      {outcome(K::Transport, 28, 0), vic::kConnectionTimeout},
      {outcome(K::Transport, 18, 0), vic::kDownloadFailure},
      {outcome(K::LocalFile, 0, 200), vic::kCannotLoadData},
  };
  for (const auto& [o, code] : table) EXPECT_EQ(vic::ResultCodeFor(o), code) << Hex(code).toStdString();
}

}  // namespace

namespace {
// The object is deleted part-way through its own transfer; the start call must still return false
// and leave neither the target nor a ".part" file.
TEST_F(ClsVicTest, AnOwnerMayDeleteTheObjectFromAHandler) {
  Switch("mode=trickle&ms=30&bytes=8192");
  auto* vic = new clsVic;
  QObject::connect(vic, &clsVic::VicDLProg, [vic](int in, int) {
    if (in > 0) vic->deleteLater();
  });
  // deleteLater is served by the event pumping inside the transfer.
  QObject::connect(vic, &clsVic::VicDLProg, [] { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); });
  // QPointer turns null once the object is destroyed, which shows deleteLater really ran during
  // the transfer.
  QPointer<clsVic> watch(vic);
  EXPECT_EQ(vic->StartTheStinkinDownLoad(Url(), target_), false);
  EXPECT_TRUE(watch.isNull());
  EXPECT_FALSE(FileExists(target_));
  EXPECT_FALSE(FileExists(target_ + ".part"));
  Switch("mode=none");
}
}  // namespace
