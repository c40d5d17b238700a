/*
 * A frameless, always-on-top updater window that shows the update procedure's progress and relays
 * its cancel requests. Run fills ctx_ from the work root, the program folder and the command line,
 * shows the window, then calls DownloadUpdate, which gets a downloader from the factory installed
 * by SetDownloadFactory. It wires the downloader's callbacks to the tmpDownloadClass_ handlers and
 * hands the context, a wrapper and this form to ::DownloadUpdate. The handlers feed Log, the
 * progress bar and Message. downloading_ is true only while the download call runs, and closeEvent
 * reads it to decide whether to cancel.
 */
#include "updater/frmDownload.h"

#include "foundation/ownfolders.h"
#include "platform/fileversion.h"
#include "platform/files.h"
#include "platform/pump.h"
#include "platform/trace.h"
#include "platform/twips.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>
#include <cmath>

namespace {
// Pixel sizes of the window and of the caption band along its top edge.
constexpr int kWidthPx = 420, kHeightPx = 300, kCaptionPx = 30;

// A function-local static, so the factory exists on first use; SetDownloadFactory overwrites it
// and DownloadUpdate calls it.
DownloadFactory& Factory() {
  static DownloadFactory f;
  return f;
}

// The body gradient runs from the caption's bottom to the window's bottom, and the caption
// gradient is painted over the top band. The border uses width and height minus one so its right
// and bottom edges stay inside the pixmap.
QPixmap CaptionBackground() {
  QPixmap pm(kWidthPx, kHeightPx);
  QPainter p(&pm);
  QLinearGradient body(0, kCaptionPx, 0, kHeightPx);
  body.setColorAt(0, QColor(0xf4, 0xf7, 0xfb));
  body.setColorAt(1, QColor(0xdc, 0xe5, 0xf0));
  p.fillRect(pm.rect(), body);
  QLinearGradient cap(0, 0, 0, kCaptionPx);
  cap.setColorAt(0, QColor(0x3d, 0x6f, 0xb0));
  cap.setColorAt(1, QColor(0x1f, 0x47, 0x80));
  p.fillRect(0, 0, kWidthPx, kCaptionPx, cap);
  p.setPen(QColor(0x1f, 0x47, 0x80));
  p.drawRect(0, 0, kWidthPx - 1, kHeightPx - 1);
  return pm;
}

// The shine fades from transparent at both ends to alpha 170 in the middle; the timer slides it
// across the bar.
QPixmap Shine(int w, int h) {
  QPixmap pm(w, h);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  QLinearGradient g(0, 0, w, 0);
  g.setColorAt(0, QColor(255, 255, 255, 0));
  g.setColorAt(0.5, QColor(255, 255, 255, 170));
  g.setColorAt(1, QColor(255, 255, 255, 0));
  p.fillRect(pm.rect(), g);
  return pm;
}

// Rounds halves to the even number, as the progress maths asks.
qint64 RoundEven(double v) { return static_cast<qint64>(std::nearbyint(v)); }
}  // namespace

// This only affects downloaders made after the call, since DownloadUpdate calls the factory afresh
// each run.
void SetDownloadFactory(DownloadFactory factory) { Factory() = std::move(factory); }

// Children stack in creation order, so the full-size background label lies under everything.
// imgCaption is an empty label over the caption band that catches drags through eventFilter; the
// two caption texts ignore the mouse so presses reach it.
frmDownload::frmDownload() : Form(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName("frmDownload");
  imgCaptionBG = new QLabel(this);
  imgCaptionBG->setPixmap(CaptionBackground());
  imgCaptionBG->setGeometry(0, 0, kWidthPx, kHeightPx);

  imgCaption = new QLabel(this);
  imgCaption->setGeometry(0, 0, kWidthPx, kCaptionPx);
  imgCaption->setCursor(Qt::SizeAllCursor);
  imgCaption->installEventFilter(this);

  lblCaption = new QLabel(this);
  lblCaption->setGeometry(12, 0, 300, kCaptionPx);
  lblCaption->setStyleSheet("color: white; font-weight: bold; font-size: 14px;");
  lblCaption->setAttribute(Qt::WA_TransparentForMouseEvents);

  lblVer = new QLabel(this);
  lblVer->setGeometry(kWidthPx - 112, 0, 100, kCaptionPx);
  lblVer->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblVer->setStyleSheet("color: #d8e4f4; font-size: 11px;");
  lblVer->setAttribute(Qt::WA_TransparentForMouseEvents);

  lblStatus = new QLabel(this);
  lblStatus->setTextFormat(Qt::PlainText);
  lblStatus->setGeometry(16, 40, kWidthPx - 32, 20);
  lblStatus->setStyleSheet("color: #1f3550; font-size: 13px;");

  // In MultiSelection a click toggles a row. The itemClicked handler selects the row again, so the
  // rows Log selected stay selected.
  lstStatus = new QListWidget(this);
  lstStatus->setGeometry(16, 64, kWidthPx - 32, 172);
  lstStatus->setSelectionMode(QAbstractItemView::MultiSelection);
  lstStatus->setFocusPolicy(Qt::NoFocus);
  connect(lstStatus, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    lstStatus_ItemCheck(lstStatus->row(item));
  });

  // The bar is 420 - 32 - 52 = 336 px wide. The fill starts at width 0 and hidden, and the 48 px
  // shine starts just left of the bar, out of sight.
  picProgress = new QWidget(this);
  picProgress->setGeometry(16, 250, kWidthPx - 32 - 52, 18);
  picProgress->setStyleSheet("background: #ffffff; border: 1px solid #7b93b3;");
  picProgressInner = new QWidget(picProgress);
  picProgressInner->setGeometry(1, 1, 0, 16);
  picProgressInner->setStyleSheet("background: #3d78c8; border: none;");
  imgProgressFlash = new QLabel(picProgress);
  imgProgressFlash->setPixmap(Shine(48, 16));
  imgProgressFlash->setStyleSheet("background: transparent; border: none;");
  imgProgressFlash->setGeometry(-48, 1, 48, 16);

  // Sits at x = 420 - 16 - 48 = 356, just right of the bar, which ends at 16 + 336 = 352.
  lblPercent = new QLabel(this);
  lblPercent->setGeometry(kWidthPx - 16 - 48, 250, 48, 18);
  lblPercent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblPercent->setStyleSheet("color: #1f3550;");

  tmrProgressFlash = new QTimer(this);
  tmrProgressFlash->setInterval(30);
  connect(tmrProgressFlash, &QTimer::timeout, this, &frmDownload::tmrProgressFlash_Timer);
}

frmDownload::~frmDownload() = default;

// If the parsed command line says not to run, it returns NothingToDo and traces only when a mode
// was given.
UpdateOutcome frmDownload::Run(const QStringList& words) {
  // The work root the program uses, found by the same function.
  ctx_.tmpPath = ResolveWorkRoot(&ctx_.tmpRefused);
  ctx_.ownFolder = ProgramFolder();
  ctx_.start = ParseUpdaterCommandLine(words, ctx_.tmpPath);
  if (!ctx_.start.run) {
    if (!ctx_.start.cmdMode.isEmpty()) Trace("updater refused mode " + ctx_.start.cmdMode);
    return UpdateOutcome::NothingToDo;
  }
  Trace("updater mode " + ctx_.start.cmdMode + " " + ctx_.start.downloadURL);
  Trace("updater trusts " + TrustedKeyText());

  // The window takes the background picture's size, stays on top and sits
  // in the middle of the screen.
  resize(imgCaptionBG->size());
  // Centres the window in the available area; for example, a 1920 x 1040 area at 0,0 puts the 420
  // x 300 window at (750, 370).
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect a = screen->availableGeometry();
    move(a.x() + (a.width() - width()) / 2, a.y() + (a.height() - height()) / 2);
  }
  lblCaption->setText(ctx_.start.title);
  setWindowTitle(ctx_.start.title);
  lblPercent->setText(QString());
  picProgressInner->setVisible(false);
  lstStatus->clear();
  const QStringList v = OwnVersionStamp().split('.');
  lblVer->setText(v.size() >= 3 ? v.mid(0, 3).join('.') : QString());
  DoEvents();
  show();
  // Blocks until the procedure returns; outcome_ is set inside.
  DownloadUpdate();
  return outcome_;
}

void frmDownload::DownloadUpdate() {
  // Kept in tmpDownloadClass so EchoCancelRequest can reach it. All callbacks are wired before the
  // procedure starts.
  tmpDownloadClass = Factory()(this);
  IVicDownload& d = *tmpDownloadClass;
  d.VicDLStart = [this] { tmpDownloadClass_VicDLStart(); };
  d.VicDLDone = [this] { tmpDownloadClass_VicDLDone(); };
  d.VicDLCrash = [this](int n, const QString& t, bool c) { tmpDownloadClass_VicDLCrash(n, t, c); };
  d.VicDLCancelled = [this] { tmpDownloadClass_VicDLCancelled(); };
  d.VicDLProg = [this](qint64 in, qint64 total) { tmpDownloadClass_VicDLProg(in, total); };

  // Forwards the three calls to the real downloader, and raises the flag (downloading_) only for
  // the duration of the download call.
  struct Watch : IVicDownload {
    IVicDownload& inner;
    bool& flag;
    Watch(IVicDownload& i, bool& f) : inner(i), flag(f) {}
    std::optional<bool> StartTheStinkinDownLoad(const QString& url, const QString& file) override {
      flag = true;
      auto r = inner.StartTheStinkinDownLoad(url, file);
      flag = false;
      return r;
    }
    void KillVic() override { inner.KillVic(); }
    int DeleteVicCache(const QString& url) override { return inner.DeleteVicCache(url); }
  } watch(d, downloading_);
  outcome_ = ::DownloadUpdate(ctx_, watch, *this, RealStarter());
  Trace(QStringLiteral("updater end %1").arg(static_cast<int>(outcome_)));
}

void frmDownload::EchoCancelRequest() {
  if (tmpDownloadClass) tmpDownloadClass->KillVic();
}

// DoEvents lets the label repaint before the line is appended. The new last row is then made
// current, selected and scrolled into view.
void frmDownload::Log(const QString& text) {
  lblStatus->setText(text);
  DoEvents();
  lstStatus->addItem(lblStatus->text());
  const int last = lstStatus->count() - 1;
  lstStatus->setCurrentRow(last);
  lstStatus->item(last)->setSelected(true);
  lstStatus->scrollToBottom();
  Trace("updater log " + text);
}

void frmDownload::ProgressStarted() {
  picProgressInner->setVisible(true);
  // The fill starts as one twip in pixels, but never less than 1 px.
  picProgressInner->resize(TwipsToPx(1) < 1 ? 1 : TwipsToPx(1), picProgressInner->height());
  tmrProgressFlash->start();
}

void frmDownload::ProgressEnded() {
  tmrProgressFlash->stop();
  // Parks the shine left of the bar, out of sight, until the next start.
  imgProgressFlash->move(-imgProgressFlash->width(), imgProgressFlash->y());
  lstStatus->update();
  DoEvents();
}

// Newlines become | so the trace is one line, and the window is snapshotted before any box
// appears. If LEXORIN_AUTOANSWER is set and LEXORIN_UPDATER_SHOTS is not, no box appears. If the
// shots folder is set, the box is shown and saved, then run modally unless auto-answered.
void frmDownload::Message(const QString& text, const QString& title, const QString& icon) {
  QString line = text;
  line.replace('\n', '|');
  Trace("updater msgbox " + line);
  Snapshot(QStringLiteral("updater-done.png"));
  const bool answered = !qEnvironmentVariable("LEXORIN_AUTOANSWER").isEmpty();
  const QString shots = qEnvironmentVariable("LEXORIN_UPDATER_SHOTS");
  if (answered && shots.isEmpty()) return;
  QMessageBox box(icon == QLatin1String("exclamation") ? QMessageBox::Warning : QMessageBox::Information, title,
                  text, QMessageBox::Ok);
  // Error texts carry what the server and the system said.
  box.setTextFormat(Qt::PlainText);
  box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  if (!shots.isEmpty()) {
    // The box as the learner sees it, even in a run that answers it.
    box.show();
    DoEvents();
    MakeFolder(shots);
    box.grab().save(shots + "/updater-message.png");
  }
  if (answered) return;
  box.exec();
}

void frmDownload::tmpDownloadClass_VicDLStart() { Log(QStringLiteral("下載中...")); }

void frmDownload::tmpDownloadClass_VicDLDone() { Log(QStringLiteral("完成下載程序...")); }

// A cancelled crash only logs and sets cancelFlag_. Any other crash shows a message whose title
// and icon DownloadCrashMessage fills in.
void frmDownload::tmpDownloadClass_VicDLCrash(int VicErrNum, const QString& VicErrDescr, bool Cancelled) {
  if (Cancelled) {
    Log(QStringLiteral("下載程序已取消..."));
    cancelFlag_ = true;
    return;
  }
  QString title, icon;
  const QString text = DownloadCrashMessage(VicErrNum, VicErrDescr, &title, &icon);
  Message(text, title, icon);
}

void frmDownload::tmpDownloadClass_VicDLCancelled() {
  Log(QStringLiteral("取消下載程序中..."));
  Log(QStringLiteral("取消請求已接收..."));
}

void frmDownload::tmpDownloadClass_VicDLProg(qint64 VicBytesIn, qint64 VicTotalBytes) {
  // Ignores negative counts, a zero total and counts past the total.
  if (VicBytesIn < 0 || VicTotalBytes <= 0 || VicBytesIn > VicTotalBytes) return;
  const int barTw = PxToTwips(picProgress->width());
  const double part = static_cast<double>(VicBytesIn) / static_cast<double>(VicTotalBytes);
  // Rounds half to even: 1 of 8 bytes gives 12.5, so it shows 12%.
  const qint64 percent = RoundEven(part * 100.0);
  qint64 fillTw = RoundEven(part * barTw);
  // The fill stops 30 twips short of the bar's width, so even 100% leaves a small gap.
  if (fillTw > barTw - 30) fillTw = barTw - 30;
  picProgressInner->resize(std::max(1, TwipsToPx(static_cast<int>(fillTw))), picProgressInner->height());
  lblPercent->setText(QString::number(percent) + "%");
  // The downloading shot is taken once, at the first report of 40% or more.
  if (!shotDuring_ && percent >= 40) {
    shotDuring_ = true;
    Snapshot(QStringLiteral("updater-downloading.png"));
  }
  DoEvents();
}

void frmDownload::tmrProgressFlash_Timer() {
  // Each tick moves the shine 200 twips right, and it wraps to just left of the bar once its left
  // edge reaches the bar's width.
  int left = imgProgressFlash->x() + TwipsToPx(200);
  if (left >= picProgress->width()) left = -imgProgressFlash->width();
  imgProgressFlash->move(left, imgProgressFlash->y());
}

void frmDownload::lstStatus_ItemCheck(int Item) {
  if (QListWidgetItem* it = lstStatus->item(Item)) it->setSelected(true);
}

bool frmDownload::eventFilter(QObject* watched, QEvent* event) {
  if (watched == imgCaption && event->type() == QEvent::MouseButtonPress &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    // A left press on the caption band hands the drag to the system and consumes the event.
    if (QWindow* w = windowHandle()) w->startSystemMove();
    return true;
  }
  return Form::eventFilter(watched, event);
}

void frmDownload::closeEvent(QCloseEvent* event) {
  // Closing during a download cancels it; the procedure then deletes the
  // partial file and ends. At other moments the procedure is about to end
  // by itself and must not be cut short in the middle of moving files.
  if (downloading_) EchoCancelRequest();
  // The close is always refused; the window ends only when Run returns.
  event->ignore();
}

void frmDownload::Snapshot(const QString& name) {
  const QString dir = qEnvironmentVariable("LEXORIN_UPDATER_SHOTS");
  if (dir.isEmpty()) return;
  // Pending paints are flushed before the grab, so the picture shows the latest texts.
  DoEvents();
  MakeFolder(dir);
  grab().save(dir + "/" + name);
}
