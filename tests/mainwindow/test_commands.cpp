// The toolbar, the info tabs and the menu commands of the main window with
// the demo course open; printing, the debug window and the general window.
#include "foundation/appforms.h"
#include "foundation/frmSplash.h"
#include "foundation/ui/frmDebug.h"
#include "foundation/ui/frmGeneralForm.h"
#include "mainwindow/mainhooks.h"
#include "mainwindow/picbox.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/twips.h"
#include "tests/support/demowindow.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

namespace {

class RecordingShell : public IShell {
 public:
  bool execute(const QString&, const QString&, const QString&) override { return false; }
  bool openUrl(const QString& url) override {
    urls << url;
    return true;
  }
  QStringList urls;
};

// Rejects the next modal dialog as soon as it shows; the name it had.
std::shared_ptr<QString> CancelNextDialog() {
  auto name = std::make_shared<QString>();
  auto* t = new QTimer();
  t->setInterval(50);
  auto ticks = std::make_shared<int>(0);
  QObject::connect(t, &QTimer::timeout, [t, name, ticks] {
    if (++*ticks > 200) {  // nothing showed: never catch a later dialog
      t->stop();
      t->deleteLater();
      return;
    }
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      *name = d->objectName();
      d->reject();
      t->stop();
      t->deleteLater();
    }
  });
  t->start();
  return name;
}

class Commands : public DemoWindowTest {
 protected:
  void TearDown() override {
    MainHooks() = MainWindowHooks();
    SetShell(nullptr);
    frmDebugInstance::Unload();
    frmGeneralFormInstance::Unload();
    DefaultInstance<frmSplash>::Unload();
    DemoWindowTest::TearDown();
  }
  int Count(const QString& line) const { return Traced().split('\n').count(line); }
  QPoint Centre(QWidget* w) const { return w->mapTo(f_, w->rect().center()); }
  // Through the window system, so the widget under the pointer gets the
  // move and the one it left its leave event.
  void MoveTo(QWidget* w) {
    QTest::mouseMove(f_->windowHandle(), Centre(w));
    DoEvents();
  }
  void Activate() {
    f_->activateWindow();
    // Without a window manager the window may never become active; the tests give it focus themselves.
    (void)QTest::qWaitForWindowActive(f_);
  }
};

TEST_F(Commands, HoverFollowsThePointer) {
  f_->showNormal();
  f_->resize(1280, 800);
  DoEvents();
  // Quick moves: from face to face, then straight into the page pane with
  // no move over the bare strip in between.
  for (int i : {0, 1, 2, 6, 7, 10}) {
    MoveTo(f_->picMenus[i]);
    EXPECT_EQ(f_->menuButtonLook(i), toolbar::kHover) << i;
    EXPECT_EQ(f_->toolbarModel().HoverCount(), 1) << i;
  }
  MoveTo(f_->webMain);
  EXPECT_EQ(f_->toolbarModel().HoverCount(), 0);
  EXPECT_EQ(f_->menuButtonLook(10), toolbar::kNormal);

  // A disabled button takes no hover and puts the last one at rest.
  MoveTo(f_->picMenus[2]);
  ASSERT_FALSE(f_->menuButtonEnabled(3));
  MoveTo(f_->picMenus[3]);
  EXPECT_EQ(f_->toolbarModel().HoverCount(), 0);
  EXPECT_EQ(f_->menuButtonLook(3), toolbar::kDisabled);

  // A tab lights up under the pointer and goes back to its state after.
  ASSERT_EQ(f_->infoMenuTag(0), "CLICK");
  MoveTo(f_->picInfoMenu[0]);
  EXPECT_EQ(f_->infoMenuPicture(0), toolbar::kTabHover);
  MoveTo(f_->picMenus[1]);
  EXPECT_EQ(f_->infoMenuPicture(0), toolbar::kTabSelected);
  MoveTo(f_->picInfoMenu[3]);
  EXPECT_EQ(f_->toolbarModel().HoverCount(), 0);
  MoveTo(f_->treMain->viewport());
  EXPECT_EQ(f_->infoMenuPicture(3), toolbar::kTabNormal);

  // Pressed: the icon moves right until the release.
  const int x = f_->imgMenus[0]->x();
  QTest::mousePress(f_->picMenus[0], Qt::LeftButton, {}, f_->picMenus[0]->rect().center());
  EXPECT_EQ(f_->menuButtonLook(0), toolbar::kPressed);
  EXPECT_GT(f_->imgMenus[0]->x(), x);
  QTest::mouseRelease(f_->picMenus[0], Qt::LeftButton, {}, f_->picMenus[0]->rect().center());
  EXPECT_EQ(f_->imgMenus[0]->x(), x);
  EXPECT_EQ(f_->menuButtonLook(0), toolbar::kHover);
}

TEST_F(Commands, HistoryButtonsKeepToTheirBounds) {
  const int q1 = f_->NodeIndex(f_->NodeByKey("QUIZ_E1Q1"));
  const int q2 = f_->NodeIndex(f_->NodeByKey("QUIZ_E1Q2"));
  giQuizHistory[1] = static_cast<short>(q1);
  giQuizHistory[2] = static_cast<short>(q2);
  giQuizHistory[3] = 999;  // the tree was rebuilt smaller
  giQuizHistoryCount = 3;
  giQuizHistoryPos = 2;
  Open("E1U2");
  f_->picMenus_Click(3);
  EXPECT_EQ(giQuizHistoryPos, 1);
  EXPECT_EQ(gsNowNodeKey, "QUIZ_E1Q1");
  EXPECT_FALSE(f_->menuButtonEnabled(3));  // at the oldest entry
  EXPECT_TRUE(f_->menuButtonEnabled(4));
  f_->picMenus_Click(3);
  EXPECT_EQ(giQuizHistoryPos, 1);
  f_->picMenus_Click(4);
  EXPECT_EQ(giQuizHistoryPos, 2);
  EXPECT_EQ(gsNowNodeKey, "QUIZ_E1Q2");
  f_->picMenus_Click(4);  // names no node: nothing
  EXPECT_EQ(giQuizHistoryPos, 2);
  EXPECT_EQ(gsNowNodeKey, "QUIZ_E1Q2");
}

TEST_F(Commands, ButtonsReachTheirWindowsThroughHooks) {
  Open("QUIZ_E1Q1");
  // No window behind a button yet: the click changes nothing.
  for (int i : {2, 6, 7}) f_->picMenus_Click(i);
  EXPECT_TRUE(f_->isEnabled());
  EXPECT_EQ(f_->infoMenuTag(2), "");
  EXPECT_TRUE(gbRightAreaStyle);

  // The progress page and the error overview are the main window's own.
  QStringList ran;
  for (int i : {0, 1}) {
    f_->picMenus_Click(i);
    ran << (Count(QString("frmMain button %1").arg(i)) == 1 ? "page" : "none");
  }
  MainHooks().showSearch = [&] { ran << "search"; };
  MainHooks().showSentence = [&] { ran << "sentence"; };
  MainHooks().showAnswer = [&] {
    ran << (f_->isEnabled() || f_->menuButtonEnabled(10) ? "answer-unlocked" : "answer");
    return false;  // the viewer could not open
  };
  for (int i : {2, 7, 6}) f_->picMenus_Click(i);
  EXPECT_EQ(ran, QStringList({"page", "page", "search", "sentence", "answer"}));
  EXPECT_EQ(f_->infoMenuTag(2), "CLICK");
  EXPECT_TRUE(f_->picQuizArea->isHidden());
  // Window and buttons back as they were.
  EXPECT_TRUE(f_->isEnabled());
  EXPECT_TRUE(f_->menuButtonEnabled(6));
  EXPECT_TRUE(f_->menuButtonEnabled(10));
  EXPECT_FALSE(f_->menuButtonEnabled(3));
}

TEST_F(Commands, FeedbackNeedsAnAnalysis) {
  SetFileValue(gsRegistrySetFile, "W", "sentence", "");
  int feedback = 0;
  MainHooks().showFeedback = [&] {
    EXPECT_FALSE(gbSearchOpen);  // the study windows closed first
    ++feedback;
  };
  f_->picMenus_Click(9);
  EXPECT_EQ(Count("msgbox 7"), 1);
  EXPECT_EQ(feedback, 0);
  SetFileValue(gsRegistrySetFile, "W", "sentence", "He go home.");
  gbSearchOpen = true;
  f_->picMenus_Click(9);
  EXPECT_EQ(feedback, 1);
  EXPECT_EQ(Count("msgbox 7"), 1);
}

TEST_F(Commands, InfoTabsOpenTheirPages) {
  Open("QUIZ_E1Q1");
  const int opened = Count("frmMain node QUIZ_E1Q1");
  f_->picInfoMenu_Click(3);
  EXPECT_EQ(f_->lastPageUrl(), "file:///" + root_.work() + "/basic/start_std.htm");
  EXPECT_EQ(f_->infoMenuTag(3), "CLICK");
  EXPECT_TRUE(f_->picQuizArea->isHidden());
  f_->picInfoMenu_Click(1);
  EXPECT_EQ(f_->lastPageUrl(), "file:///" + root_.work() + "/basic/check.htm");
  EXPECT_FALSE(f_->picQuizArea->isHidden());
  EXPECT_EQ(f_->infoMenuTag(1), "CLICK");
  EXPECT_EQ(f_->infoMenuTag(3), "");
  // Tab 0 opens the same node again.
  f_->picInfoMenu_Click(0);
  EXPECT_EQ(Count("frmMain node QUIZ_E1Q1"), opened + 1);
  // Tab 2 is the progress button's page.
  f_->picInfoMenu_Click(2);
  EXPECT_EQ(Count("frmMain button 0"), 1);
  EXPECT_EQ(f_->infoMenuTag(2), "CLICK");

  // Without a course the tabs do nothing, not even change their picture.
  auto* empty = new frmMain();
  empty->picInfoMenu_Click(3);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(empty->infoMenuTag(i), "") << i;
  EXPECT_EQ(empty->lastPageUrl(), "");
  empty->Unload();
  DoEvents();
}

TEST_F(Commands, MenuCommandsOpenTheirWindowOrPage) {
  RecordingShell shell;
  SetShell(&shell);
  QStringList ran;
  auto restoreList = RegisteredForms().showClassSelect;
  RegisteredForms().showClassSelect = [&] { ran << (gbSearchOpen ? "list-with-search" : "list"); };
  MainHooks().showSchedule = [&] { ran << (gbSentenceOpen ? "plan-with-sentences" : "plan"); };
  MainHooks().mnuImportSync = [&] { ran << "import"; };
  gbSearchOpen = true;
  f_->mnu("mnuFileOpen")->trigger();
  gbSentenceOpen = true;
  // The install, clean and rebuild commands have their own window tests.
  for (const char* item : {"mnuSchedule", "mnuImportSync"}) f_->mnu(item)->trigger();
  RegisteredForms().showClassSelect = restoreList;
  EXPECT_EQ(ran, QStringList({"list", "plan", "import"}));

  // The manual: tab 3 first, then the manual page.
  f_->mnu("mnuManual")->trigger();
  EXPECT_EQ(f_->infoMenuTag(3), "CLICK");
  EXPECT_EQ(f_->lastPageUrl(), gsWebURL + "_manuals/lxr");

  // Web pages open in the desktop's browser.
  f_->mnuDownloadCourse_Click();
  f_->mnuWeb_Click();
  ASSERT_EQ(shell.urls.size(), 2);
  EXPECT_EQ(shell.urls[0], gsMainServerURL + "lxr_download/");
  EXPECT_EQ(shell.urls[1], QUrl(gsWebURL).resolved(QUrl("/")).toString());

  f_->mnu("mnuAbout")->trigger();
  EXPECT_TRUE(DefaultInstance<frmSplash>::IsLoaded());

  // Marks: the font size stays on the chosen entry; the clipboard lock toggles.
  f_->mnu("mnuFontSizes(1)")->trigger();
  f_->mnu("mnuFontSizes(1)")->trigger();
  EXPECT_TRUE(f_->mnu("mnuFontSizes(1)")->isChecked());
  EXPECT_FALSE(f_->mnu("mnuFontSizes(0)")->isChecked());
  EXPECT_FALSE(f_->mnu("mnuCtrl")->isChecked());
  f_->mnu("mnuCtrl")->trigger();
  EXPECT_TRUE(f_->mnu("mnuCtrl")->isChecked());
  f_->mnuCtrl_Click();
  EXPECT_FALSE(f_->mnu("mnuCtrl")->isChecked());

  // Icon styles: no icons on small faces, then large icons again; a
  // locked button stays locked.
  f_->SetMenuButtons(3, 3);
  f_->mnu("mnuButtonImages(2)")->trigger();
  EXPECT_FALSE(f_->menuButtonEnabled(3));
  EXPECT_EQ(f_->menuButtonLook(3), toolbar::kDisabled);
  EXPECT_TRUE(f_->menuButtonEnabled(2));
  EXPECT_EQ(f_->toolbarImageStyle(), 3);
  EXPECT_TRUE(f_->mnu("mnuButtonImages(2)")->isChecked());
  EXPECT_FALSE(f_->mnu("mnuButtonImages(0)")->isChecked());
  EXPECT_TRUE(f_->imgMenus[0]->isHidden());
  EXPECT_EQ(f_->picMenus[1]->x() - f_->picMenus[0]->x(), TwipsToPx(900));
  EXPECT_TRUE(f_->picMenus[5]->isHidden());
  EXPECT_EQ(f_->picMenus[6]->x(), f_->picMenus[4]->x() + f_->picMenus[4]->width());
  f_->mnu("mnuButtonImages(1)")->trigger();
  EXPECT_EQ(f_->imgMenus[0]->width(), TwipsToPx(300));
  f_->mnu("mnuButtonImages(0)")->trigger();
  EXPECT_FALSE(f_->imgMenus[0]->isHidden());
  EXPECT_EQ(f_->imgMenus[0]->width(), TwipsToPx(420));
}

TEST_F(Commands, DebugWindowFollowsTheExercise) {
  Open("QUIZ_E1Q1");
  f_->mnu("mnuDebugMode")->trigger();
  ASSERT_TRUE(frmDebugInstance::IsLoaded());
  frmDebug* d = frmDebugInstance::Peek();
  EXPECT_TRUE(d->isVisible());
  EXPECT_TRUE(f_->mnu("mnuDebugMode")->isChecked());
  EXPECT_TRUE(f_->tmrDebug->isActive());
  EXPECT_EQ(f_->tmrDebug->interval(), 100);
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  EXPECT_NEAR(d->width(), screen.width() * 0.7, 2);
  EXPECT_NEAR(d->height(), screen.height() * 0.6, 2);
  EXPECT_EQ(d->x() + d->width(), screen.right() + 1);
  EXPECT_TRUE(d->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(d->windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(WaitUntil([&] { return d->txtDebug->toPlainText().contains("QUIZ_E1Q1"); }, 2000));
  EXPECT_TRUE(d->txtDebug->toPlainText().contains(" ◎ 句型 1"));
  // A close from the window manager leaves it open.
  d->close();
  DoEvents();
  EXPECT_TRUE(d->isVisible());
  // A lesson page shows nothing.
  Open("E1U2");
  EXPECT_TRUE(WaitUntil([&] { return d->txtDebug->toPlainText().isEmpty(); }, 2000));
  f_->mnuDebugMode_Click();
  EXPECT_FALSE(d->isVisible());
  EXPECT_FALSE(f_->tmrDebug->isActive());
  EXPECT_FALSE(f_->mnu("mnuDebugMode")->isChecked());
}

TEST_F(Commands, ExitAndPrintKeysWorkFromAnywhere) {
  qputenv("LEXORIN_AUTOANSWER", "CANCEL");
  Activate();
  ASSERT_TRUE(f_->isActiveWindow());
  Open("QUIZ_E1Q1");
  f_->webMain->setFocus();
  DoEvents();
  QWidget* page = QApplication::focusWidget();
  ASSERT_NE(page, nullptr);
  ASSERT_NE(page, f_->txtInput);
  QTest::keyClick(page, Qt::Key_X, Qt::ControlModifier);
  EXPECT_TRUE(WaitUntil([&] { return Count("msgbox 40") == 1; }, 3000));
  Activate();
  f_->treMain->setFocus();
  QTest::keyClick(f_->treMain, Qt::Key_X, Qt::ControlModifier);
  EXPECT_TRUE(WaitUntil([&] { return Count("msgbox 40") == 2; }, 3000));
  // The answer box takes Ctrl+X as cut.
  Activate();
  f_->txtInput->setFocus();
  f_->txtInput->setText("I like");
  f_->txtInput->selectAll();
  QTest::keyClick(f_->txtInput, Qt::Key_X, Qt::ControlModifier);
  PumpFor(200);
  EXPECT_EQ(Count("msgbox 40"), 2);
  EXPECT_EQ(f_->txtInput->text(), "");
  // Ctrl+P opens the print dialog, here too.
  auto dialog = CancelNextDialog();
  QTest::keyClick(f_->txtInput, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(*dialog, "dlgPrint");
}

TEST_F(Commands, PrintsThePageAndCancelledDialogsChangeNothing) {
  Open("E1U2");
  ASSERT_TRUE(f_->webMain->WaitLoaded(20000));
  QTemporaryDir out;
  QPrinter pdf(QPrinter::HighResolution);
  pdf.setOutputFormat(QPrinter::PdfFormat);
  pdf.setOutputFileName(out.path() + "/page.pdf");
  ASSERT_TRUE(f_->PrintPage(&pdf));
  const QByteArray bytes = testenv::ReadFile(out.path() + "/page.pdf");
  EXPECT_TRUE(bytes.startsWith("%PDF"));
  EXPECT_GT(bytes.size(), 1000);
  // Save as one archive file.
  ASSERT_TRUE(f_->SavePage(out.path() + "/page.mht"));
  EXPECT_GT(testenv::ReadFile(out.path() + "/page.mht").size(), 100);

  const QString shown = f_->webMain->LocationURL();
  const QStringList before = QDir(out.path()).entryList(QDir::Files);
  const int printed = Traced().count("frmMain printed");
  const struct {
    const char* item;
    const char* dialog;
  } dialogs[] = {{"mnuPrintSetup", "dlgPageSetup"}, {"mnuPrint", "dlgPrint"}, {"mnuFileSave", "dlgFileSave"}};
  for (const auto& d : dialogs) {
    auto name = CancelNextDialog();
    f_->mnu(d.item)->trigger();
    EXPECT_EQ(*name, d.dialog) << d.item;
  }
  EXPECT_EQ(Traced().count("frmMain printed"), printed);
  auto preview = CancelNextDialog();
  f_->mnuPrintPreview_Click();
  EXPECT_EQ(*preview, "dlgPrintPreview");
  EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), before);
  EXPECT_EQ(f_->webMain->LocationURL(), shown);
}

TEST_F(Commands, GeneralWindowGivesTheMainWindowBack) {
  Open("QUIZ_E1Q1");
  const int opened = Count("frmMain node QUIZ_E1Q1");
  f_->ShowGeneralFormProc(QString::fromUtf8("公告"), "ALL_DISABLE", "1", "<b id='x'>Hello</b>");
  ASSERT_TRUE(frmGeneralFormInstance::IsLoaded());
  frmGeneralForm* g = frmGeneralFormInstance::Peek();
  EXPECT_FALSE(f_->isEnabled());
  for (int i = 0; i <= 10; ++i) EXPECT_FALSE(f_->menuButtonEnabled(i)) << i;
  EXPECT_EQ(g->lblCaption->text(), QString::fromUtf8("公告"));
  EXPECT_EQ(g->windowTitle(), QString::fromUtf8("公告"));
  EXPECT_EQ(g->webMain->RunScript("document.getElementById('x').textContent").toString(), "Hello");
  EXPECT_EQ(g->webMain->RunScript("getComputedStyle(document.getElementById('x').parentNode).fontSize").toString(),
            "18px");
  // Closed by the window manager: fades out, then the window comes back
  // with its node opened again.
  g->close();
  ASSERT_TRUE(WaitUntil([] { return !frmGeneralFormInstance::IsLoaded(); }, 5000));
  EXPECT_TRUE(f_->isEnabled());
  EXPECT_TRUE(f_->treMain->isEnabled());
  EXPECT_TRUE(f_->menuButtonEnabled(10));
  EXPECT_TRUE(f_->menuButtonEnabled(0));
  EXPECT_EQ(Count("frmMain node QUIZ_E1Q1"), opened + 1);

  // Start mode: only the page is usable; unloaded by the program's end,
  // the menus and the exit button come back all the same.
  f_->ShowGeneralFormProc("Start", "START_ENABLE", "0", "text");
  EXPECT_TRUE(f_->isEnabled());
  EXPECT_FALSE(f_->treMain->isEnabled());
  EXPECT_FALSE(f_->mnu("mnuFile")->isEnabled());
  EXPECT_FALSE(f_->menuButtonEnabled(10));
  frmGeneralFormInstance::Unload();
  DoEvents();
  EXPECT_TRUE(f_->mnu("mnuFile")->isEnabled());
  EXPECT_TRUE(f_->mnu("mnuHelp")->isEnabled());
  EXPECT_TRUE(f_->treMain->isEnabled());
  EXPECT_TRUE(f_->menuButtonEnabled(10));
}

}  // namespace
