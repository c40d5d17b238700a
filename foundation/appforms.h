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
};

AppForms& RegisteredForms();
// frmMain's window when it is loaded, else nullptr.
QWidget* MainFormWidget();
