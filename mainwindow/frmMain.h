#pragma once
#include "platform/form.h"

// The main window (plain interim layout until the full window lands).
class frmMain : public Form {
  Q_OBJECT
 public:
  frmMain();
  void Form_Load() override;
};

using frmMainInstance = DefaultInstance<frmMain>;

// Registers frmMain with the foundation's start-up.
void RegisterMainWindowForms();
