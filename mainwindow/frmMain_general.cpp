// frmMain: the general HTML message window, filled and shown from here.
#include "foundation/frmStartup.h"
#include "foundation/ui/frmGeneralForm.h"
#include "mainwindow/frmMain.h"
#include "platform/pump.h"
#include "platform/trace.h"

#include <QAction>
#include <QLabel>
#include <QPointer>
#include <QTreeWidget>

void frmMain::ShowGeneralFormProc(const QString& pCaption, const QString& pFormEnableType,
                                  const QString& pFontStyle, const QString& pHtml) {
  if (pFormEnableType == QLatin1String("ALL_DISABLE")) {
    setEnabled(false);
    for (int i = 0; i <= 10; ++i) SetMenuButtons(i, 3);
  } else if (pFormEnableType == QLatin1String("START_ENABLE")) {
    setEnabled(true);
    SetMenuButtons(5, 4);
    for (int i = 0; i <= 10; ++i)
      if (i != 5) SetMenuButtons(i, 3);
    for (const char* name : {"mnuFile", "mnuSetup", "mnuHelp"})
      if (QAction* a = mnu(QLatin1String(name))) a->setEnabled(false);
    treMain->setEnabled(false);
  }
  frmGeneralForm* g = frmGeneralFormInstance::Get();
  QPointer<frmMain> self(this);
  g->onUnloaded = [self] {
    if (self) self->GeneralFormClosed();
  };
  g->webMain->hide();
  g->lblCaption->setText(pCaption);
  g->setWindowTitle(pCaption);
  DoEvents();
  g->webMain->FillHidden(BuildGeneralPage(pFontStyle, pHtml));
  g->show();
  g->webMain->show();
  DoEvents();
  Trace(QStringLiteral("general form ") + pCaption);
}

// The window, the tree, the menus and the exit road come back whichever
// way the general window went.
void frmMain::GeneralFormClosed() {
  if (isUnloading()) return;
  setEnabled(true);
  treMain->setEnabled(true);
  for (const char* name : {"mnuFile", "mnuSetup", "mnuHelp"})
    if (QAction* a = mnu(QLatin1String(name))) a->setEnabled(true);
  if (frmStartup::Ending()) return;
  if (NodeCount() > 0) {
    DisableAllButtonMenus(false);
    DoEvents();
    setReopen(true);
    treMain_NodeClick(SelectedNode());
    setReopen(false);
    DoEvents();
  } else {
    // No course: as after start-up without one, exit stays usable.
    SetMenuButtons(10, 4);
  }
  Trace("general form closed");
}
