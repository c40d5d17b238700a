/*
 * Shows the learner's stored sentences in a non-modal skinned window, either for the unit of the
 * open node or for the open question, rendered as a page in a browser pane. The constructor builds
 * the background, the caption and two tabs, each a PicBox with a TabLabel on top, both routed to
 * picInfoMenu_Click, and it starts on tab 1. Form_Load places the window and hooks the main
 * window's node-opened callback so each newly opened node calls SetDefaultValue again; Form_Unload
 * removes that hook. SetDefaultValue builds the query from scope_ and the current-node globals,
 * reads the rows and renders them into webMain.
 */
#include "dialogs/frmSentence.h"

#include "dialogs/sentencehistory.h"
#include "foundation/globals.h"
#include "foundation/skinpaint.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/picbox.h"
#include "platform/trace.h"
#include "platform/twips.h"
#include "platform/web/browserpane.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <QWebEngineSettings>

namespace {
constexpr int kW = 420;
constexpr int kH = 380;
constexpr int kTabTop = 48;
// Integer division gives 83 pixels per tab.
constexpr int kTabW = 1250 / 15;
constexpr int kTabH = 26;

// Draws one tab state, a strong blue when selected and a paler blue otherwise.
QPixmap TabPicture(bool on) {
  QPixmap pm(kTabW, kTabH);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(on ? QColor(0x2e, 0x7d, 0xc0) : QColor(0x9d, 0xb3, 0xcc));
  // The rectangle is 8 pixels taller than the pixmap, so its lower rounded corners fall outside
  // and are cut off, leaving only the top corners rounded.
  p.drawRoundedRect(QRectF(1, 1, kTabW - 2, kTabH + 8), 6, 6);
  return pm;
}

// Serves both as the folder of the icon file and as the folder handed to FillHidden with the page.
QString UiFolder() { return gsTmpPath + "/" + gsAppFolder + "/" + gsBasicDir + "/ui"; }

// The caption label covers the whole tab, so it forwards its own clicks to the same handler as the
// PicBox beneath it.
class TabLabel : public QLabel {
 public:
  using QLabel::QLabel;
  std::function<void()> onClick;

 protected:
  // Fires on any button's release, without checking that the release happened inside the label.
  void mouseReleaseEvent(QMouseEvent*) override {
    if (onClick) onClick();
  }
};
}  // namespace

frmSentence::frmSentence() : SkinnedForm({.modal = false, .centred = false}) {
  setObjectName(QStringLiteral("frmSentence"));
  SetBackground(QPixmap::fromImage(SkinBackground(QSize(kW, kH), 42, 0)));
  AddClosePicture(PxToTwips(kW - 34), PxToTwips(8));
  lblCaption = AddTitleLabel(QRect(16, 8, kW - 60, 26));
  imgInfoMenuOff = TabPicture(false);
  imgInfoMenuOn = TabPicture(true);
  for (int i = 0; i < 2; ++i) {
    auto* tab = new PicBox(this);
    tab->resize(kTabW, kTabH);
    // i is captured by value, so each tab reports its own index.
    tab->onClick = [this, i] { picInfoMenu_Click(i); };
    picInfoMenu[i] = tab;
    auto* caption = new TabLabel(tab);
    caption->setGeometry(0, 0, kTabW, kTabH);
    caption->setAlignment(Qt::AlignCenter);
    caption->onClick = [this, i] { picInfoMenu_Click(i); };
    lblInfoMenu[i] = caption;
  }
  auto* frame = new QWidget(this);
  // Frame sits just under the tabs: top 74, 400 wide and 380 - 48 - 26 - 12 = 294 high.
  frame->setGeometry(10, kTabTop + kTabH, kW - 20, kH - kTabTop - kTabH - 12);
  frame->setStyleSheet(QStringLiteral("background: #2e7dc0;"));
  webMain = new BrowserPane(this);
  // The 2-pixel inset lets the frame's blue show as a border around the pane.
  webMain->setGeometry(frame->geometry().adjusted(2, 2, -2, -2));
  // The list is plain text and one picture: no scripts, no links.
  webMain->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
  webMain->setBeforeNavigate([](const QString&) { return true; });
  scope_ = 1;
  // Scope 1 (question) is the opening tab; the reset places the tabs and sets their captions.
  SetInfoMenu(1, true);
}

void frmSentence::Form_Load() {
  gbSentenceOpen = true;
  // Right edge of the screen, lower down; kept on the screen when it is
  // shorter than the usual place needs.
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // The window goes to the usual offset below the top unless that would push its bottom off the
  // screen; then it is raised so its bottom is the screen's bottom, but never above the screen's
  // top. Example: screen rows 0..599 give bottom + 1 - kH = 220, so the top is at most 220.
  const int top = std::max(screen.top(), std::min(screen.top() + TwipsToPx(6000), screen.bottom() + 1 - kH));
  // The window's right edge lines up with the screen's right edge.
  move(screen.right() + 1 - kW, top);
  // The list follows the node the tree opens.
  if (frmMain* main = frmMainInstance::Peek()) {
    // The guarded pointer lets the callback do nothing once this window is gone or while it is
    // unloading.
    QPointer<frmSentence> self(this);
    main->onNodeOpenedForSentences = [self] {
      if (self && !self->isUnloading()) self->SetDefaultValue();
    };
  }
  SkinnedForm::Form_Load();
}

void frmSentence::Form_Unload() {
  gbSentenceOpen = false;
  // Clearing the hook stops the main window calling into this form after unload.
  if (frmMain* main = frmMainInstance::Peek()) main->onNodeOpenedForSentences = nullptr;
  SkinnedForm::Form_Unload();
}

void frmSentence::SetMouseIconHand() {
  SkinnedForm::SetMouseIconHand();
  // The tabs get the hand cursor too.
  for (PicBox* tab : picInfoMenu) tab->setCursor(HandCursor());
}

void frmSentence::SetInfoMenu(int pIndex, bool pReset) {
  if (pReset) {
    // Tab 0 goes to 420 - 166 - 20 = 234 and tab 1 to 317, so the right tab ends 20 pixels from
    // the window's edge.
    for (int i = 0; i < 2; ++i)
      picInfoMenu[i]->move(kW - (2 - i) * kTabW - 300 / 15, kTabTop);
    lblInfoMenu[0]->setText(QStringLiteral("本單元"));
    lblInfoMenu[1]->setText(QStringLiteral("本題"));
  }
  // Both tabs are drawn off first; an index other than 0 or 1 leaves neither highlighted.
  for (int i = 0; i < 2; ++i) {
    picInfoMenu[i]->setPicture(imgInfoMenuOff);
    lblInfoMenu[i]->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255); font-size: 13px;"));
  }
  if (pIndex == 0 || pIndex == 1) {
    picInfoMenu[pIndex]->setPicture(imgInfoMenuOn);
    lblInfoMenu[pIndex]->setStyleSheet(QStringLiteral("color: rgb(255, 255, 255); font-size: 13px; font-weight: bold;"));
  }
}

void frmSentence::picInfoMenu_Click(int Index) {
  // Out-of-range indexes and clicks arriving while the window unloads are ignored.
  if (Index < 0 || Index > 1 || isUnloading()) return;
  scope_ = static_cast<short>(Index);
  SetInfoMenu(Index, true);
  SetDefaultValue();
}

void frmSentence::SetDefaultValue() {
  lblCaption->setText(QStringLiteral("我的造句"));
  // Whether the open node is a question, from its key: the tree calls
  // this before it sets the layout flag for the new node, and the flag
  // would still describe the node before.
  const bool question = gsNowNodeKey.startsWith(QLatin1String("QUIZ"));
  // The question flag also picks the unit source: the unit id for a question node, otherwise the
  // node key.
  const HistoryQuery query = SentenceHistoryQuery(scope_, gsNowNodeKey, gsNowUnitId, question);
  const QStringList sentences = ReadHistorySentences(gsConnUser, query);
  const QString icon = QUrl::fromLocalFile(UiFolder() + QStringLiteral("/sentence-ok.gif")).toString();
  pageHtml_ = SentenceHistoryPage(scope_, question, sentences, icon);
  // Logs the scope, the node key and the number of sentences found.
  Trace(QStringLiteral("sentences scope %1 node %2: %3").arg(scope_).arg(gsNowNodeKey).arg(sentences.size()));
  webMain->FillHidden(pageHtml_, UiFolder());
}

void frmSentence::imgClose_Click() {
  // The open flag is cleared before closing.
  gbSentenceOpen = false;
  closeForm();
}
