/*
 * Holds the one AppForms registry and reads frmMain's window from it.
 */
#include "foundation/appforms.h"

AppForms& RegisteredForms() {
  static AppForms forms;
  return forms;
}

QWidget* MainFormWidget() {
  auto& f = RegisteredForms();
  return f.mainWidget ? f.mainWidget() : nullptr;
}
