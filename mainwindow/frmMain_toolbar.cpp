// frmMain: the toolbar buttons, their mouse feedback, the icon styles and
// the info tabs. The rules live in toolbar.h; this file draws them.
#include "foundation/globals.h"
#include "foundation/msgbox.h"
#include "foundation/settings.h"
#include "foundation/skin.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/mainhooks.h"
#include "mainwindow/picbox.h"
#include "mainwindow/pictures.h"
#include "platform/pump.h"
#include "platform/trace.h"
#include "platform/twips.h"

#include <QAction>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTreeWidget>

namespace {

// Toolbar captions, button 0 to 10.
const char* const kMenuCaptions[11] = {"學習進度", "犯錯記錄", "題目搜尋", "前一練習", "後一練習", "回前內容",
                                       "建議解答", "我的造句", "批改句子", "問題回饋", "結束離開"};
constexpr int kTabWidth = 1275;
constexpr int kTabHeight = 390;
constexpr int kFirstFaceLeft = 120;
constexpr int kIconPx = 56;  // drawn size; the icon control scales it

// Keys of the toolbar and the info tabs. The answer box types letters,
// digits and marks and edits with Ctrl+letters, Home, End and the arrows,
// and the menus open with Alt+F, Alt+S and Alt+H, so the buttons take Ctrl
// and a digit in the order they stand (Ctrl+1 to Ctrl+9, then Ctrl+0; the
// hidden button 5 has none) and the tabs Alt and a digit (Alt+1 to Alt+4).
const char* const kMenuKeys[11] = {"Ctrl+1", "Ctrl+2", "Ctrl+3", "Ctrl+4", "Ctrl+5", "",
                                   "Ctrl+6", "Ctrl+7", "Ctrl+8", "Ctrl+9", "Ctrl+0"};
const char* const kInfoMenuKeys[4] = {"Alt+1", "Alt+2", "Alt+3", "Alt+4"};

// "caption (key)" in the platform's spelling of the key.
QString WithKey(const QString& caption, const char* key) {
  if (!*key) return caption;
  return caption + QStringLiteral(" (") + QKeySequence(QLatin1String(key)).toString(QKeySequence::NativeText) +
         QLatin1Char(')');
}

const char* CaptionStyle(bool enabled) {
  return enabled ? "color: rgb(150, 195, 26); font-size: 12px;" : "color: rgb(112, 124, 140); font-size: 12px;";
}

}  // namespace

MainWindowHooks& MainHooks() {
  static MainWindowHooks hooks;
  return hooks;
}

void frmMain::BuildStrip() {
  picMenu = new PicBox(this);
  picMenu->onMouseMove = [this] { picMenu_MouseMove(); };
  imgMainCapExtend = new QLabel(picMenu);
  imgMainCapExtend->setScaledContents(true);
  // The strip's picture is drawn at the window's width, so the extension
  // stays see-through and never covers the buttons or tabs.
  imgMainCapExtend->setAttribute(Qt::WA_TransparentForMouseEvents);
  imgMainCapExtend->lower();
  for (int i = 0; i < 11; ++i) {
    picMenus[i] = new PicBox(picMenu);
    picMenus[i]->setObjectName(QStringLiteral("picMenus(%1)").arg(i));
    picMenus[i]->setCursor(HandCursor());
    picMenus[i]->keepMoves = true;
    picMenus[i]->onMouseMove = [this, i] { picMenus_MouseMove(i); };
    picMenus[i]->onMouseDown = [this, i] { picMenus_MouseDown(i); };
    picMenus[i]->onMouseUp = [this, i] { picMenus_MouseUp(i); };
    picMenus[i]->onClick = [this, i] { picMenus_Click(i); };
    // Leaving a face by any road (another pane, the menu bar, out of the
    // window) puts it at rest, however fast the pointer moved.
    picMenus[i]->onLeave = [this, i] {
      if (toolbar_.buttons[i].look == toolbar::kHover) picMenu_MouseMove();
    };
    // The caption reacts like the face: it lets the mouse through to it.
    imgMenus[i] = new QLabel(picMenus[i]);
    imgMenus[i]->setScaledContents(true);
    imgMenus[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblMenus[i] = new QLabel(picMenus[i]);
    lblMenus[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  for (int i = 0; i < 4; ++i) {
    auto* tab = new PicBox(picMenu);
    tab->setObjectName(QStringLiteral("picInfoMenu(%1)").arg(i));
    tab->resize(TwipsToPx(kTabWidth), TwipsToPx(kTabHeight));
    tab->keepMoves = true;
    tab->setPicture(mainpics::InfoTab(i, 0, tab->width(), tab->height()), PicBox::Fill::Stretch);
    tab->onMouseMove = [this, i] { picInfoMenu_MouseMove(i); };
    tab->onClick = [this, i] { picInfoMenu_Click(i); };
    tab->onLeave = [this, i] {
      if (lastInfoMenu_ == i) ResetInfoMenuImage();
    };
    picInfoMenu[i] = tab;
  }
}

// Every button and tab from the keyboard: in the Tab order between the
// tree and the answer box, with a focus mark, Space or Return, and a
// shortcut. The page and the hint pane follow the answer box (their
// browser views join the order when they are made), so a result page's
// link is one Tab away from the answer. A click leaves the keyboard where
// it was (the answer box keeps it when the check button is clicked).
void frmMain::InitStripKeys() {
  QList<QWidget*> order{treMain};
  for (int i = 0; i < 11; ++i) {
    PicBox* b = picMenus[i];
    b->setFocusPolicy(Qt::TabFocus);
    AddFocusMark(b);
    order << b;
    if (!*kMenuKeys[i]) continue;
    auto* key = new QShortcut(QKeySequence(QLatin1String(kMenuKeys[i])), this);
    connect(key, &QShortcut::activated, this, [this, i] {
      if (isEnabled() && menuButtonEnabled(i) && !picMenus[i]->isHidden()) picMenus_Click(i);
    });
  }
  for (int i = 0; i < 4; ++i) {
    PicBox* t = picInfoMenu[i];
    t->setFocusPolicy(Qt::TabFocus);
    AddFocusMark(t);
    t->setToolTip(WithKey(mainpics::InfoTabCaption(i), kInfoMenuKeys[i]));
    order << t;
    auto* key = new QShortcut(QKeySequence(QLatin1String(kInfoMenuKeys[i])), this);
    connect(key, &QShortcut::activated, this, [this, i] {
      if (isEnabled() && picInfoMenu[i]->isEnabled()) picInfoMenu_Click(i);
    });
  }
  order << txtInput;
  for (qsizetype i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}

bool frmMain::focusNextPrevChild(bool next) {
  // The browser makes a new view for a page from another site (a result
  // page after a lesson page) and puts it last in the Tab order, behind
  // the hint pane: Shift+Tab from the page's link would stop in the hint
  // pane, which shows no focus, before the answer box. The page and the
  // hint pane are put back after the answer box before each move.
  auto view = [](QWidget* pane) {
    QWidget* v = pane;
    while (v && v->focusProxy()) v = v->focusProxy();
    return v;
  };
  if (QWidget* page = view(webMain)) {
    setTabOrder(txtInput, page);
    if (QWidget* hint = view(webHint)) setTabOrder(page, hint);
  }
  return Form::focusNextPrevChild(next);
}

// --- buttons -------------------------------------------------------------------

QPixmap frmMain::FacePicture() const {
  const toolbar::FaceGeometry g = toolbar::FaceFor(toolbarImageStyle_, 0, 0);
  return mainpics::ButtonFace(toolbarImageStyle_ == toolbar::kLarge, TwipsToPx(g.width), TwipsToPx(g.height));
}

// Draws button i as the model says: face, icon look, enabled state and the
// press shift of icon and caption.
void frmMain::PaintMenuButton(int i) {
  const toolbar::Button& b = toolbar_.buttons[i];
  PicBox* f = picMenus[i];
  QLabel* icon = imgMenus[i];
  QLabel* cap = lblMenus[i];
  const toolbar::FaceGeometry g =
      toolbar::FaceFor(toolbarImageStyle_, PxToTwips(cap->width()), PxToTwips(cap->height()));
  f->setPicture(FacePicture());
  icon->setPixmap(mainpics::ToolbarIcon(i, b.look, kIconPx));
  f->setEnabled(b.enabled);
  cap->setEnabled(b.enabled);
  cap->setStyleSheet(QLatin1String(CaptionStyle(b.enabled)));
  const int shift = b.shifted ? TwipsToPx(toolbar::kPressShift) + 1 : 0;
  icon->setGeometry(TwipsToPx(g.iconLeft) + shift, TwipsToPx(g.iconTop), std::max(1, TwipsToPx(g.iconSize)),
                    std::max(1, TwipsToPx(g.iconSize)));
  icon->setVisible(g.iconVisible);
  cap->move(TwipsToPx(g.captionLeft) + shift, TwipsToPx(g.captionTop));
}

void frmMain::PaintMenuButtons(unsigned changed) {
  for (int i = 0; i < toolbar::kButtons; ++i)
    if (changed & (1u << i)) PaintMenuButton(i);
}

void frmMain::SetMenuButtons(int pIndex, int pStyle) {
  picMenus[toolbar::kBackButton]->Tag = QStringLiteral("NONE");
  if (pIndex != 100) {
    if (pIndex >= 0 && pIndex <= 10) PaintMenuButtons(toolbar_.Set(pIndex, pStyle));
    return;
  }
  picMenu->setUpdatesEnabled(false);
  toolbar_.style = toolbarImageStyle_;
  const QPixmap face = FacePicture();
  std::array<bool, toolbar::kButtons> none{};
  for (int i = 0; i < 11; ++i) {
    QLabel* cap = lblMenus[i];
    cap->setText(QString::fromUtf8(kMenuCaptions[i]));
    cap->setStyleSheet(QLatin1String(CaptionStyle(true)));
    cap->adjustSize();
    picMenus[i]->resize(face.size());
    picMenus[i]->setToolTip(WithKey(cap->text(), kMenuKeys[i]));
    imgMenus[i]->setToolTip(picMenus[i]->toolTip());
    none[i] = picMenus[i]->Tag == QLatin1String("NONE");
  }
  toolbar_.Set(100, 0);
  PaintMenuButtons((1u << toolbar::kButtons) - 1);
  const toolbar::FaceGeometry g = toolbar::FaceFor(toolbarImageStyle_, 0, 0);
  const auto lefts = toolbar::RowLefts(toolbarImageStyle_, kFirstFaceLeft, none);
  for (int i = 0; i < 11; ++i) {
    if (lefts[i] < 0) {
      picMenus[i]->hide();
      continue;
    }
    picMenus[i]->move(TwipsToPx(lefts[i]), TwipsToPx(g.top));
    picMenus[i]->show();
  }
  picMenu->setUpdatesEnabled(true);
}

bool frmMain::menuButtonEnabled(int i) const { return i >= 0 && i <= 10 && toolbar_.buttons[i].enabled; }

int frmMain::menuButtonLook(int i) const { return i >= 0 && i <= 10 ? toolbar_.buttons[i].look : -1; }

void frmMain::picMenus_MouseMove(int Index) {
  ResetInfoMenuImage();
  PaintMenuButtons(toolbar_.MoveOver(Index));
}

void frmMain::picMenus_MouseDown(int Index) {
  PaintMenuButtons(toolbar_.Press(Index));
  // The pressed look shows before the command runs.
  DoEvents();
}

void frmMain::picMenus_MouseUp(int Index) {
  PaintMenuButtons(toolbar_.Release(Index));
  DoEvents();
}

void frmMain::picMenu_MouseMove() {
  ResetInfoMenuImage();
  PaintMenuButtons(toolbar_.MoveOff());
}

void frmMain::mnuButtonImages_Click(int Index) {
  if (Index < 0 || Index > 2) return;
  for (int j = 0; j < 3; ++j)
    if (QAction* a = mnu(QStringLiteral("mnuButtonImages(%1)").arg(j))) a->setChecked(j == Index);
  toolbarImageStyle_ = Index + 1;
  // A new look is no reason to unlock a button: each keeps its state.
  std::array<bool, 11> wasEnabled{};
  for (int i = 0; i <= 10; ++i) wasEnabled[i] = toolbar_.buttons[i].enabled;
  SetMenuButtons(100, 0);
  for (int i = 0; i <= 10; ++i)
    if (!wasEnabled[i]) SetMenuButtons(i, 3);
  ReSizeForm();
  ReSizeRight();
}

void frmMain::picMenus_Click(int Index) {
  MainWindowHooks& hooks = MainHooks();
  Trace(QStringLiteral("frmMain button %1").arg(Index));
  switch (Index) {
    case 0:
      SetRightAreaStyle(false, false);
      SetInfoMenu(2, QStringLiteral("CLICK"));
      if (gsEdition == QLatin1String("LXC"))
        CalcProgressPageLXC();
      else
        CalcProgressPage();
      return;
    case 1:
      SetRightAreaStyle(false, false);
      SetInfoMenu(2, QStringLiteral("CLICK"));
      GetHtmlListAllErrType();
      return;
    case 2:
      if (hooks.showSearch) hooks.showSearch();
      return;
    case 3:
    case 4: {
      const int p = toolbar::HistoryStep(giQuizHistoryPos, giQuizHistoryCount, Index == 3 ? -1 : 1);
      if (p == 0) return;
      // A stored index that names no node (the tree was rebuilt smaller)
      // goes nowhere.
      if (!NodeAt(giQuizHistory[p])) return;
      giQuizHistoryPos = p;
      SetTreeNowSelect(giQuizHistory[p], true);
      return;
    }
    case 5:
      webMain->back();
      return;
    case 6: {
      if (!hooks.showAnswer) return;
      std::array<bool, 11> wasEnabled{};
      for (int i = 0; i <= 10; ++i) wasEnabled[i] = toolbar_.buttons[i].enabled;
      setEnabled(false);
      for (int i = 0; i <= 10; ++i) SetMenuButtons(i, 3);
      if (hooks.showAnswer()) return;
      // The viewer did not open: nothing would give the window back.
      setEnabled(true);
      for (int i = 0; i <= 10; ++i) SetMenuButtons(i, wasEnabled[i] ? 4 : 3);
      return;
    }
    case 7:
      if (hooks.showSentence) hooks.showSentence();
      return;
    case 8:
      StartKeyEnterProcess();
      return;
    case 9: {
      const QString sentence =
          SetFileValue(gsRegistrySetFile, QStringLiteral("R"), QStringLiteral("sentence"), QString());
      if (!sentence.isEmpty() && sentence != QLatin1String("0")) {
        CloseOtherUpForm();
        if (hooks.showFeedback) hooks.showFeedback();
        SetMenuButtons(9, 0);
      } else {
        MessageBoxWait(QStringLiteral("7"), 0, QStringLiteral("OK"), QStringLiteral("0"));
      }
      return;
    }
    case 10:
      QueryForCloseProc();
      return;
    default:
      return;
  }
}

// --- info tabs -------------------------------------------------------------------

toolbar::Tabs frmMain::InfoTabs() const {
  toolbar::Tabs tabs;
  for (int i = 0; i < 4; ++i) {
    tabs[i].tag = picInfoMenu[i]->Tag;
    tabs[i].enabled = picInfoMenu[i]->isEnabled();
    tabs[i].picture = tabPicture_[i];
  }
  return tabs;
}

void frmMain::PaintInfoTab(int i, int picture) {
  PicBox* t = picInfoMenu[i];
  tabPicture_[i] = static_cast<toolbar::TabPicture>(picture);
  t->setPicture(mainpics::InfoTab(i, picture, t->width(), t->height()), PicBox::Fill::Stretch);
}

void frmMain::SetInfoMenu(int pIndex, const QString& pType) {
  const toolbar::Tabs tabs = toolbar::ApplyInfoMenu(InfoTabs(), pIndex, pType);
  for (int i = 0; i < 4; ++i) {
    picInfoMenu[i]->Tag = tabs[i].tag;
    picInfoMenu[i]->setEnabled(tabs[i].enabled);
    if (tabs[i].picture != tabPicture_[i] || lastInfoMenu_ == i) PaintInfoTab(i, tabs[i].picture);
  }
  if (lastInfoMenu_ >= 0 && lastInfoMenu_ < 4 && !tabs[lastInfoMenu_].enabled) lastInfoMenu_ = toolbar::kNone;
}

QString frmMain::infoMenuTag(int i) const { return (i >= 0 && i < 4) ? picInfoMenu[i]->Tag : QString(); }

int frmMain::infoMenuPicture(int i) const { return (i >= 0 && i < 4) ? tabPicture_[i] : -1; }

void frmMain::ResetInfoMenuImage() {
  if (lastInfoMenu_ >= 0 && lastInfoMenu_ < 4) {
    const toolbar::Tab tab = InfoTabs()[lastInfoMenu_];
    PaintInfoTab(lastInfoMenu_, toolbar::RestingPicture(tab));
  }
  lastInfoMenu_ = toolbar::kNone;
}

void frmMain::picInfoMenu_MouseMove(int Index) {
  if (Index < 0 || Index > 3 || Index == lastInfoMenu_ || !picInfoMenu[Index]->isEnabled()) return;
  ResetInfoMenuImage();
  // The pointer left the buttons for the tabs.
  PaintMenuButtons(toolbar_.MoveOff());
  PaintInfoTab(Index, toolbar::kTabHover);
  lastInfoMenu_ = Index;
}

QString frmMain::BasicPageUrl(const QString& fileName) const {
  return QStringLiteral("file:///") + gsTmpPath + QStringLiteral("/") + gsAppFolder + QStringLiteral("/") +
         gsBasicDir + QStringLiteral("/") + fileName;
}

void frmMain::picInfoMenu_Click(int Index) {
  if (Index < 0 || Index > 3 || treMain->topLevelItemCount() == 0) return;
  if (!picInfoMenu[Index]->isEnabled()) return;
  SetInfoMenu(Index, QStringLiteral("CLICK"));
  Trace(QStringLiteral("frmMain tab %1").arg(Index));
  switch (Index) {
    case 0:
      SetRightAreaStyle(gbRightAreaStyle, false);
      setReopen(true);
      // With no node selected the tree opens its first leaf.
      treMain_NodeClick(SelectedNode());
      setReopen(false);
      break;
    case 1:
      SetRightAreaStyle(true, false);
      // The result page of the last check, while the exercise it belongs
      // to is open; the check page otherwise.
      NavigatePage(webMain, lastResultPage.isEmpty() ? BasicPageUrl(QStringLiteral("check.htm")) : lastResultPage);
      break;
    case 2:
      SetRightAreaStyle(false, false);
      picMenus_Click(0);
      break;
    case 3:
      SetRightAreaStyle(false, false);
      NavigatePage(webMain, BasicPageUrl(QStringLiteral("start_std.htm")));
      break;
  }
}
