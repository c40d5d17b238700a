// GoogleTest entry with a Qt application, offscreen unless told otherwise.
#ifdef LEXORIN_TEST_BROWSER
#include "foundation/globals.h"
#include "platform/web/browserpane.h"
#endif

#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  ::testing::InitGoogleTest(&argc, argv);
#ifdef LEXORIN_TEST_BROWSER
  // As in the program: the browser readied before the application exists.
  ShareServersWithBrowser();
  PrepareBrowser();
#endif
  // Browser panes share one GL context; it must be set before the application.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
