// The updater window with a scripted download object: the log lines of a
// cancelled download, closing the window, and the progress maths.
#include "platform/files.h"
#include "platform/pump.h"
#include "tests/support/testenv.h"
#include "updater/frmDownload.h"

#include <QDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Writes half a file, then waits (pumping) until KillVic, as the real class
// does while the server is silent.
class StallingDownload : public IVicDownload {
 public:
  bool killed = false;
  // Reports the start, writes 50000 of 100000 bytes and reports that progress, then pumps for up
  // to 10 s until KillVic sets killed; it then reports a crash and returns false, so Run ends in
  // DownloadFailed.
  std::optional<bool> StartTheStinkinDownLoad(const QString&, const QString& file) override {
    VicDLStart();
    testenv::WriteFile(file, QByteArray(50000, 'p'));
    VicDLProg(50000, 100000);
    WaitUntil([this] { return killed; }, 10000);
    VicDLCrash(static_cast<int>(0x80004004u), "Unknown.", true);
    return false;
  }
  // Setting killed ends the wait in StartTheStinkinDownLoad, and the test later checks it to prove
  // that closing the window reached this call.
  void KillVic() override {
    killed = true;
    VicDLCancelled();
  }
  int DeleteVicCache(const QString&) override { return 0; }
};

// Points TMP at a private folder so the partial download lands where the test can look for
// leftovers; the destructor undoes every setting, the factory included, so later tests start
// clean.
struct Env {
  QTemporaryDir dir;
  Env() {
    qputenv("TMP", dir.path().toLocal8Bit());
    qputenv("LEXORIN_AUTOANSWER", "OK");
    SetProgramFolder(dir.path() + "/own");
    QDir().mkpath(dir.path() + "/own");  // the install folder, writable
  }
  ~Env() {
    qunsetenv("TMP");
    qunsetenv("LEXORIN_AUTOANSWER");
    SetProgramFolder(QString());
    SetDownloadFactory(nullptr);
  }
};

QStringList Lines(QListWidget* l) {
  QStringList out;
  for (int i = 0; i < l->count(); ++i) out << l->item(i)->text();
  return out;
}

}  // namespace

TEST(frmDownloadWindow, ClosingDuringADownloadCancelsItAndDeletesThePartialFile) {
  Env env;
  StallingDownload* d = nullptr;
  // Keeps a raw pointer to the object the factory hands over, so the test can inspect it after Run
  // returns.
  SetDownloadFactory([&d](frmDownload*) {
    auto p = std::make_unique<StallingDownload>();
    d = p.get();
    return p;
  });
  frmDownload f;
  // Closes the window 300 ms in, while the stalling download is still waiting.
  QTimer::singleShot(300, &f, [&f] { f.close(); });
  EXPECT_EQ(f.Run({"lxr_updater", "h"}), UpdateOutcome::DownloadFailed);
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(d->killed);
  EXPECT_TRUE(f.cancelFlag());
  EXPECT_FALSE(FileExists(env.dir.path() + "/lxrmain.exe"));
  EXPECT_EQ(QDir(env.dir.path()).entryList({"lxr-download.*"}, QDir::AllEntries | QDir::Hidden), QStringList());
  EXPECT_EQ(Lines(f.lstStatus), QStringList({"啟動下載程序...", "暫存檔不存在", "下載中...", "取消下載程序中...",
                                             "取消請求已接收...", "下載程序已取消...", "下載失敗", "結束下載程序..."}));
  EXPECT_EQ(f.windowTitle(), "Lexorin線上更新");
  EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST(frmDownloadWindow, ProgressFollowsTheBytesWithinTheBar) {
  frmDownload f;
  f.show();
  const int bar = f.picProgress->width();
  struct Case {
    qint64 in, total;
    QString percent;
    int fillPx;  // -1: unchanged
  };
  // For a 300-pixel bar, 12.5% gives 0.125*300*15 = 562.5, which rounds to the even 562, and
  // 562/15 = 37 pixels; full gives (4500-30)/15 = 298, two pixels short of the bar.
  const Case cases[] = {
      {0, 1000, "0%", 1},
      {125, 1000, "12%", static_cast<int>(std::nearbyint(0.125 * bar * 15)) / 15},  // halves go to the even number
      {1000, 1000, "100%", (bar * 15 - 30) / 15},                                 // never quite full
      {5, 0, "100%", -1},                                                         // no length: no change
      {2000, 1000, "100%", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    const int before = f.picProgressInner->width();
    f.tmpDownloadClass_VicDLProg(c.in, c.total);
    EXPECT_EQ(f.lblPercent->text(), c.percent);
    // The fill is never narrower than 1 pixel, even at 0%.
    EXPECT_EQ(f.picProgressInner->width(), c.fillPx < 0 ? before : std::max(1, c.fillPx));
  }
}
