#pragma once
#include <QWidget>
#include <functional>

// The foundation starts and addresses windows that live in higher layers
// (the main window, the login dialogs). Those layers register them here
// at program start, so the foundation depends on no window above it.
struct AppForms {
  std::function<void()> showMain;          // show frmMain modeless
  std::function<void()> activateMain;      // bring frmMain to the front
  std::function<QWidget*()> mainWidget;    // frmMain when loaded, else null
  std::function<void()> showLXCLogin;      // show the organisation login
  std::function<void(const QString& url)> showNews;  // news pop-up, modal
  // Course loading and the learner's account (dialogs layer).
  std::function<void(const QString& courseId)> reloadClass;  // load a course into frmMain
  std::function<void()> showClassSelect;                      // installed-course list, modal
  std::function<void()> learnerAccount;  // start-up: the stored account, else the account window
  std::function<void()> showAccount;     // the account window (Setup menu)
  // Study windows (dialogs layer), all modeless.
};

AppForms& RegisteredForms();
// frmMain's window when it is loaded, else nullptr.
QWidget* MainFormWidget();
