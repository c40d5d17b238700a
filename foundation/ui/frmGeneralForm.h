#pragma once
// The general HTML message window: a skinned pop-up with a title and a
// short HTML text in a browser pane. The main window fills and shows it
// (frmMain::ShowGeneralFormProc) and is told when it has gone.
#include "foundation/skin.h"

#include <QString>
#include <functional>

class BrowserPane;

// The page the window shows: the page frame on white, pHtml unchanged in
// a blue Arial block, bold 18px when pFontStyle is "1", 15px otherwise.
QString BuildGeneralPage(const QString& pFontStyle, const QString& pHtml);

class frmGeneralForm : public SkinnedForm {
  Q_OBJECT
 public:
  frmGeneralForm();

  QLabel* picCaption = nullptr;
  QLabel* lblCaption = nullptr;
  BrowserPane* webMain = nullptr;

  // Runs once when the window is unloaded, however it closes (close
  // picture, window manager, program end).
  std::function<void()> onUnloaded;

  void imgClose_Click() override { closeForm(); }

 protected:
  // The content comes from the main window.
  void SetDefaultValue() override {}
  // Modal when its caller locked the main window; "START_ENABLE" leaves the
  // main window's page usable beside it.
  bool BlocksMainWindow() const override;
  void Form_Unload() override;
};

using frmGeneralFormInstance = DefaultInstance<frmGeneralForm>;
