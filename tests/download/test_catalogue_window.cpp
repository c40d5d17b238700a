// The catalogue window against the stand-in service, through the main
// window: install from the page into a fresh work folder, reinstall,
// failed downloads, the questions and the links it ignores; then the
// maintenance commands on the demo course.
#include "dialogs/courselist.h"
#include "dialogs/frmClassDownload.h"
#include "dialogs/frmClassSelect.h"
#include "foundation/appforms.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "mainwindow/frmMain.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/pump.h"
#include "platform/web/browserpane.h"
#include "tests/support/paneclick.h"
#include "tests/support/testenv.h"

#include <QDate>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>
#include <httplib.h>

namespace {

QStringList Lines(const QString& path) {
  QStringList l;
  ReadTextLines(path, &l, kSettingsFileLimit);
  return l;
}

class CatalogueWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    qputenv("LEXORIN_AUTOANSWER", "OK");
    RegisterMainWindowForms();
    RegisterCourseForms();
    SetProgramFolder(testenv::BinDir());
    trace_ = root_.traceToFile();
    root_.pointServersAt(svc_.baseUrl());
    svc_->setSetting("download.dir", testenv::BinDir() + "/courses");
    // The organisation edition fills a tree without asking for a plan.
    gsEdition = "LXC";
    gsPno = "demo01";
    gsPassword = "demo";
    work_ = root_.work();
    MakeFolder(work_ + "/basic");
    gbMainLoaded = false;
    gbLoading = false;
    main_ = frmMainInstance::Get();
    ASSERT_TRUE(gbMainLoaded);
    WaitUntil([] { return !frmClassSelectInstance::IsLoaded(); }, 5000);
  }
  void TearDown() override {
    frmClassDownloadInstance::Unload();
    frmClassSelectInstance::Unload();
    if (frmMainInstance::IsLoaded()) frmMainInstance::Unload();
    DoEvents();
    RegisteredForms() = AppForms{};
    SetProgramFolder(QString());
    qunsetenv("LEXORIN_AUTOANSWER");
    qunsetenv("LEXORIN_TRACE");
  }
  void Switch(const QString& query) {
    httplib::Client c("127.0.0.1", svc_->port());
    ASSERT_TRUE(c.Get(("/_admin/download?" + query).toStdString().c_str()));
  }
  // installed: the codes the page must be told (taken from the work folder).
  frmClassDownload* OpenCatalogue(const QString& installed) {
    frmClassDownload* c = frmClassDownloadInstance::Get();
    c->stallSeconds = 2;
    c->show();
    EXPECT_TRUE(c->webMain->WaitLoaded(30000));
    EXPECT_EQ(gsInstalledCourseIds, installed);
    return c;
  }
  int Links(frmClassDownload* c, const QString& href) {
    return c->webMain->RunScript(QStringLiteral("document.querySelectorAll('a[href=\"%1\"]').length").arg(href)).toInt();
  }
  int PackageRequests() {
    int n = 0;
    for (const service::Request& r : svc_->log()) n += r.page.endsWith(".giz") ? 1 : 0;
    return n;
  }
  QString Traced() const { return QString::fromUtf8(testenv::ReadFile(trace_)); }
  void Follow(frmClassDownload* c, const QString& url) {
    bool cancel = false;
    c->webMain_BeforeNavigate2(url, cancel);
    EXPECT_TRUE(cancel) << url.toStdString();
  }

  testenv::WorkRoot root_;
  testenv::LocalService svc_;
  QString trace_, work_;
  frmMain* main_ = nullptr;
};

TEST_F(CatalogueWindow, InstallsFromThePageThenAReinstallKeepsTheRecords) {
  frmClassDownload* c = OpenCatalogue("");
  EXPECT_EQ(Links(c, "cmd:ENG101"), 1);
  EXPECT_EQ(Links(c, "cmd:ENG102"), 1);
  EXPECT_EQ(Links(c, "cmd:re:ENG102"), 0);
  // The page moving itself to the same address, by a timer or a script
  // click, installs nothing.
  c->webMain->RunScript("setTimeout(function () { location.href = 'cmd:ENG102'; }, 100);"
                        "setTimeout(function () { document.querySelector('a[href=\"cmd:ENG102\"]').click(); }, 300); 1");
  PumpFor(1500);
  EXPECT_TRUE(frmClassDownloadInstance::IsLoaded());
  EXPECT_FALSE(Traced().contains("catalogue download")) << Traced().toStdString();
  EXPECT_TRUE(Traced().contains("program link dropped (not clicked): cmd:ENG102"));
  // The learner clicks the link on the page.
  ASSERT_TRUE(testenv::ClickLikeALearner(c->webMain, "a[href=\"cmd:ENG102\"]"));
  ASSERT_TRUE(WaitUntil([] { return !frmClassDownloadInstance::IsLoaded(); }, 60000));
  ASSERT_TRUE(WaitUntil([this] { return Traced().contains("installed ENG102"); }, 30000)) << Traced().toStdString();
  EXPECT_TRUE(Traced().contains("msgbox 2986"));
  EXPECT_TRUE(FileExists(work_ + "/ENG102/Lexorin.mdb"));
  EXPECT_EQ(Lines(work_ + "/ENG102.ies").mid(2), (QStringList{"NONE", "0", "2000/1/1", "2000/1/1"}));
  EXPECT_EQ(Lines(work_ + "/ENG102.ies").value(0), "ENG102");
  EXPECT_FALSE(FileExists(root_.path() + "/ENG102.giz"));
  EXPECT_FALSE(FileExists(root_.path() + "/ENG102.giz.part"));
  const QList<InstalledCourse> listed = ListInstalledCourses(work_, gsEdition);
  ASSERT_EQ(listed.size(), 1);
  EXPECT_EQ(listed.first().code, "ENG102");

  // It opens.
  QString id = "ENG102";
  frmClassSelect::ReloadClass(id);
  EXPECT_EQ(gsCourseId, "ENG102");
  EXPECT_GT(main_->NodeCount(), 1);

  // Records and a plan made before the reinstall survive it.
  {
    auto db = Database::Open(work_ + "/ENG102/userData.mdb");
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("INSERT INTO UserSntn(id, qcode, Sentence, date) VALUES(?, ?, ?, ?)",
                         {"1", "E2Q1", "I get up at seven.", "2026-12-12 10:00:00"}));
  }
  // Progress kept only in the course database (no server holds it).
  ASSERT_EQ(ExecuteSql(work_ + "/ENG102/Lexorin.mdb", "update unittree set VISITED = '3' where UNITID = 'E2Q1'"), 1);
  QStringList plan = Lines(work_ + "/ENG102.ies");
  plan[2] = "custom";
  plan[3] = "30";
  plan[4] = "2026/12/1";
  plan[5] = "2026/12/31";
  ASSERT_TRUE(WriteTextLines(work_ + "/ENG102.ies", plan));

  c = OpenCatalogue("ENG102,");
  EXPECT_EQ(Links(c, "cmd:re:ENG102"), 1);
  Follow(c, "cmd:re:ENG102");
  EXPECT_TRUE(Traced().contains("msgbox 2801"));
  EXPECT_EQ(Traced().count("installed ENG102"), 2);
  EXPECT_EQ(Lines(work_ + "/ENG102.ies"), plan);
  EXPECT_EQ(testenv::QueryRows(work_ + "/ENG102/userData.mdb", "SELECT Sentence FROM UserSntn"),
            QStringList{"I get up at seven."});
  EXPECT_EQ(testenv::QueryRows(work_ + "/ENG102/Lexorin.mdb", "SELECT VISITED FROM unittree WHERE UNITID = 'E2Q1'"),
            QStringList{"3"});
}

// The program running from a folder as the install step makes it (not the
// build's own folder) has everything a course install starts there.
TEST_F(CatalogueWindow, AnInstalledProgramInstallsFromThePage) {
  QTemporaryDir installRoot;
  const QString program = installRoot.path() + "/Lexorin";
  QString said;
  ASSERT_TRUE(testenv::InstallProgramFolder(program, &said)) << said.toStdString();
  SetProgramFolder(program);
  frmClassDownload* c = OpenCatalogue("");
  ASSERT_TRUE(testenv::ClickLikeALearner(c->webMain, "a[href=\"cmd:ENG101\"]"));
  ASSERT_TRUE(WaitUntil([this] { return Traced().contains("installed ENG101") || Traced().contains("install failed"); },
                        60000));
  ASSERT_TRUE(Traced().contains("installed ENG101")) << Traced().toStdString();
  EXPECT_FALSE(Traced().contains("msgbox 2998"));
  QString id = "ENG101";
  frmClassSelect::ReloadClass(id);
  EXPECT_EQ(gsCourseId, "ENG101");
  EXPECT_GT(main_->NodeCount(), 1);
}

TEST_F(CatalogueWindow, AFailedDownloadInstallsNothing) {
  // A package the server does not have says so; a broken transfer is a
  // network fault.
  // A full disk (here: a reserve larger than any disk) and a package over
  // the limit say what to do.
  const struct {
    QString mode;
    QString message;
    qint64 maxBytes = static_cast<qint64>(giz::kMaxPackageBytes);
    qint64 keepFree = DownloadOptions().keepFreeBytes;
  } cases[] = {{"404", "msgbox 2802\n"},
               {"short", "msgbox 1\n"},
               {"stall&ms=6000", "msgbox 1\n"},
               {"none", "msgbox 2803\n", static_cast<qint64>(giz::kMaxPackageBytes), qint64(1) << 60},
               {"nolength", "msgbox 2804\n", 4096}};
  for (const auto& [mode, message, maxBytes, keepFree] : cases) {
    SCOPED_TRACE(mode.toStdString());
    const int before = Traced().count(message);
    const int networkBefore = Traced().count("msgbox 1\n");
    Switch("mode=" + mode);
    frmClassDownload* c = OpenCatalogue("");
    c->maxPackageBytes = maxBytes;
    c->keepFreeBytes = keepFree;
    Follow(c, "cmd:ENG102");
    EXPECT_TRUE(frmClassDownloadInstance::IsLoaded());  // the learner may pick again
    EXPECT_TRUE(c->isEnabled());
    EXPECT_TRUE(c->webMain->isEnabled());
    EXPECT_TRUE(c->picProgressPanel->isHidden());
    EXPECT_FALSE(FolderExists(work_ + "/ENG102"));
    EXPECT_FALSE(FileExists(work_ + "/ENG102.ies"));
    EXPECT_FALSE(FileExists(root_.path() + "/ENG102.giz"));
    EXPECT_FALSE(FileExists(root_.path() + "/ENG102.giz.part"));
    EXPECT_FALSE(Traced().contains("installed"));
    EXPECT_EQ(Traced().count(message), before + 1);
    if (mode != "short" && !mode.startsWith("stall")) {
      EXPECT_EQ(Traced().count("msgbox 1\n"), networkBefore);
    }
    frmClassDownloadInstance::Unload();
    DoEvents();
  }
  Switch("mode=none");
}

// A catalogue page slow to come shows that it is loading; one that cannot
// be reached shows the network message, not a blank or the browser's
// error code.
TEST_F(CatalogueWindow, ASlowPageShowsItsLoadingAndAnUnreachableOneTheNetworkMessage) {
  svc_->setFault("lxr_download/default.asp", {service::FaultMode::Slow, 1500});
  frmClassDownload* c = frmClassDownloadInstance::Get();
  c->show();
  EXPECT_TRUE(WaitUntil([c] { return c->footMessage().contains(QStringLiteral("正在載入課程清單")); }, 1400));
  EXPECT_TRUE(c->webMain->WaitLoaded(30000));
  EXPECT_TRUE(WaitUntil([c] { return c->footMessage().isEmpty(); }, 2000));
  EXPECT_EQ(Links(c, "cmd:ENG101"), 1);
  svc_->clearFaults();
  frmClassDownloadInstance::Unload();
  DoEvents();

  // A port nothing listens on: the connection is refused.
  quint16 closed = 0;
  {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    closed = probe.serverPort();
  }
  gsClassServerURL = QStringLiteral("http://127.0.0.1:%1/").arg(closed);
  c = frmClassDownloadInstance::Get();
  c->show();
  ASSERT_TRUE(WaitUntil([this] { return Traced().contains("catalogue unreachable"); }, 20000));
  EXPECT_TRUE(WaitUntil([c] { return !c->webMain->IsBusy(); }, 10000));
  PumpFor(200);
  const QString shown = c->webMain->RunScript(QStringLiteral("document.body.innerText")).toString();
  EXPECT_TRUE(shown.contains(QStringLiteral("目前網路中斷或傳輸品質不佳，請檢查網路連線"))) << shown.toStdString();
  EXPECT_FALSE(shown.contains(QStringLiteral("ERR_")));
  EXPECT_TRUE(c->footMessage().isEmpty());
}

TEST_F(CatalogueWindow, CancellingTheDownloadOrTheQuestionDownloadsNothing) {
  // The close picture cancels a running download.
  Switch("mode=trickle&ms=100&bytes=2048");
  ASSERT_TRUE(root_.installBuiltCourse("ENG102"));
  frmClassDownload* c = OpenCatalogue("ENG102,");
  QTimer::singleShot(800, c, [c] {
    EXPECT_FALSE(c->picProgressPanel->isHidden());
    EXPECT_FALSE(c->webMain->isEnabled());
    EXPECT_NE(c->lblPercent->text(), "");
    c->imgClose_Click();
  });
  Follow(c, "cmd:ENG101");
  EXPECT_TRUE(frmClassDownloadInstance::IsLoaded());
  EXPECT_FALSE(FolderExists(work_ + "/ENG101"));
  EXPECT_FALSE(Traced().contains("msgbox 1\n"));  // no network notice for a cancel
  EXPECT_EQ(c->footMessage(), QStringLiteral("已取消下載，未安裝任何課程。"));
  Switch("mode=none");

  // A reinstall question answered with Cancel shows the catalogue again.
  qputenv("LEXORIN_AUTOANSWER", "CANCEL");
  svc_->clearLog();
  Follow(c, "cmd:re:ENG102");
  EXPECT_EQ(PackageRequests(), 0);
  EXPECT_TRUE(c->isVisible());
  // Links without a usable course code are ignored.
  for (const char* bad : {"cmd:", "cmd:../../x", "cmd:re:..%2Fx"}) Follow(c, bad);
  EXPECT_EQ(PackageRequests(), 0);
}

}  // namespace

namespace {

// Both roads into the catalogue: the course list's button, and loading a
// course whose version on the server is newer.
TEST_F(CatalogueWindow, TheCourseListButtonAndAnOutOfDateCourseOpenIt) {
  bool opened = false;
  auto closeWhenOpen = [&opened] {
    WaitUntil([] { return frmClassDownloadInstance::IsLoaded(); }, 5000);
    opened = frmClassDownloadInstance::IsLoaded() && frmClassDownloadInstance::Peek()->isVisible();
    frmClassDownloadInstance::Unload();
  };
  QTimer::singleShot(300, closeWhenOpen);
  frmClassSelectInstance::Get()->cmdDownload_Click();
  EXPECT_TRUE(opened);
  EXPECT_TRUE(WaitUntil([] { return !frmClassDownloadInstance::IsLoaded(); }, 5000));

  ASSERT_TRUE(root_.installBuiltCourse("ENG101"));
  testenv::WriteFile(work_ + "/ENG101/ENG101.ver", "0.1\r\n");  // the server holds 1.0
  opened = false;
  QTimer::singleShot(300, closeWhenOpen);
  QString id = "ENG101";
  frmClassSelect::ReloadClass(id);
  EXPECT_TRUE(Traced().contains("msgbox 2974"));
  EXPECT_TRUE(opened);
}

}  // namespace
