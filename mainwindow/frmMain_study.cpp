// frmMain: the commands that open the study windows (plan dialog, search,
// sentence history). The windows live in the dialogs layer and register
// themselves; without them the commands do nothing.
#include "foundation/appforms.h"
#include "mainwindow/frmMain.h"

#include <QAction>

void frmMain::InitStudy() {
  if (QAction* a = mnu(QStringLiteral("mnuSchedule")))
    connect(a, &QAction::triggered, this, [this] { mnuSchedule_Click(); });
}

void frmMain::mnuSchedule_Click() {
  CloseOtherUpForm();
  if (RegisteredForms().showSchedule) RegisteredForms().showSchedule();
}

void frmMain::StudyButton_Click(int Index) {
  const auto& forms = RegisteredForms();
  if (Index == 2 && forms.showSearch) forms.showSearch();
  if (Index == 7 && forms.showSentence) forms.showSentence();
}
