#pragma once
// The main window: toolbar strip on top, the course unit tree on the left,
// the working area on the right (page pane; in exercise mode also the
// question, sentence-structure, hint and answer panes), the status bar and
// the splitter between the halves. Geometry rules live in layout.h, tree
// building in unittree.h, lesson pages in lessonpage.h.
#include "mainwindow/browser.h"
#include "mainwindow/layout.h"
#include "mainwindow/toolbar.h"
#include "platform/form.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QVector>
#include <array>
#include <functional>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QStatusBar;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class PicBox;
class QPrinter;

class frmMain : public Form {
  Q_OBJECT
 public:
  frmMain();
  ~frmMain() override;

  // Set-up: runs once (from the default-instance holder or the first
  // resize); returns at once while gbLoading is set.
  void Form_Load() override;

  // --- layout (2.101) ---
  void ReSizeForm();
  // The heights are fixed; the arguments are accepted for the callers' sake.
  void ReSizeRight(int pQuizHeight = 0, int pAnsHeight = 0);
  void SetRightAreaStyle(bool pStyle, bool pNeedResize);
  void DisableAllButtonMenus(bool pDisable);
  void CloseOtherUpForm();
  double leftRatio() const { return leftRatio_; }
  // Menu item by control name ("mnuFileOpen", "mnuButtonImages(0)", ...).
  QAction* mnu(const QString& name) const { return menuItems_.value(name); }

  // --- toolbar strip and info tabs (frmMain_toolbar.cpp) ---
  void SetMenuButtons(int pIndex, int pStyle);
  void SetInfoMenu(int pIndex, const QString& pType);
  void picMenu_MouseMove();
  void ResetInfoMenuImage();
  void picMenus_Click(int Index);
  void picMenus_MouseMove(int Index);
  void picMenus_MouseDown(int Index);
  void picMenus_MouseUp(int Index);
  void picInfoMenu_Click(int Index);
  void picInfoMenu_MouseMove(int Index);
  void mnuButtonImages_Click(int Index);
  // Asks message "40" and ends the program on OK.
  void QueryForCloseProc();
  int toolbarImageStyle() const { return toolbarImageStyle_; }
  bool menuButtonEnabled(int i) const;
  // The look of button i (toolbar::Look), -1 for no button.
  int menuButtonLook(int i) const;
  const toolbar::Model& toolbarModel() const { return toolbar_; }
  QString infoMenuTag(int i) const;
  // The picture tab i shows (toolbar::TabPicture).
  int infoMenuPicture(int i) const;
  int lastInfoMenu() const { return lastInfoMenu_; }
  // "file:///" address of a page of the shared page set.
  QString BasicPageUrl(const QString& fileName) const;

  // --- menu commands (frmMain_menu.cpp) ---
  void mnuFileOpen_Click();
  void mnuDownloadCourse_Click();
  void mnuFileSave_Click();
  void mnuImportSync_Click();
  void mnuPrintSetup_Click();
  void mnuPrint_Click();
  void mnuPrintPreview_Click();
  void mnuFontSizes_Click(int Index);
  void mnuSchedule_Click();
  void mnuManual_Click();
  void mnuWeb_Click();
  void mnuAbout_Click();
  void mnuDebugMode_Click();
  void mnuCtrl_Click();
  void mnuLearnWeb_Click();
  // Prints what webMain shows to printer and waits for the end (at most
  // timeoutMs); false when printing failed or timed out.
  bool PrintPage(QPrinter* printer, int timeoutMs = 60000);
  // Saves what webMain shows to file (".mht": one archive file; else the
  // page with a folder of its parts); false on failure or time-out.
  bool SavePage(const QString& file, int timeoutMs = 30000);
  // The page settings that page set-up, print and preview share.
  QPrinter* Printer();

  // --- debug window (frmMain_debug.cpp) ---
  void OpenDebugMode();
  void tmrDebug_Timer();
  QTimer* tmrDebug = nullptr;  // 100 ms while the debug window is on

  // --- general HTML window (frmMain_general.cpp) ---
  // Fills frmGeneralForm with a caption and an HTML text and shows it.
  // pFormEnableType "ALL_DISABLE" locks the window and its buttons,
  // "START_ENABLE" leaves only the page usable; anything else touches
  // nothing. pFontStyle "1" gives bold 18px text, else 15px.
  void ShowGeneralFormProc(const QString& pCaption, const QString& pFormEnableType, const QString& pFontStyle,
                           const QString& pHtml);
  // Gives the window back after the general window has gone.
  void GeneralFormClosed();

  // --- unit tree, status line, lesson pages (2.102) ---
  bool GetListTree();
  void treMain_NodeClick(QTreeWidgetItem* Node);
  void SetTreeIcon(int pTreeIndex, int pImageIndex, int pSelectedImageIndex);
  void SetTreeNowSelect(int pTreeIndex, bool pReGetPage);
  void SetStatusString();
  void InitialClassInterface(bool pOuterCall);
  QString statusText() const;
  void setStatusText(const QString& text);
  // Tree nodes by 1-based index in the order they were added.
  int NodeCount() const { return nodes_.size(); }
  QTreeWidgetItem* NodeAt(int index) const;
  int NodeIndex(QTreeWidgetItem* node) const;
  QString NodeKey(QTreeWidgetItem* node) const;
  QString NodeTag(QTreeWidgetItem* node) const;
  QTreeWidgetItem* NodeByKey(const QString& key) const { return nodeByKey_.value(key); }
  QTreeWidgetItem* SelectedNode() const;
  // Selects a node without opening it.
  void SelectNode(QTreeWidgetItem* node);
  // Image and selected image of node index (0 when none).
  int NodeImage(int index) const;
  int NodeSelectedImage(int index) const;
  // Run on opening a node while the sentence-history window is open, so
  // that window follows the node.
  std::function<void()> onNodeOpenedForSentences;
  // Info tab 0 sets this before it opens the selected node again.
  void setReopen(bool on) { reopen_ = on; }
  // The page pane's last navigation target (also traced).
  QString lastPageUrl() const { return lastPageUrl_; }
  // The result page of the last sentence check; cleared when a node opens.
  QString lastResultPage;

  // Start course: until course loading has its own window, the course in
  // setup.set lastCourse is made current and its tree filled here.
  void OpenStartCourse(const QString& lastCourse);
  // The course list, modal (frmMain_course.cpp); the menu command closes
  // the study windows first.
  void ShowCourseList();

  // Controls (names as the other subsystems use them).
  QMenuBar* menuBar = nullptr;
  PicBox* picMenu = nullptr;
  std::array<PicBox*, 11> picMenus{};
  std::array<QLabel*, 11> imgMenus{};
  std::array<QLabel*, 11> lblMenus{};
  std::array<PicBox*, 4> picInfoMenu{};  // Tag: "", "CLICK" or "DISABLE"
  QLabel* imgMainCapExtend = nullptr;
  PicBox* picLeft = nullptr;
  QTreeWidget* treMain = nullptr;
  PicBox* picRight = nullptr;
  PicBox* picInfoArea = nullptr;
  MainBrowser* webMain = nullptr;
  PicBox* picQuizArea = nullptr;
  std::array<QLabel*, 1> lblQuizLabel{};
  PicBox* picStructArea = nullptr;
  std::array<QLabel*, 1> lblStructLabel{};
  QFrame* linStructLabel = nullptr;
  PicBox* picHintArea = nullptr;
  MainBrowser* webHint = nullptr;
  PicBox* picAnsArea = nullptr;
  QLineEdit* txtInput = nullptr;
  std::array<QLabel*, 3> imgAreaBarExtend{};
  QStatusBar* stbStatus = nullptr;

  // --- exercise ---
  // Runs when a node click opens an exercise (hint panel, accepted
  // sentences). Defined in frmMain_exercise.cpp.
  void StartExerciseSetUp();
  // The hint panel of the exercise already open, without building its
  // accepted sentences again (its first showing after the tree filled).
  void ShowOpenExerciseHints();
  // An exercise node is open (the check button and Enter act only then).
  bool ExerciseOpen() const;
  // Answer box, hint strip and local checks; defined in frmMain_exercise.cpp.
  // InitExercisePanel (idempotent) wires the answer box, the hint strip,
  // tmrHintFlash and the exercise hooks; StartExerciseSetUp runs it.
  void InitExercisePanel();
  // Local checks of the answer; a sentence that passes goes on to
  // PassStringToEngineLXR. Enter in the answer box and toolbar button 8.
  void StartKeyEnterProcess();
  void txtInput_GotFocus();
  void txtInput_Change();
  void tmrHintFlash_Tick();
  void mnuTextCopy_Click();
  void mnuTextCut_Click();
  void mnuTextPaste_Click();
  // Pastes text through the answer box's character rules.
  void PasteIntoInput(const QString& text);
  QTimer* tmrHintFlash = nullptr;       // 500 ms while the unit reached flashes
  QMenu* mnuTextPopup = nullptr;        // copy, cut, paste of the answer box
  QVector<QLabel*> quizLabels_;         // lblQuizLabel elements 1..n
  QVector<QLabel*> structLabels_;       // lblStructLabel elements 1..n
  int miLastKeyCode = 0;
  QObject* answerKeys_ = nullptr;       // the answer box's key filter

  // --- engine check ---
  // The web-engine check of the answer, the result page and its links;
  // defined in frmMain_engine.cpp. InitEngineCheck, run once when the
  // window is built, creates tmrEngineResponse and routes webMain's links.
  void InitEngineCheck();
  // Called once the local checks of the answer passed.
  void PassStringToEngineLXR();
  void tmrEngineResponse_Timer();
  void webMain_BeforeNavigate2(const QString& URL, bool& Cancel);
  QTimer* tmrEngineResponse = nullptr;  // ticks while the engine is asked
  short engineTickCount = 0;
  // One tick of tmrEngineResponse; the check gives up after 30 ticks, each
  // request after 10. Tests shorten it.
  int engineTickMs = 1000;

  // --- progress report and error overview; defined in frmMain_reports.cpp ---
  void CalcProgressPage();
  void CalcProgressPageLXC();
  void GetHtmlListAllErrType();
  QString progressWorkUnits;  // assigned-unit list of the last "LXC" build

  // --- sync ---
  // Records synchronisation, plan file and the sync timers; defined in
  // frmMain_sync.cpp. InitSync creates the timers and wires the sync and
  // account menu commands (called once by the constructor).
  void InitSync();
  // The whole exchange; false when it failed (nothing local changed).
  bool SyncProcess(bool pNeedReload);
  // Asks first unless gbSilentSync (which it clears); true when a sync ran
  // and the course was loaded again.
  bool mnuSync_Click();
  void mnuAccount_Click();
  void SyncSchedule();
  void WriteScheduleSetFile();
  void tmrMessage_Timer();
  void tmrReloadClassWaitProc_Timer();
  void tmrSyncMessageWait_Timer();
  QTimer* tmrMessage = nullptr;              // 1000 ms, one shot
  QTimer* tmrReloadClassWaitProc = nullptr;  // 3000 ms, one shot
  QTimer* tmrSyncMessageWait = nullptr;      // 1000 ms, one shot
  QString tmrSyncMessageWaitTag;             // "SYNC", "REBUILD_ENGINE" or ""
  bool reloadInFlight_ = false;

  // --- course install and maintenance ---
  // Defined in frmMain_maintenance.cpp. InitMaintenance (idempotent)
  // wires the install, clean and rebuild menu items.
  void InitMaintenance();
  // Installs a course package file that may bring course expectedCourse
  // only; true when it was installed. Anything else in the package
  // refuses it (message "2998").
  bool InstallCourseProc(const QString& pCourseFile, const QString& expectedCourse);
  void mnuFileInstall_Click();
  void mnuCleanError_Click();
  void mnuCleanRec_Click();
  void mnuCleanSchedule_Click();
  void mnuRebuildEngine_Click();
  // The open-file dialog: (title, filter) -> chosen file, empty when
  // cancelled. Tests replace it.
  std::function<QString(const QString&, const QString&)> dlgFileOpen;
  // Asks the learner which course a chosen package file installs:
  // (suggested code) -> confirmed code, empty when cancelled. Tests
  // replace it.
  std::function<QString(const QString&)> dlgConfirmCourse;
  // How long one package extractor may run (tests shorten it).
  int extractorTimeoutMs = 120000;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void changeEvent(QEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  // Tab and Shift+Tab, also when a page passes the keyboard on at its
  // first or last link.
  bool focusNextPrevChild(bool next) override;

 private:
  void BuildMenuBar();
  void BuildStrip();
  void BuildPanes();
  void ReSizeForm_Apply(const OuterLayoutOut& out, int menuH, int statusH);
  void picLeft_Resize();
  void picRight_Resize();
  void Form_MouseDown(int x);
  void Form_MouseMove(int x);
  void Form_MouseUp();
  void NavigatePage(MainBrowser* pane, const QString& url);
  void ClearTree();
  QPixmap FacePicture() const;
  void PaintMenuButton(int i);
  void PaintMenuButtons(unsigned changed);
  toolbar::Tabs InfoTabs() const;
  void PaintInfoTab(int i, int picture);
  void InitMenuCommands();
  void ApplyTreeIcon(QTreeWidgetItem* node, int image, int selectedImage);
  int StripHeightTw() const;
  // A click, Return or Space on a node: opens it; an exercise (also the
  // one already open) takes the keyboard into its answer box.
  void ChooseNode(QTreeWidgetItem* node);
  // The keyboard back into the window after something held it (a pop-up,
  // a wait): the answer box while an exercise is shown, else the control
  // that had it, else the tree.
  void RestoreFocus();
  // Tab order, shortcuts and keys of the toolbar buttons and info tabs.
  void InitStripKeys();

  double leftRatio_ = 0.3;
  bool dragging_ = false;
  int toolbarImageStyle_ = 1;
  int lastInfoMenu_ = 99;
  toolbar::Model toolbar_;
  std::array<toolbar::TabPicture, 4> tabPicture_{};
  std::shared_ptr<QPrinter> printer_;  // made on first use
  bool reopen_ = false;
  // The node being opened was reached by a key move in the tree.
  bool openedByKeyMove_ = false;
  // The control of this window that last had the keyboard.
  QPointer<QWidget> lastFocus_;
  // The open node was opened while the tree was filled and not shown since.
  bool nodeViewPending_ = false;
  QString lastPageUrl_;
  QString treeCourseId_;  // the course the tree shows
  QHash<QString, QAction*> menuItems_;
  QVector<QTreeWidgetItem*> nodes_;
  QHash<QString, QTreeWidgetItem*> nodeByKey_;
  QTreeWidgetItem* rootNode_ = nullptr;
  int firstLeafIndex_ = 0;  // 1-based; 0 when the tree has no leaf
  std::array<QPixmap, 9> treeImages_;
};

using frmMainInstance = DefaultInstance<frmMain>;

// Registers frmMain with the foundation's start-up.
void RegisterMainWindowForms();
