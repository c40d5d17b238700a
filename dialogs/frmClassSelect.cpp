/*
 * Lists the courses installed in the work folder and either loads the chosen one into the main
 * window or hands over to the course catalogue. Each row's course code is kept in lstClassName at
 * the same index, and SelectedCode reads it back. Loading goes through ReloadClass, which gives
 * LoadCourse a host whose callbacks act on the main window. The catalogue opens only through the
 * stored opener, which RegisterCourseForms sets. ShowModal pumps events until the list is
 * unloaded, replaced or hidden.
 */
#include "dialogs/frmClassSelect.h"

#include "dialogs/courselist.h"
#include "dialogs/courseload.h"
#include "dialogs/frmClassDownload.h"
#include "dialogs/frmAccount.h"
#include "foundation/appforms.h"
#include "foundation/courserequests.h"
#include "foundation/globals.h"
#include "foundation/msgbox.h"
#include "foundation/skinpaint.h"
#include "mainwindow/frmMain.h"
#include "platform/pump.h"
#include "platform/trace.h"
#include "platform/twips.h"

#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidgetItem>

namespace {
constexpr int kW = 460;
constexpr int kH = 380;

// A function-local static, empty until SetCatalogueOpener sets it; every caller checks it before
// calling it.
std::function<void()>& CatalogueOpener() {
  static std::function<void()> open;
  return open;
}

// Course loading as the main window does it.
CourseLoadHost MainWindowHost() {
  // Each callback looks the main window up when it runs. Those guarded by IsLoaded do nothing, or
  // count 0, when it is not loaded; the rest create it through Get.
  CourseLoadHost h;
  h.setMainEnabled = [](bool on) {
    if (frmMainInstance::IsLoaded()) frmMainInstance::Peek()->setEnabled(on);
  };
  h.disableAllButtonMenus = [](bool d) {
    if (frmMainInstance::IsLoaded()) frmMainInstance::Peek()->DisableAllButtonMenus(d);
  };
  h.syncSchedule = [] { frmMainInstance::Get()->SyncSchedule(); };
  h.startSilentSync = [] { return frmMainInstance::Get()->mnuSync_Click(); };
  h.getListTree = [] { return frmMainInstance::Get()->GetListTree(); };
  h.treeNodeCount = [] { return frmMainInstance::IsLoaded() ? frmMainInstance::Peek()->NodeCount() : 0; };
  h.reopenExercise = [] {
    frmMain* f = frmMainInstance::Get();
    QTreeWidgetItem* node = f->SelectedNode();
    // The exercise opened while the tree filled: this click shows it (page,
    // tabs, buttons, hints) without building its accepted sentences again.
    if (node && !f->NodeTag(node).isEmpty()) {
      f->treMain_NodeClick(node);
      DoEvents();
    }
  };
  h.showCatalogue = [] {
    // The list goes before the opener runs, because the catalogue's ShowModal blocks until the
    // catalogue is gone. The second Unload below removes any list that is loaded again by the time
    // the opener returns.
    frmClassSelectInstance::Unload();
    if (CatalogueOpener()) {
      CatalogueOpener()();
    } else if (frmMainInstance::IsLoaded()) {
      // No catalogue to go to: the main window stays usable (its course
      // commands still open the list) while the tree keeps the old course.
      frmMainInstance::Peek()->setEnabled(true);
    }
    frmClassSelectInstance::Unload();
  };
  h.checkCourseVersion = [](const QString& id) { return CheckCourseVersion(id); };
  h.isProgressSynced = [] { return IsProgressSynced(); };
  h.getCourseInfo = [](const QString& id) { return GetCourseInfo(id); };
  h.showProgress = [] { ProgressMsgBox(QStringLiteral("4001"), 0, QString(), QStringLiteral("0")); };
  h.hideProgress = [] { UnloadMessageBox(); };
  return h;
}
}  // namespace

frmClassSelect::frmClassSelect() : SkinnedForm({.modal = true, .centred = true}) {
  SetBackground(QPixmap::fromImage(SkinBackground(QSize(kW, kH), 42, 60)));
  AddClosePicture(PxToTwips(kW - 34), PxToTwips(8));
  lblCaption = AddTitleLabel(QRect(16, 8, kW - 60, 26));
  lblMessage = AddTextLabel(QRect(20, 50, kW - 40, 24), false);
  lstClass = new QListWidget(this);
  lstClass->setGeometry(20, 80, kW - 40, kH - 160);
  cmdLoad = new QPushButton(this);
  cmdLoad->setGeometry(kW / 2 - 180, kH - 48, 170, 32);
  cmdDownload = new QPushButton(this);
  cmdDownload->setGeometry(kW / 2 + 10, kH - 48, 170, 32);
  connect(cmdLoad, &QPushButton::clicked, this, [this] { cmdLoad_Click(); });
  connect(cmdDownload, &QPushButton::clicked, this, [this] { cmdDownload_Click(); });
  connect(lstClass, &QListWidget::itemDoubleClicked, this, [this] {
    if (cmdLoad->isEnabled()) cmdLoad_Click();
  });
  // Return on a row loads it, as a double-click does (the list passes
  // Return on to the window).
  SetDefaultButton(cmdLoad);
}

void frmClassSelect::SetDefaultValue() {
  lblCaption->setText(QStringLiteral("載入已安裝的課程"));
  lblMessage->setText(QStringLiteral("以下是您目前已安裝的課程，請您選擇要載入的課程"));
  cmdLoad->setText(QStringLiteral("載入所選擇的課程"));
  cmdDownload->setText(QStringLiteral("下載其他課程"));

  // Both are cleared and filled in the same loop, so row i of lstClass always has its code at
  // lstClassName[i].
  lstClass->clear();
  lstClassName.clear();
  const QList<InstalledCourse> courses = ListInstalledCourses(gsTmpPath + "/" + gsAppFolder, gsEdition);
  gsInstalledCourseIds = InstalledCourseIds(courses);
  for (const InstalledCourse& c : courses) {
    lstClass->addItem(c.text);
    lstClassName.append(c.code);
  }
  if (!courses.isEmpty()) {
    lstClass->setCurrentRow(0);
    cmdLoad->setEnabled(true);
  } else if (cmdLoad->isEnabled()) {
    MessageBoxWait(QStringLiteral("2982"), 1, QStringLiteral("OK"), QStringLiteral("1"));
    cmdLoad->setEnabled(false);
  }
  // The keyboard starts on the rows; with none, on the catalogue button.
  if (courses.isEmpty())
    cmdDownload->setFocus();
  else
    lstClass->setFocus();
  // Unattended runs (tests, demos) answer boxes by themselves: the list
  // then closes without loading, as its close picture would.
  if (!AutoAnswer().isEmpty()) QTimer::singleShot(50, this, [this] { closeForm(); });
}

// value() gives an empty string for currentRow -1 (no selection) or for any index past the end.
QString frmClassSelect::SelectedCode() const { return lstClassName.value(lstClass->currentRow()); }

void frmClassSelect::cmdLoad_Click() {
  // Hiding ends ShowModal's wait. ReloadClass still reads the hidden window's selected row, then
  // unloads it.
  hide();
  gsSelectCourseId = SelectedCode();
  // ReloadClass takes a non-const reference, so an empty lvalue is passed to load the selected
  // row's course.
  QString none;
  ReloadClass(none);
  if (frmMainInstance::IsLoaded()) frmMainInstance::Peek()->setEnabled(true);
}

void frmClassSelect::cmdDownload_Click() {
  // Unloaded first: the catalogue's ShowModal blocks, and the list must not stay behind it.
  Unload();
  if (CatalogueOpener()) CatalogueOpener()();
}

void frmClassSelect::ReloadClass(QString& pCourseId) {
  // The loaded list's selected row wins over gsSelectCourseId; gsSelectCourseId is used only when
  // there is no list or no selection.
  QString selected = gsSelectCourseId;
  if (frmClassSelectInstance::IsLoaded() && !frmClassSelectInstance::Peek()->SelectedCode().isEmpty())
    selected = frmClassSelectInstance::Peek()->SelectedCode();
  CourseLoadHost host = MainWindowHost();
  LoadCourse(pCourseId, selected, host);
  frmClassSelectInstance::Unload();
}

void frmClassSelect::ShowModal() {
  frmClassSelect* f = frmClassSelectInstance::Get();
  // Nothing is shown when Get did not leave an instance loaded.
  if (!frmClassSelectInstance::IsLoaded()) return;
  f->show();
  f->activateWindow();
  WaitUntil([f] { return !frmClassSelectInstance::IsLoaded() || frmClassSelectInstance::Peek() != f || f->isHidden(); });
}

void frmClassSelect::SetCatalogueOpener(std::function<void()> open) { CatalogueOpener() = std::move(open); }

void RegisterCourseForms() {
  frmClassSelect::SetCatalogueOpener([] { frmClassDownload::ShowModal(); });
  auto& forms = RegisteredForms();
  // Copied because ReloadClass takes a non-const reference and the hook gets a const one.
  forms.reloadClass = [](const QString& id) {
    QString course = id;
    frmClassSelect::ReloadClass(course);
  };
  forms.showClassSelect = [] { frmClassSelect::ShowModal(); };
  forms.learnerAccount = [] { LearnerAccountAtStartup(); };
  forms.showAccount = [] {
    // A second request while the account window is loaded does nothing.
    if (frmAccountInstance::IsLoaded()) return;
    frmAccountInstance::Get()->show();
  };
}
