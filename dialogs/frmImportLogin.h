#pragma once
// The import login: another account's number, login and password, checked
// on the server before its records are merged into this account. Closes by
// the dialog handshake; gsFromPno changes only on success.
#include "dialogs/orglogin.h"
#include "foundation/skin.h"

class FilteredLineEdit;
class QLabel;

class frmImportLogin : public SkinnedForm {
  Q_OBJECT
 public:
  frmImportLogin();

  void picButtons_Click(int Index);
  void txtPno_LostFocus();

  QLabel* lblCaption = nullptr;
  QLabel* lblPara1[3] = {};
  QLabel* lblDesc[3] = {};
  FilteredLineEdit* txtPno = nullptr;
  FilteredLineEdit* txtLogin = nullptr;
  FilteredLineEdit* txtPassword = nullptr;

 protected:
  void SetDefaultValue() override;
  void Form_Unload() override;
  // The window has no close picture: Escape cancels.
  void EscapeKey() override { picButtons_Click(1); }

 private:
  void Reopen(orglogin::ImportField focus);

  bool ok_ = false;
  bool busy_ = false;
};

using frmImportLoginInstance = DefaultInstance<frmImportLogin>;

// The main window's import command: question "53", the server test, this
// window by the dialog handshake, then the sync from the account it
// checked (gsFromPno), with its progress box "3005" and message "52".
void ImportSyncCommand();
