/*
 * Builds the search window and runs one search per request. A search disables the main window and
 * this window's inputs, shows a moving shine, collects the tree's node keys and the selected
 * node's index, and hands them to SearchWalk with callbacks that query the course database and
 * pump events. A hit is selected and opened in the main window only when the node at that index
 * still carries the collected key. QPointer checks after the event pumps stop the work if either
 * window was destroyed meanwhile, and gbSearchOpen is set on load and cleared on close or unload.
 */
#include "dialogs/frmSearch.h"

#include "dialogs/search.h"
#include "foundation/globals.h"
#include "foundation/skinpaint.h"
#include "mainwindow/frmMain.h"
#include "platform/db.h"
#include "platform/pump.h"
#include "platform/trace.h"
#include "platform/twips.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <optional>

namespace {
constexpr int kW = 440;
constexpr int kH = 236;

const char* const kButtonStyle =
    "QPushButton { border-image: url(:/skin/button_off.png); color: #244a73; font-size: 14px; padding: 0; }"
    "QPushButton:hover { border-image: url(:/skin/button_over.png); color: white; }"
    "QPushButton:pressed { border-image: url(:/skin/button_click.png); color: white; }"
    "QPushButton:disabled { color: #a0acbb; }";

// A label that reports clicks (the direction captions).
class ClickLabel : public QLabel {
 public:
  using QLabel::QLabel;
  // Called only when the release lands inside the label, so a press dragged off it does nothing.
  std::function<void()> onClick;

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (onClick && rect().contains(e->position().toPoint())) onClick();
  }
};
}  // namespace

// Not modal: the learner can work in the main window between searches.
frmSearch::frmSearch() : SkinnedForm({.modal = false, .centred = true}) {
  setObjectName(QStringLiteral("frmSearch"));
  SetBackground(QPixmap::fromImage(SkinBackground(QSize(kW, kH), 42, 0)));
  AddClosePicture(PxToTwips(kW - 34), PxToTwips(8));
  lblCaption = AddTitleLabel(QRect(16, 8, kW - 60, 26));

  lblS[0] = AddTextLabel(QRect(20, 60, 76, 26), false);
  txtSearch = new QLineEdit(this);
  txtSearch->setGeometry(96, 58, 214, 30);
  txtSearch->setStyleSheet(QStringLiteral(
      "QLineEdit { background: #ffffff; border: 1px solid #9cb8d8; border-radius: 3px; padding: 2px 6px;"
      " font-size: 14px; color: #10203a; } QLineEdit:disabled { background: #eef1f5; }"));
  // The filter turns Return in the field into a search.
  txtSearch->installEventFilter(this);

  // The options panel holds both radio buttons and captions, so disabling it during a search
  // disables them together; lblDirect_Click checks it for the captions.
  picOption = new QWidget(this);
  picOption->setGeometry(20, 98, 290, 62);
  picOption->setStyleSheet(QStringLiteral("QWidget { color: #244a73; font-size: 14px; }"));
  lblS[1] = new QLabel(picOption);
  lblS[1]->setGeometry(0, 0, 120, 24);
  for (int i = 0; i < 2; ++i) {
    optDirect[i] = new QRadioButton(picOption);
    optDirect[i]->setGeometry(16 + i * 110, 30, 22, 24);
    auto* caption = new ClickLabel(picOption);
    caption->setGeometry(40 + i * 110, 30, 60, 24);
    caption->setCursor(HandCursor());
    // A caption click checks its radio button, as a click on the button itself does.
    caption->onClick = [this, i] { lblDirect_Click(i); };
    lblDirect[i] = caption;
  }
  for (QLabel* l : {lblS[0], lblS[1]}) l->setStyleSheet(QStringLiteral("color: #244a73; font-size: 14px;"));

  cmdSearch = new QPushButton(this);
  cmdSearch->setGeometry(kW - 20 - 100, 58, 100, 30);
  cmdClear = new QPushButton(this);
  cmdClear->setGeometry(kW - 20 - 100, 98, 100, 30);
  cmdCancel = new QPushButton(this);
  cmdCancel->setGeometry(kW - 20 - 100, 138, 100, 30);
  for (QPushButton* b : {cmdSearch, cmdClear, cmdCancel}) {
    b->setStyleSheet(QString::fromLatin1(kButtonStyle));
    b->setCursor(HandCursor());
  }
  connect(cmdSearch, &QPushButton::clicked, this, [this] { cmdSearch_Click(); });
  connect(cmdClear, &QPushButton::clicked, this, [this] { cmdClear_Click(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { cmdCancel_Click(); });

  lblMessage = AddTextLabel(QRect(20, 176, kW - 40, 24), false);
  picProgress = new QLabel(this);
  picProgress->setGeometry(20, 208, kW - 40, 10);
  picProgress->setScaledContents(true);
  picProgress->setPixmap(SkinPicture(QStringLiteral("progress_track")));
  // The shine starts just left of the track and is moved across it by the timer.
  imgProgressFlash = new QLabel(picProgress);
  const QPixmap flash = SkinPicture(QStringLiteral("progress_flash"));
  imgProgressFlash->setPixmap(flash.scaledToHeight(10));
  imgProgressFlash->resize(imgProgressFlash->pixmap().size());
  imgProgressFlash->move(-imgProgressFlash->width(), 0);
  picProgress->hide();
  tmrProgressFlash = new QTimer(this);
  // At each 30 ms tick the shine moves TwipsToPx(200) pixels.
  tmrProgressFlash->setInterval(30);
  connect(tmrProgressFlash, &QTimer::timeout, this, [this] { tmrProgressFlash_Timer(); });
}

void frmSearch::Form_Load() {
  gbSearchOpen = true;
  SkinnedForm::Form_Load();
}

void frmSearch::SetDefaultValue() {
  lblCaption->setText(QStringLiteral("題目搜尋"));
  cmdSearch->setText(QStringLiteral("找下一個"));
  cmdClear->setText(QStringLiteral("清除"));
  cmdCancel->setText(QStringLiteral("取消"));
  lblDirect[0]->setText(QStringLiteral("向上"));
  lblDirect[1]->setText(QStringLiteral("向下"));
  lblS[0]->setText(QStringLiteral("尋找目標"));
  lblS[1]->setText(QStringLiteral("`搜尋方向"));
  lblMessage->clear();
  // Down the tree unless the learner turns round.
  if (!optDirect[0]->isChecked()) optDirect[1]->setChecked(true);
}

void frmSearch::SetInputsEnabled(bool on) {
  for (QWidget* w : std::initializer_list<QWidget*>{cmdSearch, cmdClear, cmdCancel, txtSearch, picOption})
    w->setEnabled(on);
}

void frmSearch::cmdSearch_Click() {
  const QString text = SearchText(txtSearch->text());
  frmMain* main = frmMainInstance::Peek();
  // An empty search text, a missing main window or a closing form ends the call before anything is
  // disabled.
  if (text.isEmpty() || !main || isUnloading()) return;
  QPointer<frmSearch> self(this);
  QPointer<frmMain> mainAlive(main);
  // Opening the exercise found moves the focus to the main window; a
  // search run from this window brings it back here afterwards.
  const bool wasActive = isActiveWindow();

  // The main window stays disabled for the whole walk, so its tree cannot change under the
  // collected keys through the learner.
  main->setEnabled(false);
  SetInputsEnabled(false);
  lblMessage->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255); font-size: 14px;"));
  lblMessage->setText(QStringLiteral("正在搜尋符合的內容"));
  picProgress->show();
  tmrProgressFlash->start();
  // Pumped once so the message and the shine appear before the walk starts.
  DoEvents();

  QStringList keys;
  int start = 0;
  // Skipped when a window went away during the pump; with no keys and hit forced to 0, the search
  // reports no match.
  if (self && mainAlive) {
    // Nodes are numbered from 1, so node i's key sits at keys[i - 1].
    for (int i = 1; i <= main->NodeCount(); ++i) keys << main->NodeKey(main->NodeAt(i));
    start = main->NodeIndex(main->SelectedNode());
  }
  const QString conn = gsConnCourse;
  SearchCourse course;
  // The question texts are searched once, at the first exercise node; the
  // walk then only looks the unit up. Events are pumped as often as the
  // shine and repaints need, not at every node.
  std::optional<QSet<QString>> textHits;
  course.unitTextHit = [&](const QString& unitId) {
    // Queried on the first call only; later calls reuse the cached set.
    if (!textHits) textHits = UnitTextHits(conn, text);
    return textHits->contains(NoCaseKey(unitId));
  };
  course.anyAnswerHit = [&] { return AnyAnswerHit(conn, text); };
  ThrottledPump pump;
  course.step = [&] { pump(); };
  // A hit is a one-based node number; 0 means nothing was found.
  const int hit = (self && mainAlive) ? SearchWalk(keys, start, optDirect[0]->isChecked(), course) : 0;
  Trace(QStringLiteral("search %1 from %2: %3").arg(text).arg(start).arg(hit));
  if (hit > 0 && mainAlive) {
    // The tree is the one the keys came from unless it was rebuilt meanwhile.
    QTreeWidgetItem* node = main->NodeAt(hit);
    // keys.value returns an empty string for an index past the list, so a number beyond the
    // collected keys never matches.
    if (node && main->NodeKey(node) == keys.value(hit - 1)) {
      main->SelectNode(node);
      main->treMain_NodeClick(node);
      DoEvents();
    }
  }
  // Re-enabled whether or not anything was found, and even when this window is gone.
  if (mainAlive) main->setEnabled(true);
  if (!self) return;
  SetInputsEnabled(true);
  tmrProgressFlash->stop();
  picProgress->hide();
  // The field was disabled during the walk and lost the focus: it gets it
  // back, so the next Return steps on to the next hit.
  if (wasActive) {
    raise();
    activateWindow();
  }
  // Set after the window is raised, so the field takes the keyboard in the active window.
  txtSearch->setFocus();
  DoEvents();
  // The pump may have closed this window; the message label is not touched then.
  if (!self) return;
  if (hit > 0) {
    lblMessage->clear();
  } else {
    lblMessage->setStyleSheet(QStringLiteral("color: rgb(255, 0, 0); font-size: 14px;"));
    lblMessage->setText(QStringLiteral("沒有找到符合內容"));
  }
}

void frmSearch::cmdClear_Click() {
  txtSearch->clear();
  lblMessage->clear();
}

void frmSearch::cmdCancel_Click() {
  // The main tree is enabled again before the window closes.
  if (frmMain* main = frmMainInstance::Peek()) main->treMain->setEnabled(true);
  imgClose_Click();
}

void frmSearch::lblDirect_Click(int Index) {
  // Ignored while the options are disabled during a search, and for any index other than 0 or 1.
  if (Index >= 0 && Index < 2 && picOption->isEnabled()) optDirect[Index]->setChecked(true);
}

void frmSearch::tmrProgressFlash_Timer() {
  const int x = imgProgressFlash->x() + TwipsToPx(200);
  // Once the shine's left edge reaches the track's right end, it wraps back to start just off the
  // left edge.
  imgProgressFlash->move(x >= picProgress->width() ? -imgProgressFlash->width() : x, 0);
}

void frmSearch::imgClose_Click() {
  // Cleared here and again in Form_Unload, so any way of closing leaves it false.
  gbSearchOpen = false;
  closeForm();
}

void frmSearch::Form_Unload() {
  gbSearchOpen = false;
  tmrProgressFlash->stop();
  SkinnedForm::Form_Unload();
}

bool frmSearch::event(QEvent* e) {
  // Each time the window is activated the field takes the focus, unless a search has it disabled.
  if (e->type() == QEvent::WindowActivate && txtSearch->isEnabled()) txtSearch->setFocus();
  return SkinnedForm::event(e);
}

bool frmSearch::eventFilter(QObject* watched, QEvent* e) {
  if (watched == txtSearch && e->type() == QEvent::KeyPress) {
    // Any key typed in the field clears the last result message.
    lblMessage->clear();
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      cmdSearch_Click();
      // Consumed, so Return goes no further than the search.
      return true;
    }
    return false;
  }
  return SkinnedForm::eventFilter(watched, e);
}
