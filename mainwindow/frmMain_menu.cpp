// frmMain: the menu commands. Commands whose windows live elsewhere go
// through MainHooks() (mainhooks.h).
#include "foundation/appforms.h"
#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "foundation/splash.h"
#include "foundation/ui/pagefailure.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/mainhooks.h"
#include "platform/pump.h"
#include "platform/shell.h"
#include "platform/trace.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QTextEdit>
#include <QUrl>
#include <QWebEngineDownloadRequest>
#include <QWebEngineProfile>
#include <optional>

namespace {

// Ctrl+X (exit) and Ctrl+P (print) reach their menu items from anywhere in
// the main window. The page panes would otherwise take Ctrl+X as their own
// cut; a text box keeps taking it as cut.
class WindowKeys : public QObject {
 public:
  // The filter is parented to the main window, so it goes away with it; f_ is kept only to compare
  // each key's target window with that window.
  explicit WindowKeys(frmMain* f) : QObject(f), f_(f) {}

 protected:
  // ShortcutOverride comes before any shortcut runs and lets the focused widget claim the key. If
  // a page pane accepted it there, Ctrl+X would reach the pane as a key press and the menu item
  // would never fire.
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::ShortcutOverride) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    // Only Ctrl alone with X or P qualifies: Ctrl+Shift+X carries the Shift bit as well, fails the
    // equality test and passes straight through.
    if (k->modifiers() != Qt::ControlModifier || (k->key() != Qt::Key_X && k->key() != Qt::Key_P)) return false;
    auto* w = qobject_cast<QWidget*>(watched);
    // Installed on the whole application, the filter also sees widgets of dialogs and other
    // windows; those keep their own handling of both keys.
    if (!w || w->window() != f_) return false;
    // One-line, rich and plain text boxes keep Ctrl+X as cut and Ctrl+P as their own key.
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w))
      return false;
    // Not taken by the focused widget: the window's shortcut runs.
    e->ignore();
    // Returning true keeps the event from the page pane, so nothing accepts it; the ignored
    // override lets Qt go on to the window's shortcut for the menu item.
    return true;
  }

 private:
  frmMain* f_;
};

// The root page "/" of a site address.
QString SiteRoot(const QString& address) { return QUrl(address).resolved(QUrl(QStringLiteral("/"))).toString(); }

}  // namespace

void frmMain::InitMenuCommands() {
  // Each command is looked up by object name; an action missing from the menu is skipped without
  // error and gets no connection.
  auto on = [this](const char* name, auto fn) {
    if (QAction* a = mnu(QLatin1String(name))) connect(a, &QAction::triggered, this, fn);
  };
  on("mnuDownloadCourse", [this] { mnuDownloadCourse_Click(); });
  on("mnuFileSave", [this] { mnuFileSave_Click(); });
  on("mnuImportSync", [this] { mnuImportSync_Click(); });
  on("mnuPrintSetup", [this] { mnuPrintSetup_Click(); });
  on("mnuPrint", [this] { mnuPrint_Click(); });
  on("mnuPrintPreview", [this] { mnuPrintPreview_Click(); });
  on("mnuSchedule", [this] { mnuSchedule_Click(); });
  on("mnuManual", [this] { mnuManual_Click(); });
  // The manual (and any page of the web) offline: the network message,
  // not the browser's error code.
  ShowNetworkMessageOnFailure(webMain);
  on("mnuWeb", [this] { mnuWeb_Click(); });
  on("mnuAbout", [this] { mnuAbout_Click(); });
  if (QAction* a = mnu(QStringLiteral("mnuDebugMode")))
    connect(a, &QAction::triggered, this, [this, a] {
      // The command sets the mark itself; undo the menu's own toggle.
      if (a->isCheckable()) a->setChecked(!a->isChecked());
      // OpenDebugMode flips the mark itself, so undoing the menu's toggle first leaves the mark
      // changed exactly once per click.
      mnuDebugMode_Click();
    });
  // Indices 0 to 2 build the array-style object names, e.g. "mnuFontSizes(1)"; each lambda
  // captures its own copy of i.
  for (int i = 0; i < 3; ++i) {
    if (QAction* a = mnu(QStringLiteral("mnuButtonImages(%1)").arg(i)))
      connect(a, &QAction::triggered, this, [this, i] { mnuButtonImages_Click(i); });
    if (QAction* a = mnu(QStringLiteral("mnuFontSizes(%1)").arg(i)))
      connect(a, &QAction::triggered, this, [this, i] { mnuFontSizes_Click(i); });
  }
  if (QAction* a = mnu(QStringLiteral("mnuCtrl"))) {
    a->setCheckable(true);
    // The menu has toggled the mark already; the command toggles it itself.
    connect(a, &QAction::triggered, this, [this, a] {
      a->setChecked(!a->isChecked());
      // mnuCtrl_Click flips the mark again, so a click leaves it changed once. AnswerKeys reads
      // this mark on every key of the answer box and hands it to AnswerKeyDown.
      mnuCtrl_Click();
    });
  }
  // The filter goes on qApp rather than on the window because the override is sent to whichever
  // child holds focus; the filter narrows itself to the main window.
  qApp->installEventFilter(new WindowKeys(this));
}

// The address is the server address, the soft code and "_download/" joined as they stand: "S/" and
// "X" give "S/X_download/".
void frmMain::mnuDownloadCourse_Click() { OpenUrlInIE(gsMainServerURL + gsSoftCode + QStringLiteral("_download/")); }

void frmMain::mnuImportSync_Click() {
  // When the hook is not set, the menu item does nothing.
  if (MainHooks().mnuImportSync) MainHooks().mnuImportSync();
}

void frmMain::mnuSchedule_Click() {
  // Other open windows are closed before the schedule window is shown.
  CloseOtherUpForm();
  if (MainHooks().showSchedule) MainHooks().showSchedule();
}

// --- the page pane: save, page set-up, print, preview -----------------------------

QPrinter* frmMain::Printer() {
  // The printer is made on first use and kept. Page set-up, print and preview all share it, so a
  // paper size chosen in one carries over to the others.
  if (!printer_) printer_ = std::make_shared<QPrinter>(QPrinter::HighResolution);
  return printer_.get();
}

bool frmMain::PrintPage(QPrinter* printer, int timeoutMs) {
  // The result sits in shared storage that the slot can still reach after this call returns; an
  // empty optional means no answer has come yet.
  auto done = std::make_shared<std::optional<bool>>();
  const QMetaObject::Connection c =
      connect(webMain, &QWebEngineView::printFinished, this, [done](bool ok) { *done = ok; });
  webMain->print(printer);
  // On timeout done stays empty, and value_or(false) counts the page as not printed.
  WaitUntil([done] { return done->has_value(); }, timeoutMs);
  // After the disconnect, a printFinished that arrives late no longer writes into this call's
  // result.
  disconnect(c);
  Trace(QStringLiteral("frmMain printed %1").arg(done->value_or(false) ? "ok" : "failed"));
  return done->value_or(false);
}

bool frmMain::SavePage(const QString& file, int timeoutMs) {
  // The check ignores case: "Page.MHT" is saved as one MIME archive, while "page.htm" gets
  // complete HTML with its files saved beside it.
  const bool archive = file.endsWith(QLatin1String(".mht"), Qt::CaseInsensitive) ||
                       file.endsWith(QLatin1String(".mhtml"), Qt::CaseInsensitive);
  auto done = std::make_shared<std::optional<bool>>();
  QWebEngineProfile* profile = webMain->page()->profile();
  const QMetaObject::Connection c =
      connect(profile, &QWebEngineProfile::downloadRequested, this, [done](QWebEngineDownloadRequest* d) {
        // Other downloads that start during the wait are left alone.
        if (!d->isSavePageDownload()) return;
        QPointer<QWebEngineDownloadRequest> req(d);
        // The state is read once at once and again on every change, because the request may
        // already be finished when it arrives; the QPointer skips a request that has been deleted.
        auto finished = [done, req] {
          // Only DownloadCompleted gives true; a cancelled or interrupted save gives false.
          if (req && req->isFinished()) *done = req->state() == QWebEngineDownloadRequest::DownloadCompleted;
        };
        connect(d, &QWebEngineDownloadRequest::isFinishedChanged, d, finished);
        finished();
      });
  webMain->page()->save(file, archive ? QWebEngineDownloadRequest::MimeHtmlSaveFormat
                                      : QWebEngineDownloadRequest::CompleteHtmlSaveFormat);
  WaitUntil([done] { return done->has_value(); }, timeoutMs);
  disconnect(c);
  return done->value_or(false);
}

void frmMain::mnuFileSave_Click() {
  QFileDialog dlg(this, QStringLiteral("儲存檔案"));
  dlg.setObjectName(QStringLiteral("dlgFileSave"));
  dlg.setAcceptMode(QFileDialog::AcceptSave);
  dlg.setOption(QFileDialog::DontUseNativeDialog);
  dlg.setNameFilters({QStringLiteral("網頁封存 (*.mht)"), QStringLiteral("網頁 (*.htm *.html)")});
  dlg.setDefaultSuffix(QStringLiteral("mht"));
  const QString title = webMain->title().trimmed();
  // A title with a slash would be read as a folder, so "page.mht" is suggested instead; "Lesson 3"
  // suggests "Lesson 3.mht".
  dlg.selectFile(title.isEmpty() || title.contains(QLatin1Char('/')) ? QStringLiteral("page.mht")
                                                                      : title + QStringLiteral(".mht"));
  // A cancelled dialog, or one with no selection, saves nothing.
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return;
  SavePage(dlg.selectedFiles().first());
}

void frmMain::mnuPrintSetup_Click() {
  QPrinter* printer = Printer();
  // With a system printer the system's own page set-up dialog is used; otherwise the form below is
  // shown.
  if (printer->outputFormat() == QPrinter::NativeFormat) {
    QPageSetupDialog dlg(printer, this);
    dlg.setObjectName(QStringLiteral("dlgPageSetup"));
    dlg.exec();
    return;
  }
  // Without a system printer the system's page set-up cannot open; this
  // one sets the paper, the orientation and the margins for the PDF.
  QDialog dlg(this);
  dlg.setObjectName(QStringLiteral("dlgPageSetup"));
  dlg.setWindowTitle(QStringLiteral("設定列印格式"));
  auto* paper = new QComboBox(&dlg);
  const QPageSize::PageSizeId sizes[] = {QPageSize::A4, QPageSize::Letter, QPageSize::A5, QPageSize::Legal};
  for (QPageSize::PageSizeId id : sizes) paper->addItem(QPageSize::name(id), static_cast<int>(id));
  // findData returns -1 for a size missing from the list, and max turns that into index 0, which
  // is A4.
  paper->setCurrentIndex(std::max(0, paper->findData(static_cast<int>(printer->pageLayout().pageSize().id()))));
  auto* orientation = new QComboBox(&dlg);
  orientation->addItem(QStringLiteral("直向"), static_cast<int>(QPageLayout::Portrait));
  orientation->addItem(QStringLiteral("橫向"), static_cast<int>(QPageLayout::Landscape));
  orientation->setCurrentIndex(printer->pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0);
  auto* margin = new QDoubleSpinBox(&dlg);
  margin->setRange(0, 50);
  margin->setSuffix(QStringLiteral(" mm"));
  // The form offers one margin and shows the left one. On OK that single value is written to all
  // four sides.
  margin->setValue(printer->pageLayout().margins(QPageLayout::Millimeter).left());
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
  connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
  auto* form = new QFormLayout(&dlg);
  form->addRow(QStringLiteral("紙張大小"), paper);
  form->addRow(QStringLiteral("方向"), orientation);
  form->addRow(QStringLiteral("邊界"), margin);
  form->addRow(buttons);
  if (dlg.exec() != QDialog::Accepted) return;
  const double m = margin->value();
  printer->setPageLayout(QPageLayout(QPageSize(static_cast<QPageSize::PageSizeId>(paper->currentData().toInt())),
                                     static_cast<QPageLayout::Orientation>(orientation->currentData().toInt()),
                                     QMarginsF(m, m, m, m), QPageLayout::Millimeter));
}

void frmMain::mnuPrint_Click() {
  QPrintDialog dlg(Printer(), this);
  dlg.setObjectName(QStringLiteral("dlgPrint"));
  // The print dialog writes its choices into the shared printer; a cancelled dialog prints
  // nothing.
  if (dlg.exec() != QDialog::Accepted) return;
  PrintPage(Printer());
}

void frmMain::mnuPrintPreview_Click() {
  QPrintPreviewDialog dlg(Printer(), this);
  dlg.setObjectName(QStringLiteral("dlgPrintPreview"));
  // Each paint request draws the page into the preview's printer through PrintPage and waits until
  // it is done, so the preview shows the finished page.
  connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) { PrintPage(p); });
  dlg.exec();
}

// --- setup and help ----------------------------------------------------------------

void frmMain::mnuFontSizes_Click(int Index) {
  for (int j = 0; j < 2; ++j)
    if (QAction* a = mnu(QStringLiteral("mnuFontSizes(%1)").arg(j))) a->setChecked(j == Index);
}

void frmMain::mnuCtrl_Click() {
  if (QAction* a = mnu(QStringLiteral("mnuCtrl"))) a->setChecked(!a->isChecked());
}

void frmMain::mnuManual_Click() {
  // The info menu is switched to entry 3 first. A failed load shows the network message that
  // InitMenuCommands set up for webMain.
  picInfoMenu_Click(3);
  NavigatePage(webMain, gsWebURL + QStringLiteral("_manuals/") + gsSoftCode);
}

// The maker's home page: the root of its web site.
void frmMain::mnuWeb_Click() { Shell().openUrl(SiteRoot(gsWebURL)); }

// The learning web site is the main server's root page.
void frmMain::mnuLearnWeb_Click() { OpenUrlInIE(SiteRoot(gsMainServerURL)); }

// The splash window in its plain about mode.
void frmMain::mnuAbout_Click() { ShowAbout(); }

void frmMain::mnuDebugMode_Click() { OpenDebugMode(); }
