// frmMain: choosing a course. The list of installed courses (and course
// loading behind it) lives in dialogs/; the main window only opens it.
#include "foundation/appforms.h"
#include "mainwindow/frmMain.h"
#include "platform/trace.h"

void frmMain::mnuFileOpen_Click() {
  CloseOtherUpForm();
  ShowCourseList();
}

void frmMain::ShowCourseList() {
  if (!RegisteredForms().showClassSelect) return;
  Trace(QStringLiteral("frmMain course list"));
  RegisteredForms().showClassSelect();
  // However the list was left (a course loaded, the catalogue, closed),
  // the window stays usable, so the learner can always open the list again.
  setEnabled(true);
}
