#pragma once
// The organisation edition's login: the login name finds its organisation
// server through the lookup server; the password is checked there. A good
// login moves all server traffic to that server. Closes by the dialog
// handshake: every way out other than a good login ends as cancel.
#include "foundation/skin.h"

class FilteredLineEdit;
class QLabel;

class frmLXCLogin : public SkinnedForm {
  Q_OBJECT
 public:
  frmLXCLogin();

  void picButtons_Click(int Index);
  // The server lookup; runs only when the login name was edited since the
  // last lookup.
  void txtLogin_LostFocus();
  void TVCCert_IO(const QString& pAct);

  FilteredLineEdit* txtLogin = nullptr;
  FilteredLineEdit* txtPassword = nullptr;
  QLabel* lblACServer = nullptr;
  QLabel* lblPara1[4] = {};
  QLabel* lblMessage = nullptr;
  bool loginEdited() const { return loginEdited_; }

 protected:
  void SetDefaultValue() override;
  void picButtonsResetImage() override {}
  void Form_Unload() override;
  // The window has no close picture: Escape cancels.
  void EscapeKey() override { picButtons_Click(1); }

 private:
  void SetServerLabel(const QString& text, const QColor& colour);
  // After a message: the main window stays disabled and the window comes
  // back to the centre of the screen.
  void BackAfterMessage();

  bool loginEdited_ = false;
  bool ok_ = false;
  bool busy_ = false;
};

using frmLXCLoginInstance = DefaultInstance<frmLXCLogin>;

// Start-up in edition "LXC" shows the organisation login, and the import
// command the import login, through these.
void RegisterLoginForms();
