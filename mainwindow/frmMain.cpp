/*
 * Main study window: builds the menu bar, button strip, tree pane, page browser, exercise areas
 * and status bar, then lays them out in twips through the layout helpers. The constructor only
 * creates controls. Form_Load runs from the first resize and sets the title and menus, reopens the
 * last course or shows the course list, and opens the selected node. ReSizeForm computes the outer
 * layout, ReSizeForm_Apply places the strip, panes and status bar, and ReSizeRight places the
 * right pane's parts. Dragging the gap between panes changes leftRatio_ and lays everything out
 * again. The globals gbLoading and gbMainLoaded guard load and layout against re-entry.
 */
#include "mainwindow/frmMain.h"

#include "foundation/appforms.h"
#include "foundation/coursepaths.h"
#include "foundation/dbconn.h"
#include "foundation/frmStartup.h"
#include "foundation/frmSplash.h"
#include "foundation/globals.h"
#include "foundation/msgbox.h"
#include "foundation/settings.h"
#include "foundation/skin.h"
#include "foundation/startuplogic.h"
#include "mainwindow/layout.h"
#include "mainwindow/picbox.h"
#include "mainwindow/pictures.h"
#include "mainwindow/unittree.h"
#include "mainwindow/unittreewidget.h"
#include "platform/files.h"
#include "platform/trace.h"
#include "platform/twips.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QStatusBar>
#include <QTreeWidget>

namespace {

// Strip geometry (twips): a row of button faces, and under it, on the
// right, the row of info tabs that sit on top of the page pane.
constexpr int kStripHeight = 1320;
// The tab row ends where the strip ends: 1320 − 390 = 930 twips from the strip's top.
constexpr int kTabHeight = 390;
constexpr int kTabTop = kStripHeight - kTabHeight;
// Height of the caption bar at the top of each exercise area. It also places the answer box's
// first position below its bar.
constexpr int kAreaBarHeight = 250;

// The offset is added after conversion because callers pass the menu bar height, which is already
// in pixels.
QRect Px(const TwRect& r, int yOffsetPx = 0) {
  return QRect(TwipsToPx(r.left), TwipsToPx(r.top) + yOffsetPx, TwipsToPx(r.width), TwipsToPx(r.height));
}

// A study window that may be open beside the main window, found by class
// or object name so this window needs none of their headers.
Form* LoadedFormNamed(const char* name) {
  // Takes the first match in LoadedForms order; inherits() compares against the QObject class
  // names in the form's meta-object chain.
  for (Form* f : Form::LoadedForms())
    if (f->inherits(name) || f->objectName() == QLatin1String(name)) return f;
  return nullptr;
}

}  // namespace

// Course data is not touched here. Form_Load runs from resizeEvent once a resize arrives and the
// window is not yet loaded.
frmMain::frmMain() : Form(nullptr, Qt::Window) {
  setObjectName(QStringLiteral("frmMain"));
  setWindowTitle(QStringLiteral("Lexorin"));
  setMouseTracking(true);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, mainpics::PaneBorder());
  setPalette(pal);
  BuildMenuBar();
  BuildStrip();
  BuildPanes();
  // Tree images are indexed from 1 through kTreeImageCount.
  for (int i = 1; i <= kTreeImageCount; ++i) treeImages_[i] = mainpics::TreeImagePicture(i, 16);
  resize(TwipsToPx(kMinMainWidth), TwipsToPx(kMinMainHeight));
  InitSync();
  InitMenuCommands();
  InitMaintenance();
  InitStripKeys();
  // Remembers the last focused control inside this window; RestoreFocus falls back to it.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now && now->window() == this) lastFocus_ = now;
  });
}

frmMain::~frmMain() {
  // The controls are destroyed after this body has run and still send
  // events then; the answer box's key filter must not see them.
  if (txtInput && answerKeys_) txtInput->removeEventFilter(answerKeys_);
  delete answerKeys_;
  answerKeys_ = nullptr;
}

// --- building the controls --------------------------------------------------

void frmMain::BuildMenuBar() {
  menuBar = new QMenuBar(this);
  menuBar->setNativeMenuBar(false);
  menuBar->setStyleSheet(QStringLiteral(
      "QMenuBar { background: #f1f6fb; color: #244a73; border-bottom: 1px solid #c9d6e3; }"
      "QMenuBar::item { padding: 3px 10px; background: transparent; }"
      "QMenuBar::item:selected { background: #dce6f0; }"
      "QMenu { background: #ffffff; color: #244a73; border: 1px solid #c9d6e3; }"
      "QMenu::item { padding: 4px 24px 4px 28px; }"
      "QMenu::item:selected { background: #3b82c4; color: #ffffff; }"
      "QMenu::item:disabled { color: #9aa6b6; }"
      "QMenu::separator { height: 1px; background: #c9d6e3; margin: 3px 6px; }"));
  // Maps an item's name to its menu so that later items can find their parent. An item whose
  // parent has not yet appeared in MenuBarItems, or never appears, is skipped.
  QHash<QString, QMenu*> menus;
  for (const MenuItemDef& item : MenuBarItems()) {
    // Scans the whole item list for each item, so an item is made a submenu exactly when some
    // other item names it as parent.
    const bool hasChildren = std::any_of(MenuBarItems().begin(), MenuBarItems().end(),
                                         [&](const MenuItemDef& d) { return d.parent == item.name; });
    QAction* action = nullptr;
    if (item.parent.isEmpty()) {
      QMenu* m = menuBar->addMenu(item.caption);
      menus.insert(item.name, m);
      action = m->menuAction();
    } else {
      QMenu* parent = menus.value(item.parent);
      if (!parent) continue;
      // A caption of "-" makes a separator instead of an action.
      if (item.caption == QLatin1String("-")) {
        action = parent->addSeparator();
      } else if (hasChildren) {
        QMenu* m = parent->addMenu(item.caption);
        menus.insert(item.name, m);
        action = m->menuAction();
      } else {
        action = parent->addAction(item.caption);
        if (!item.shortcut.isEmpty()) action->setShortcut(QKeySequence(item.shortcut));
      }
    }
    // Every created action is registered under its name, including top menus, submenus and
    // separators, so mnu(name) finds any of them.
    action->setObjectName(item.name);
    menuItems_.insert(item.name, action);
  }
  // The icon-style and font-size choices are radio items; the first is marked.
  for (const QString& group : {QStringLiteral("mnuButtonImages"), QStringLiteral("mnuFontSizes")}) {
    for (int i = 0; i < 3; ++i) {
      // Names run "mnuButtonImages(0)" through "(2)" and likewise for font sizes. Names that were
      // not defined are skipped.
      QAction* a = mnu(group + QStringLiteral("(%1)").arg(i));
      if (!a) continue;
      a->setCheckable(true);
      a->setChecked(i == 0);
    }
  }
  connect(mnu("mnuExit"), &QAction::triggered, this, [this] { QueryForCloseProc(); });
  connect(mnu("mnuFileOpen"), &QAction::triggered, this, [this] { mnuFileOpen_Click(); });
}

void frmMain::BuildPanes() {
  // Every pane made here answers a mouse move by resetting the strip and info-tab images, so a
  // hover highlight clears when the pointer leaves them.
  auto pane = [this](QWidget* parent) {
    auto* p = new PicBox(parent);
    p->setBackColor(mainpics::PaneBackground());
    p->onMouseMove = [this] {
      picMenu_MouseMove();
      ResetInfoMenuImage();
    };
    return p;
  };
  picLeft = pane(this);
  // Both panes report their resize events to eventFilter, which re-lays out their contents.
  picLeft->installEventFilter(this);
  auto* tree = new UnitTreeWidget(picLeft);
  treMain = tree;
  treMain->setHeaderHidden(true);
  treMain->setColumnCount(1);
  treMain->setIconSize(QSize(16, 16));
  treMain->setFrameShape(QFrame::NoFrame);
  treMain->setMouseTracking(true);
  // Mouse moves over a tree land on its viewport, not on the tree widget, so the filter goes
  // there.
  treMain->viewport()->installEventFilter(this);
  treMain->setStyleSheet(QStringLiteral(
      "QTreeWidget { background: #ffffff; color: #1c2b40; font-size: 13px; }"
      "QTreeWidget::item { padding: 2px 0; }"
      "QTreeWidget::item:selected { background: #d6e4f5; color: #10203a; }"));
  connect(treMain, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { ChooseNode(item); });
  // A key move opens the node and leaves the keyboard in the tree, so the
  // learner walks on with the next key; Return or Space opens it as a
  // click does (an exercise then takes the keyboard into the answer box).
  tree->onKeyMove = [this](QTreeWidgetItem* item) {
    // The flag is set only for the duration of the call, so RestoreFocus keeps the keyboard in the
    // tree for this open alone.
    openedByKeyMove_ = true;
    treMain_NodeClick(item);
    openedByKeyMove_ = false;
  };
  tree->onKeyChoose = [this](QTreeWidgetItem* item) { ChooseNode(item); };

  picRight = pane(this);
  picRight->installEventFilter(this);
  picInfoArea = pane(picRight);
  webMain = new MainBrowser(picInfoArea);
  // Its program links work from the first page it shows.
  InitEngineCheck();
  picQuizArea = pane(picRight);
  picStructArea = pane(picRight);
  picHintArea = pane(picRight);
  picAnsArea = pane(picRight);
  const char* const barCaptions[3] = {"題目", "提示", "作答"};
  PicBox* barHosts[3] = {picQuizArea, picHintArea, picAnsArea};
  // One caption bar per exercise area, named by its caption. The bars let mouse events pass
  // through to the pane below.
  for (int i = 0; i < 3; ++i) {
    imgAreaBarExtend[i] = new QLabel(barHosts[i]);
    imgAreaBarExtend[i]->setScaledContents(true);
    imgAreaBarExtend[i]->setObjectName(QString::fromUtf8(barCaptions[i]));
    imgAreaBarExtend[i]->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  lblQuizLabel[0] = new QLabel(picQuizArea);
  lblQuizLabel[0]->setTextFormat(Qt::PlainText);
  lblQuizLabel[0]->setWordWrap(true);
  lblQuizLabel[0]->setStyleSheet(QStringLiteral("color: #1c2b40; font-size: 17px;"));
  lblStructLabel[0] = new QLabel(picStructArea);
  lblStructLabel[0]->setTextFormat(Qt::PlainText);
  lblStructLabel[0]->setStyleSheet(QStringLiteral("color: #2e5b8a; font-size: 15px;"));
  linStructLabel = new QFrame(picStructArea);
  linStructLabel->setFrameShape(QFrame::HLine);
  linStructLabel->setStyleSheet(QStringLiteral("color: #c5d2e3;"));
  webHint = new MainBrowser(picHintArea);
  txtInput = new QLineEdit(picAnsArea);
  txtInput->setStyleSheet(QStringLiteral(
      "QLineEdit { background: #ffffff; border: 1px solid #c5d2e3; border-radius: 4px; padding: 4px 8px;"
      " font-size: 18px; color: #10203a; } QLineEdit:focus { border-color: #2e5b8a; }"));
  // This first position matters: ReSizeRight reads the answer box's current left and top back as
  // layout input.
  txtInput->move(TwipsToPx(120), TwipsToPx(kAreaBarHeight + 120));
  txtInput->installEventFilter(this);

  stbStatus = new QStatusBar(this);
  stbStatus->setSizeGripEnabled(false);
  stbStatus->setStyleSheet(QStringLiteral(
      "QStatusBar { background: #e3ebf6; color: #1c2b40; border-top: 1px solid #c5d2e3; }"
      "QStatusBar QLabel { padding-left: 6px; }"));
  auto* statusText = new QLabel(stbStatus);
  // Unit names are course text: shown as written, never read as markup.
  statusText->setTextFormat(Qt::PlainText);
  statusText->setObjectName(QStringLiteral("stbStatusText"));
  stbStatus->addWidget(statusText, 1);

  SetRightAreaStyle(false, false);
}

QString frmMain::statusText() const {
  // The status label is looked up by object name on each call; the text is empty if it is missing.
  auto* l = stbStatus->findChild<QLabel*>(QStringLiteral("stbStatusText"));
  return l ? l->text() : QString();
}

void frmMain::setStatusText(const QString& text) {
  if (auto* l = stbStatus->findChild<QLabel*>(QStringLiteral("stbStatusText"))) l->setText(text);
}

// --- set-up --------------------------------------------------------------------

void frmMain::Form_Load() {
  // Returns while a load is running and after one has finished, so the repeated resize calls run
  // the body once.
  if (gbLoading || gbMainLoaded) return;
  const QString version = LocalVersionString();
  // The organisation's name follows the title in the organisation edition;
  // composed here so that the window's own set-up keeps it.
  setWindowTitle((version.isEmpty() ? QStringLiteral("Lexorin") : QStringLiteral("Lexorin - ") + version) +
                 (gsOrgName.isEmpty() ? QString() : QStringLiteral("（授權予") + gsOrgName + QStringLiteral("）")));
  // Set before showMaximized: the resizes that showing brings re-enter through resizeEvent and
  // return at the guard above.
  gbLoading = true;
  // No close box: the program ends through its exit command only.
  RemoveCloseMenu(this, [this] { QueryForCloseProc(); });
  leftRatio_ = kStartRatio;
  for (const MenuItemDef& item : MenuBarItems()) {
    QAction* a = mnu(item.name);
    if (!a) continue;
    if (!item.iconKey.isEmpty()) a->setIcon(mainpics::MenuIcon(item.iconKey));
    a->setVisible(MenuItemVisible(item, gsEdition));
  }
  lblQuizLabel[0]->clear();
  lblStructLabel[0]->clear();
  toolbarImageStyle_ = 1;
  SetMenuButtons(100, 0);
  InitialClassInterface(false);
  // The splash removes itself once the main window stands.
  if (frmSplash* splash = DefaultInstance<frmSplash>::Peek(); splash && !splash->isUnloading())
    splash->tmrHide->start();
  SetRightAreaStyle(gbRightAreaStyle, true);
  for (PicBox* tab : picInfoMenu) tab->setCursor(HandCursor());
  lastInfoMenu_ = 99;

  // gbMainLoaded is set before gbLoading is cleared, so no gap lets Form_Load start again. The
  // window is then laid out once more in its final maximised state.
  showMaximized();
  gbMainLoaded = true;
  gbLoading = false;
  ReSizeForm();

  // The start course comes from the setup file's lastCourse entry in section "R".
  QString lastCourse = SetFileValue(gsSetupSetFile, QStringLiteral("R"), QStringLiteral("lastCourse"), QString());
  // A course id is one folder name; anything with a path in it names no course.
  if (!IsSafePageName(lastCourse) || !FolderExists(CourseFolderPath(lastCourse))) lastCourse.clear();
  if (!lastCourse.isEmpty()) OpenStartCourse(lastCourse);
  // No start course, or one that could not be opened (out of date, files
  // missing): the list, so another course can be chosen.
  if (NodeCount() == 0) ShowCourseList();

  if (NodeCount() > 0) {
    treMain_NodeClick(SelectedNode());
    // In the LXR edition with no schedule type chosen yet, the schedule command is triggered
    // straight away.
    if (gsEdition == QLatin1String("LXR") &&
        (gsScheduleType == QLatin1String("NONE") || gsScheduleType.isEmpty()))
      mnu("mnuSchedule")->trigger();
  } else {
    // With no course tree, the manuals page is shown and every button and locked menu is disabled.
    NavigatePage(webMain, gsWebURL + QStringLiteral("_manuals/") + gsSoftCode);
    DisableAllButtonMenus(true);
    SetMenuButtons(10, 4);
  }
}

void frmMain::OpenStartCourse(const QString& lastCourse) {
  // Course loading proper (version check, plan merge, progress compared
  // with the server) lives with the course list when that is registered.
  if (RegisteredForms().reloadClass) {
    RegisteredForms().reloadClass(lastCourse);
    return;
  }
  // Fallback open: sets the course id, builds connection strings and the tree, and locks the menus
  // if the tree came out empty.
  gsCourseId = lastCourse;
  SetConnStrings();
  GetListTree();
  DisableAllButtonMenus(NodeCount() == 0);
}

// --- layout --------------------------------------------------------------------

int frmMain::StripHeightTw() const { return kStripHeight; }

void frmMain::resizeEvent(QResizeEvent* e) {
  Form::resizeEvent(e);
  if (!gbMainLoaded) Form_Load();
  ReSizeForm();
}

void frmMain::changeEvent(QEvent* e) {
  Form::changeEvent(e);
  // Disabling the window (a pop-up, a wait) takes the keyboard focus from
  // its control; it comes back with the window, not to whatever control
  // happens to be first.
  if ((e->type() == QEvent::EnabledChange || e->type() == QEvent::ActivationChange) && isEnabled() &&
      !focusWidget() && !isUnloading()) {
    RestoreFocus();
    return;
  }
  // Minimising or restoring the main window does the same to an open sentence window, but not
  // while loading.
  if (e->type() != QEvent::WindowStateChange || gbLoading || !gbSentenceOpen) return;
  if (Form* sentence = LoadedFormNamed("frmSentence")) {
    if (isMinimized())
      sentence->showMinimized();
    else
      sentence->showNormal();
  }
}

// Order of choice: the tree after a key move, the answer box during an exercise, the last focused
// control, then the tree. Each candidate must belong to this window and be visible, enabled and
// focusable.
void frmMain::RestoreFocus() {
  auto usable = [this](QWidget* w) {
    return w && w->window() == this && w->isVisible() && w->isEnabled() && w->focusPolicy() != Qt::NoFocus;
  };
  QWidget* target = nullptr;
  if (openedByKeyMove_ && usable(treMain))
    target = treMain;  // the learner walks the tree: the keyboard stays there
  else if (ExerciseOpen() && usable(txtInput))
    target = txtInput;
  else if (usable(lastFocus_))
    target = lastFocus_;
  else if (usable(treMain))
    target = treMain;
  if (target) target->setFocus(Qt::OtherFocusReason);
}

void frmMain::ReSizeForm() {
  // The menu bar is placed by hand at the top, so its height is taken off the inner height given
  // to the layout.
  const int menuH = menuBar->sizeHint().height();
  menuBar->setGeometry(0, 0, width(), menuH);
  const int statusH = stbStatus->sizeHint().height();
  OuterLayoutIn in;
  in.minimised = isMinimized();
  in.outerWidth = PxToTwips(frameGeometry().width());
  in.outerHeight = PxToTwips(frameGeometry().height());
  in.innerWidth = PxToTwips(width());
  in.innerHeight = PxToTwips(height() - menuH);
  in.stripHeight = StripHeightTw();
  in.statusHeight = PxToTwips(statusH);
  in.ratio = leftRatio_;
  const OuterLayoutOut out = ComputeOuterLayout(in);
  if (out.action == OuterLayoutOut::Action::Nothing) return;
  OuterLayoutOut layout = out;
  // Any result other than Layout asks for a new window size. Only a window that is neither
  // maximised nor full screen is resized.
  if (out.action != OuterLayoutOut::Action::Layout) {
    if (!isMaximized() && !isFullScreen()) {
      // The frame's extra size is subtracted so the outer size lands on the requested twips. For
      // example, a frame 16 px wider than the client gives a client width 16 px less than the
      // target.
      const int frameW = frameGeometry().width() - width();
      const int frameH = frameGeometry().height() - height();
      resize(TwipsToPx(out.newOuterWidth) - frameW, TwipsToPx(out.newOuterHeight) - frameH);
      return;  // the size change brings another resize
    }
    // A maximised window on a screen below the minimum is laid out as it is.
    in.outerWidth = std::max(in.outerWidth, kMinMainWidth);
    in.outerHeight = std::max(in.outerHeight, kMinMainHeight);
    layout = ComputeOuterLayout(in);
  }
  ReSizeForm_Apply(layout, menuH, statusH);
}

void frmMain::ReSizeForm_Apply(const OuterLayoutOut& out, int menuH, int statusH) {
  // Pane rectangles are computed below the menu bar, so they are shifted down by its pixel height.
  picMenu->setGeometry(Px(out.strip, menuH));
  picMenu->setPicture(mainpics::StripBackground(picMenu->width(), picMenu->height()), PicBox::Fill::Stretch);
  picLeft->setGeometry(Px(out.left, menuH));
  if (out.placeRight) picRight->setGeometry(Px(out.right, menuH));
  stbStatus->setGeometry(0, height() - statusH, width(), statusH);
  // ReSizeRight, called below, places this strip again from the right layout's capExtend
  // rectangle.
  imgMainCapExtend->setGeometry(TwipsToPx(kCapExtendLeft), 0, TwipsToPx(PxToTwips(frameGeometry().width())),
                                picMenu->height());
  picLeft_Resize();
  ReSizeRight();
  update();
}

void frmMain::picLeft_Resize() {
  // The tree fills its pane from its own offset. A size that would be zero or negative is not
  // applied, so the tree keeps its previous width or height.
  const int w = picLeft->width() - treMain->x();
  const int h = picLeft->height() - treMain->y();
  if (w > 0) treMain->resize(w, treMain->height());
  if (h > 0) treMain->resize(treMain->width(), h);
}

void frmMain::picRight_Resize() { ReSizeRight(); }

void frmMain::ReSizeRight(int, int) {
  RightLayoutIn in;
  in.paneWidth = PxToTwips(picRight->width());
  in.paneHeight = PxToTwips(picRight->height());
  // isHidden rather than isVisible: the quiz area counts as shown even before the window itself is
  // visible, because only an explicit hide makes isHidden true.
  in.exercise = !picQuizArea->isHidden();
  in.stripWidth = PxToTwips(picMenu->width());
  for (int i = 0; i < 4; ++i) in.tabWidths[i] = PxToTwips(picInfoMenu[i]->width());
  in.webMainTop = PxToTwips(webMain->y());
  in.txtInputLeft = PxToTwips(txtInput->x());
  in.txtInputTop = PxToTwips(txtInput->y());
  in.windowOuterWidth = PxToTwips(frameGeometry().width());
  const RightLayoutOut out = ComputeRightLayout(in);
  picInfoArea->setGeometry(Px(out.info));
  picQuizArea->setGeometry(Px(out.quiz));
  picStructArea->setGeometry(Px(out.strct));
  picHintArea->setGeometry(Px(out.hint));
  picAnsArea->setGeometry(Px(out.ans));
  imgMainCapExtend->setGeometry(Px(out.capExtend).left(), 0, Px(out.capExtend).width(), picMenu->height());
  // Only the tabs' left edges come from the layout; their top stays at kTabTop.
  for (int i = 0; i < 4; ++i) picInfoMenu[i]->move(TwipsToPx(out.tabLeft[i]), TwipsToPx(kTabTop));
  webMain->setGeometry(Px(out.webMain));
  // Exercise controls are placed only while the exercise areas are shown.
  if (in.exercise) {
    const int barH = TwipsToPx(kAreaBarHeight);
    const QString captions[3] = {QStringLiteral("題目"), QStringLiteral("提示"), QStringLiteral("作答")};
    for (int i = 0; i < 3; ++i) {
      imgAreaBarExtend[i]->setGeometry(0, 0, TwipsToPx(out.barWidth), barH);
      // Each bar's picture is redrawn at its new width on every layout.
      imgAreaBarExtend[i]->setPixmap(mainpics::AreaBar(captions[i], imgAreaBarExtend[i]->width(), barH));
    }
    lblQuizLabel[0]->setGeometry(TwipsToPx(180), barH + 4, picQuizArea->width() - TwipsToPx(360),
                                 picQuizArea->height() - barH - 8);
    lblStructLabel[0]->setGeometry(TwipsToPx(180), 4, picStructArea->width() - TwipsToPx(360),
                                   picStructArea->height() - 10);
    linStructLabel->setGeometry(0, picStructArea->height() - 2, TwipsToPx(out.lineWidth), 2);
    webHint->setGeometry(0, barH, TwipsToPx(out.webHint.width), TwipsToPx(out.webHint.height));
    txtInput->setGeometry(Px(out.txtInput));
  }
}

// Shows or hides the four exercise areas. With pNeedResize the whole right pane is laid out again.
// Without it, only the info area is resized to what the current area heights leave, and the page
// browser is stretched to the info area's bottom, never below zero height.
void frmMain::SetRightAreaStyle(bool pStyle, bool pNeedResize) {
  for (PicBox* p : {picQuizArea, picStructArea, picHintArea, picAnsArea}) p->setVisible(pStyle);
  if (pNeedResize) return ReSizeRight();
  const std::array<int, 4> heights = {PxToTwips(picQuizArea->height()), PxToTwips(picStructArea->height()),
                                      PxToTwips(picHintArea->height()), PxToTwips(picAnsArea->height())};
  const int info = InfoAreaHeightWithoutResize(pStyle, PxToTwips(picRight->height()), heights);
  picInfoArea->resize(picInfoArea->width(), TwipsToPx(info));
  webMain->resize(webMain->width(), std::max(0, picInfoArea->height() - webMain->y()));
}

// --- splitter --------------------------------------------------------------------

void frmMain::mousePressEvent(QMouseEvent* e) {
  // Only presses that no child widget took reach the form. The position is passed on in twips, but
  // Form_MouseDown ignores it, so any left press here starts a drag.
  if (e->button() == Qt::LeftButton) Form_MouseDown(PxToTwips(e->position().toPoint().x()));
}

void frmMain::mouseMoveEvent(QMouseEvent* e) {
  // The gap test runs from the left pane's right edge to the right pane's left edge, below the top
  // of the panes. During a drag the split cursor stays on even outside the gap.
  const bool overGap = e->position().x() >= picLeft->geometry().right() &&
                       e->position().x() <= picRight->geometry().left() && e->position().y() > picLeft->y();
  setCursor(overGap || dragging_ ? Qt::SplitHCursor : Qt::ArrowCursor);
  Form_MouseMove(PxToTwips(e->position().toPoint().x()));
}

void frmMain::mouseReleaseEvent(QMouseEvent*) { Form_MouseUp(); }

void frmMain::Form_MouseDown(int) { dragging_ = true; }

void frmMain::Form_MouseMove(int x) {
  if (!dragging_) return;
  // The new ratio is derived from the pointer's x and the window width in twips, with the previous
  // ratio passed as well.
  leftRatio_ = SplitRatioFromPointer(x, PxToTwips(width()), leftRatio_);
  ReSizeForm();
}

void frmMain::Form_MouseUp() { dragging_ = false; }

void frmMain::paintEvent(QPaintEvent* e) {
  Form::paintEvent(e);
  // The grip on the bare gap between the panes.
  const int x = picLeft->geometry().right() + 1;
  const int w = picRight->geometry().left() - x;
  if (w <= 0) return;
  QPainter p(this);
  p.drawPixmap(x, picLeft->y(), mainpics::SplitterGrip(w, picLeft->height()));
}

bool frmMain::eventFilter(QObject* watched, QEvent* e) {
  // Never consumes an event: every event also goes on to Form::eventFilter.
  if (e->type() == QEvent::Resize) {
    if (watched == picLeft) picLeft_Resize();
    if (watched == picRight) picRight_Resize();
  } else if (e->type() == QEvent::MouseMove) {
    if (watched == treMain->viewport()) picMenu_MouseMove();
    if (watched == txtInput) {
      picMenu_MouseMove();
      ResetInfoMenuImage();
    }
  }
  return Form::eventFilter(watched, e);
}

// --- exit --------------------------------------------------------------------------

// The one way out: the exit button drawn pressed, then the question.
void frmMain::QueryForCloseProc() {
  SetMenuButtons(10, 1);
  // Only the answer "OK" ends the program; any other answer redraws the exit button as normal.
  if (MessageBoxWait(QStringLiteral("40"), 2, QStringLiteral("OK_CANCEL"), QStringLiteral("2")) ==
      QLatin1String("OK")) {
    EndApplication();
    return;
  }
  SetMenuButtons(10, 0);
}

// --- shared services --------------------------------------------------------------

void frmMain::DisableAllButtonMenus(bool pDisable) {
  // Menu commands that need an open course. They are turned off and on together with the buttons,
  // and names that are missing are skipped.
  static const char* const kLocked[] = {"mnuFileSave",  "mnuPrintSetup", "mnuPrint",        "mnuPrintPreview",
                                        "mnuSchedule",  "mnuCleanError", "mnuCleanSchedule", "mnuCleanRec",
                                        "mnuSync",      "mnuImportSync"};
  if (pDisable) {
    // Buttons 0 through 10 are all set to the same state.
    for (int i = 0; i <= 10; ++i) SetMenuButtons(i, 3);
    for (const char* name : kLocked)
      if (QAction* a = mnu(QLatin1String(name))) a->setEnabled(false);
    SetInfoMenu(99, QStringLiteral("ALL_DISABLE"));
    mnu("mnuDebugMode")->setEnabled(false);
  } else {
    SetMenuButtons(100, 0);
    InitialClassInterface(true);
    for (const char* name : kLocked)
      if (QAction* a = mnu(QLatin1String(name))) a->setEnabled(true);
    SetInfoMenu(99, QStringLiteral("ALL_ENABLE"));
    mnu("mnuDebugMode")->setEnabled(true);
  }
}

// Each flag is cleared even when its window is no longer found among the loaded forms.
void frmMain::CloseOtherUpForm() {
  const std::pair<bool*, const char*> upForms[] = {
      {&gbSentenceOpen, "frmSentence"}, {&gbSearchOpen, "frmSearch"}, {&gbErrSentenceOpen, "frmErrSentence"}};
  for (const auto& [flag, name] : upForms) {
    if (!*flag) continue;
    *flag = false;
    if (Form* f = LoadedFormNamed(name)) f->Unload();
  }
}

// Only pages for webMain are remembered in lastPageUrl_ and traced; the hint browser's pages are
// not.
void frmMain::NavigatePage(MainBrowser* pane, const QString& url) {
  NavigateBrowser(pane, url);
  if (pane == webMain) {
    lastPageUrl_ = url;
    Trace(QStringLiteral("frmMain page ") + url);
  }
}

// showMain creates the main window if needed through Get(). activateMain only acts on an already
// loaded window, and mainWidget may return null before one exists.
void RegisterMainWindowForms() {
  auto& forms = RegisteredForms();
  forms.showMain = [] {
    frmMain* f = frmMainInstance::Get();
    f->show();
    f->activateWindow();
    Trace("frmMain visible");
  };
  forms.activateMain = [] {
    if (frmMainInstance::IsLoaded()) frmMainInstance::Peek()->activateWindow();
  };
  forms.mainWidget = []() -> QWidget* { return frmMainInstance::Peek(); };
}
