#include "dialogs/studyforms.h"

#include "dialogs/frmSchedule.h"
#include "dialogs/frmSearch.h"
#include "dialogs/frmSentence.h"
#include "mainwindow/mainhooks.h"

namespace {
// Shows a window's default instance; one already open comes to the front.
template <class Instance>
void ShowModeless() {
  auto* f = Instance::Get();
  if (f->isUnloading()) return;
  f->show();
  f->raise();
  f->activateWindow();
}
}  // namespace

void RegisterStudyForms() {
  auto& forms = MainHooks();
  forms.showSchedule = [] { ShowModeless<frmScheduleInstance>(); };
  forms.showSearch = [] { ShowModeless<frmSearchInstance>(); };
  forms.showSentence = [] { ShowModeless<frmSentenceInstance>(); };
}
