#pragma once
// The learner's account window (edition "LXR"): account number and
// password, stored for the next start. Closes by the dialog handshake.
#include "foundation/skin.h"

class QLabel;
class QLineEdit;
class QPushButton;

class frmAccount : public SkinnedForm {
  Q_OBJECT
 public:
  frmAccount();

  void cmdOK_Click();
  void cmdCancel_Click();

  QLabel* lblCaption = nullptr;
  QLabel* lblMessage = nullptr;
  QLineEdit* txtPno = nullptr;
  QLineEdit* txtPassword = nullptr;
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdCancel = nullptr;

 protected:
  void SetDefaultValue() override;
  void Form_Unload() override;

 private:
  bool ok_ = false;
};

using frmAccountInstance = DefaultInstance<frmAccount>;

// Start-up in edition "LXR": takes the stored account, or shows the
// window and waits for it (the program runs on without an account).
void LearnerAccountAtStartup();
