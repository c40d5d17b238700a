#pragma once
#include "platform/form.h"

#include <QStringList>

// The hidden start-up window: its load step runs the whole start-up
// sequence, then either hands over to the updater or shows the main window.
class frmStartup : public Form {
  Q_OBJECT
 public:
  frmStartup();
  void Form_Load() override;

  // Command-line words after the program name.
  static void SetCommandLine(const QStringList& words);
  // True once EndApplication ran (the program is ending).
  static bool Ending();

 protected:
  void changeEvent(QEvent* e) override;

 private:
  void RunStartup();
  void VersionCheck();
};

using frmStartupInstance = DefaultInstance<frmStartup>;

// Program exit: removes the engine's checker file and unloads every window.
void EndApplication();

// Dialog handshake: shows a modeless dialog through show() and pumps
// events until gbDialogDone; returns gbDialogOK.
bool RunDialogHandshake(const std::function<void()>& show);
