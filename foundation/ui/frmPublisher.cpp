#include "foundation/ui/frmPublisher.h"

#include "foundation/appforms.h"
#include "foundation/msgbox.h"
#include "foundation/newscheck.h"
#include "platform/pump.h"
#include "platform/trace.h"
#include "platform/twips.h"
#include "platform/web/browserpane.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace {
constexpr int kWidthPx = 640;
constexpr int kHeightPx = 520;

// The window's background: a rounded card with a title strip; the magenta
// corners are cut away by the skin.
QPixmap NewsBackground() {
  QPixmap pm(kWidthPx, kHeightPx);
  pm.fill(QColor(0xFF, 0x00, 0xFF));
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, false);
  QPainterPath card;
  card.addRoundedRect(QRectF(0, 0, kWidthPx - 1, kHeightPx - 1), 10, 10);
  p.fillPath(card, QColor(0xF7, 0xF9, 0xFC));
  p.setPen(QColor(0x9A, 0xA9, 0xBF));
  p.drawPath(card);
  p.fillRect(QRect(1, 10, kWidthPx - 2, 26), QColor(0x3B, 0x6E, 0xA8));
  QPainterPath top;
  top.addRoundedRect(QRectF(1, 1, kWidthPx - 3, 30), 9, 9);
  p.fillPath(top, QColor(0x3B, 0x6E, 0xA8));
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setPointSize(11);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRect(14, 0, kWidthPx - 28, 36), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("最新消息"));
  return pm;
}
}  // namespace

frmPublisher::frmPublisher()
    : SkinnedForm({.modal = true, .centred = true, .fade = false, .fixedAlpha = 255, .drag = true}) {
  SetBackground(NewsBackground());

  webMain = new BrowserPane(this);
  // A news page is read, nothing more: no script of it runs.
  webMain->setJavaScriptEnabled(false);
  webMain->setGeometry(12, 44, kWidthPx - 24, kHeightPx - 104);

  chkNoShow = new QCheckBox(this);
  chkNoShow->setGeometry(14, kHeightPx - 46, 20, 24);
  lblNoshow = new QLabel(QStringLiteral("下次不要再顯示此訊息"), this);
  lblNoshow->setGeometry(36, kHeightPx - 46, 260, 24);
  lblNoshow->setCursor(Qt::PointingHandCursor);
  lblNoshow->installEventFilter(this);

  cmdOK = new QPushButton(QStringLiteral("確定"), this);
  cmdOK->setGeometry(kWidthPx - 112, kHeightPx - 50, 96, 32);
  connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOK_Click(); });
  // Return closes the window; the focus starts on the button, not on the
  // check box that Space would tick by accident.
  SetDefaultButton(cmdOK);
}

QString frmPublisher::LocationURL() const {
  const QString shown = webMain->LocationURL();
  return shown.isEmpty() ? requested_ : shown;
}

void frmPublisher::Navigate(const QString& url) {
  requested_ = url;
  webMain->Navigate(url);
}

void frmPublisher::lblNoshow_Click() {
  // The label only ever ticks the box.
  chkNoShow->setChecked(true);
}

void frmPublisher::cmdOK_Click() {
  if (isUnloading()) return;
  if (chkNoShow->isChecked()) {
    const QString shown = LocationURL();
    RecordNewsAddress(shown);
    Trace("news recorded " + shown);
  }
  setLeft(-20000);
  DoEvents();
  Unload();
}

void frmPublisher::closeEvent(QCloseEvent* e) {
  if (!isUnloading()) {
    // A close from the window manager acts like the OK button.
    e->ignore();
    QTimer::singleShot(0, this, [this] { cmdOK_Click(); });
    return;
  }
  SkinnedForm::closeEvent(e);
}

bool frmPublisher::eventFilter(QObject* watched, QEvent* event) {
  if (watched == lblNoshow && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    lblNoshow_Click();
    return true;
  }
  return SkinnedForm::eventFilter(watched, event);
}

void ShowPublisherNews(const QString& url) {
  frmPublisher* f = frmPublisherInstance::Get();
  // Modal from the start: events pumped while the page loads find it so.
  f->setWindowModality(Qt::ApplicationModal);
  f->Navigate(url);
  DoEvents();
  f->show();
  f->activateWindow();
  f->cmdOK->setFocus();
  Trace("news shown " + url);
  // Automated runs (LEXORIN_AUTOANSWER) close the window like the learner
  // pressing OK without the tick, so start-up goes on.
  if (!AutoAnswer().isEmpty()) QTimer::singleShot(300, f->cmdOK, &QPushButton::click);
  // Start-up goes on once the learner has closed the window.
  WaitUntil([] { return !frmPublisherInstance::IsLoaded(); });
}

void RegisterNewsForm() { RegisteredForms().showNews = ShowPublisherNews; }
