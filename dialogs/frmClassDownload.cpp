#include "dialogs/frmClassDownload.h"

#include "platform/clsVic.h"
#include "dialogs/courselist.h"
#include "dialogs/frmClassSelect.h"
#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "foundation/msgbox.h"
#include "foundation/skinpaint.h"
#include "mainwindow/frmMain.h"
#include "platform/files.h"
#include "platform/pump.h"
#include "platform/trace.h"
#include "platform/twips.h"
#include "foundation/ui/pagefailure.h"
#include "platform/web/browserpane.h"

#include <QLabel>
#include <QPixmap>
#include <QTimer>

namespace {
constexpr int kW = 720;
constexpr int kH = 520;
constexpr int kFootH = 62;
constexpr int kBarW = 540;
constexpr int kBarH = 14;
// A page that comes within this time shows no loading sign.
constexpr int kLoadingSignAfterMs = 300;

void SetMainEnabled(bool on) {
  if (frmMainInstance::IsLoaded()) frmMainInstance::Peek()->setEnabled(on);
}
}  // namespace

frmClassDownload::frmClassDownload() : SkinnedForm({.modal = true, .centred = true}) {
  SetBackground(QPixmap::fromImage(SkinBackground(QSize(kW, kH), 42, kFootH)));
  AddClosePicture(PxToTwips(kW - 34), PxToTwips(8));
  lblCaption = AddTitleLabel(QRect(16, 8, kW - 60, 26));

  webMain = new BrowserPane(this);
  webMain->setGeometry(14, 48, kW - 28, kH - kFootH - 52);
  webMain->setBeforeNavigate([this](const QString& url) {
    bool cancel = false;
    webMain_BeforeNavigate2(url, cancel);
    return cancel;
  });

  // The progress panel sits in the window's pale foot while a package
  // downloads.
  picProgressPanel = new QWidget(this);
  picProgressPanel->setGeometry(24, kH - kFootH + 2, kW - 48, kFootH - 6);
  picProgressPanel->setAttribute(Qt::WA_TransparentForMouseEvents);
  lblProgressMessage = new QLabel(picProgressPanel);
  lblProgressMessage->setGeometry(0, 4, kW - 48, 20);
  lblProgressMessage->setStyleSheet(QStringLiteral("color: #244a73;"));
  picProgress = new QWidget(picProgressPanel);
  picProgress->setGeometry(0, 30, kBarW, kBarH);
  picProgress->setAttribute(Qt::WA_StyledBackground);
  picProgress->setStyleSheet(QStringLiteral("background: #d6dfe9; border: 1px solid #9fb3c8;"));
  picProgressInner = new QLabel(picProgress);
  picProgressInner->setScaledContents(true);
  picProgressInner->setPixmap(SkinPicture(QStringLiteral("progress_track")));
  picProgressInner->setStyleSheet(QStringLiteral("border: none;"));
  picProgressInner->setGeometry(0, 0, 1, kBarH);
  imgProgressFlash = new QLabel(picProgress);
  imgProgressFlash->setPixmap(SkinPicture(QStringLiteral("progress_flash")));
  imgProgressFlash->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
  imgProgressFlash->resize(imgProgressFlash->pixmap().isNull() ? 40 : imgProgressFlash->pixmap().width(), kBarH);
  imgProgressFlash->move(-imgProgressFlash->width(), 0);
  lblPercent = new QLabel(picProgressPanel);
  lblPercent->setGeometry(kBarW + 12, 26, 60, 22);
  lblPercent->setStyleSheet(QStringLiteral("color: #244a73; font-weight: bold;"));
  picProgressPanel->hide();

  tmrProgressFlash = new QTimer(this);
  tmrProgressFlash->setInterval(30);
  connect(tmrProgressFlash, &QTimer::timeout, this, [this] { tmrProgressFlash_Timer(); });

  // A slow catalogue shows that it is on its way; one that cannot be
  // reached says so instead of a blank or the browser's error page.
  tmrLoadingSign = new QTimer(this);
  tmrLoadingSign->setSingleShot(true);
  connect(tmrLoadingSign, &QTimer::timeout, this,
          [this] { ShowFootMessage(QStringLiteral("正在載入課程清單，請稍候...."), true); });
  connect(webMain->page(), &QWebEnginePage::loadStarted, this, [this] { webMain_LoadStarted(); });
  connect(webMain, &BrowserPane::documentComplete, this, [this] { webMain_LoadEnded(); });
  ShowNetworkMessageOnFailure(webMain, [] { Trace(QStringLiteral("catalogue unreachable")); });
}

void frmClassDownload::webMain_LoadStarted() {
  if (busy_) return;
  ShowFootMessage(QString());
  tmrLoadingSign->start(kLoadingSignAfterMs);
}

void frmClassDownload::webMain_LoadEnded() {
  tmrLoadingSign->stop();
  if (!busy_ && tmrProgressFlash->isActive()) ShowFootMessage(QString());
}

void frmClassDownload::ShowFootMessage(const QString& text, bool moving) {
  if (busy_) return;  // the download's own progress holds the foot
  lblPercent->clear();
  picProgressInner->hide();
  imgProgressFlash->move(-imgProgressFlash->width(), 0);
  picProgress->setVisible(moving);
  if (moving)
    tmrProgressFlash->start();
  else
    tmrProgressFlash->stop();
  lblProgressMessage->setText(text);
  picProgressPanel->setVisible(!text.isEmpty());
  if (!text.isEmpty()) picProgressPanel->raise();
}

QString frmClassDownload::footMessage() const {
  return picProgressPanel->isVisible() ? lblProgressMessage->text() : QString();
}

frmClassDownload::~frmClassDownload() {
  // Closing mid-download ends the transfer with the window.
  if (tmpDownloadClass) tmpDownloadClass->KillVic();
}

void frmClassDownload::SetDefaultValue() {
  lblCaption->setText(QStringLiteral("請選取您所購買的課程"));
  picProgressPanel->hide();
  // The list may not have been shown this run (an out-of-date course at
  // start-up comes straight here): the installed codes are taken afresh.
  gsInstalledCourseIds = InstalledCourseIds(ListInstalledCourses(gsTmpPath + "/" + gsAppFolder, gsEdition));
  const QString url = CatalogueUrl(GetUniqueNo());
  Trace("catalogue " + url);
  webMain->Navigate(url);
}

void frmClassDownload::ShowModal() {
  frmClassDownload* f = frmClassDownloadInstance::Get();
  SetMainEnabled(false);
  f->show();
  f->raise();
  // The keyboard starts in the page: Tab walks its links, Return follows
  // one; Escape closes the window (or cancels a running download).
  f->activateWindow();
  f->webMain->setFocus();
  WaitUntil([f] { return frmClassDownloadInstance::Peek() != f; });
  // Whatever course the main window shows stays usable when the learner
  // leaves the catalogue and the list without loading another.
  if (!frmClassSelectInstance::IsLoaded()) SetMainEnabled(true);
}

void frmClassDownload::Form_FadeOutDone() {
  SkinnedForm::Form_FadeOutDone();
  // Closed by the learner: back to the installed courses.
  QTimer::singleShot(0, [] { frmClassSelect::ShowModal(); });
}

void frmClassDownload::closeForm() {
  if (busy_) {
    if (tmpDownloadClass) tmpDownloadClass->KillVic();
    return;
  }
  SkinnedForm::closeForm();
}

void frmClassDownload::webMain_BeforeNavigate2(const QString& URL, bool& Cancel) {
  const CatalogueLink link = ParseCatalogueLink(URL);
  if (link.kind == CatalogueLink::Kind::NotCommand) return;
  Cancel = true;
  if (link.kind == CatalogueLink::Kind::Ignored) {
    Trace("catalogue link ignored: " + URL);
    return;
  }
  if (busy_) return;
  if (link.kind == CatalogueLink::Kind::Reinstall) {
    hide();
    const QString answer = MessageBoxWait(QStringLiteral("2801"), 2, QStringLiteral("OK_CANCEL"), QStringLiteral("1"));
    // Either way the catalogue comes back: a cancelled question leaves
    // the learner where they were.
    show();
    if (answer != QLatin1String("OK")) return;
  }
  InstallFromLink(link.code);
}

void frmClassDownload::InstallFromLink(const QString& code) {
  const QString remote = PackageUrl(code);
  const QString local = LocalPackagePath(code);
  const QString ies = gsTmpPath + "/" + gsAppFolder + "/" + code + ".ies";
  const PlanCarry carry = ReadPlanCarry(ies);
  Trace("catalogue download " + code);
  // This window is unloaded once the package arrived; nothing below
  // touches it.
  if (!StartDownloadProc({DownloadJob{remote, local, true}}, code)) return;
  // Only an installed course gets its plan file: a failed install leaves
  // the work folder as it was.
  WriteTextLines(ies, PlanLinesAfterInstall(ies, code, carry));
  frmClassSelectInstance::Unload();
  frmClassSelect::ShowModal();
}

bool frmClassDownload::StartDownloadProc(const QList<DownloadJob>& jobs, const QString& expectedCourse) {
  busy_ = true;
  QPointer<frmClassDownload> self(this);
  auto* vic = new clsVic(this);
  vic->options.stallSeconds = stallSeconds;
  // A package larger than any the installer takes, or than the disk has
  // room for, is cut off as soon as it passes the limit.
  vic->options.maxBytes = maxPackageBytes;
  vic->options.keepFreeBytes = keepFreeBytes;
  tmpDownloadClass = vic;
  connect(vic, &clsVic::VicDLProg, this, &frmClassDownload::tmpDownloadClass_VicDLProg);
  cancelled_ = false;
  connect(vic, &clsVic::VicDLCancelled, this, [this] { cancelled_ = true; });
  // Why the last download failed, for the message: vic goes before this
  // function returns, and the connection with it.
  int crashCode = 0;
  connect(vic, &clsVic::VicDLCrash, this, [&crashCode](int code, const QString&, bool) { crashCode = code; });
  // The page is locked so no second download can start; the close
  // picture stays live as the way to cancel this one.
  webMain->setEnabled(false);
  SetFormLayered(this, 180);
  tmrLoadingSign->stop();
  picProgress->show();
  picProgressPanel->show();
  picProgressPanel->raise();
  lblProgressMessage->setText(QStringLiteral("正在下載課程安裝檔中...請稍候"));
  lblPercent->setText(QStringLiteral("0%"));
  DoEvents();

  bool done = false;
  QString file;
  for (const DownloadJob& job : jobs) {
    if (!self) break;
    file = job.file;
    picProgressInner->show();
    tmrProgressFlash->start();
    picProgressInner->resize(1, picProgressInner->height());
    if (job.dropCache) vic->DeleteVicCache(job.url);
    const std::optional<bool> r = vic->StartTheStinkinDownLoad(job.url, job.file);
    done = r == true;
    if (!done) {
      Trace("download failed " + job.url);
      DeleteFile(job.file);
    }
  }
  if (!self) return false;  // the window went away during the download
  DoEvents();
  tmrProgressFlash->stop();
  imgProgressFlash->move(-imgProgressFlash->width(), 0);
  DoEvents();
  delete vic;
  picProgressPanel->hide();
  webMain->setEnabled(true);
  busy_ = false;
  if (!done) {
    // The learner may pick again; nothing was installed.
    // A package the server does not have, a full disk and a package over
    // the limit are no network fault: each says what to do.
    if (cancelled_) {
      ShowFootMessage(QStringLiteral("已取消下載，未安裝任何課程。"));
    } else {
      QString id = QStringLiteral("1");
      if (crashCode == vic::kFileNotFound) id = QStringLiteral("2802");
      if (crashCode == vic::kDiskFull) id = QStringLiteral("2803");
      if (crashCode == vic::kTooLarge) id = QStringLiteral("2804");
      MessageBoxWait(id, 1, QStringLiteral("OK"), QStringLiteral("1"));
    }
    return false;
  }
  Unload();
  const bool installed = frmMainInstance::Get()->InstallCourseProc(file, expectedCourse);
  DeleteFile(file);
  return installed;
}

void frmClassDownload::tmpDownloadClass_VicDLProg(int VicBytesIn, int VicTotalBytes) {
  const std::optional<ProgressStep> step = ProgressFor(VicBytesIn, VicTotalBytes, PxToTwips(picProgress->width()));
  if (!step) return;
  picProgressInner->resize(std::max(1, TwipsToPx(step->widthTw)), picProgressInner->height());
  lblPercent->setText(QString::number(step->percent) + "%");
  DoEvents();
}

void frmClassDownload::tmrProgressFlash_Timer() {
  const int left = NextShineLeft(PxToTwips(imgProgressFlash->x()), PxToTwips(imgProgressFlash->width()),
                                 PxToTwips(picProgress->width()));
  imgProgressFlash->move(TwipsToPx(left), 0);
}
