// Lexorin: the program starts with its hidden start-up window.
#include "app/automation.h"
#include "dialogs/frmAnswer.h"
#include "dialogs/frmClassSelect.h"
#include "dialogs/frmLXCLogin.h"
#include "dialogs/frmFeedback.h"
#include "dialogs/studyforms.h"
#include "foundation/frmStartup.h"
#include "foundation/globals.h"
#include "foundation/qttranslations.h"
#include "foundation/ui/frmPublisher.h"
#include "mainwindow/frmMain.h"
#include "platform/web/browserpane.h"

#include <QApplication>
#include <sys/stat.h>

int main(int argc, char** argv) {
  // Everything the program creates (work folders, records, settings) is
  // the learner's alone.
  ::umask(077);
  // The browser learns the program's servers, then takes its switches and
  // the page scheme: all before the application object exists.
  ShareServersWithBrowser();
  PrepareBrowser();
  // Browser panes share one GL context; it must be set before the application.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Lexorin"));
  InstallQtTranslations();
  app.setQuitOnLastWindowClosed(false);
  Form::SetQuitWhenNoneLoaded(true);
  RegisterMainWindowForms();
  RegisterNewsForm();
  RegisterCourseForms();
  RegisterAnswerForms();
  RegisterLoginForms();
  RegisterFeedbackForms();
  RegisterStudyForms();

  frmStartup::SetCommandLine(app.arguments().mid(1));
  frmStartupInstance::Get();
  if (frmStartup::Ending()) return 0;
  StartAutomationIfAsked();
  return app.exec();
}
