#pragma once
// What every screenshot tool shares: offscreen unless a display is asked
// for, quiet about the offscreen platform's known complaints, one way to
// save a window, and the output folder from the command line.
#include "foundation/globals.h"
#include "platform/web/browserpane.h"

#include <QApplication>
#include <QDir>
#include <QString>
#include <QWidget>
#include <cstdio>

namespace shotkit {

// Before the QApplication: offscreen by default; the browser readied and
// its panes sharing one GL context, as in the program.
inline void PrepareEnvironment() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  ShareServersWithBrowser();
  PrepareBrowser();
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

// The offscreen platform reports every mask and opacity it cannot show,
// and the browser every profile it releases late; the rest is printed.
inline void QuietMessages() {
  qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (type != QtDebugMsg && !msg.startsWith(QLatin1String("This plugin does not support")) &&
        !msg.startsWith(QLatin1String("Release of profile")))
      std::fprintf(stderr, "%s\n", qPrintable(msg));
  });
}

// Grabs the window with its page panes and writes it as PNG.
inline bool Save(QWidget* w, const QString& path) {
  const bool ok = w->grab().save(path, "PNG");
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
  return ok;
}

// argv[1], created; empty after printing usage when it is missing or
// cannot be made.
inline QString OutDir(int argc, char** argv, const char* usage) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s\n", usage);
    return QString();
  }
  const QString out = QString::fromLocal8Bit(argv[1]);
  return QDir().mkpath(out) ? out : QString();
}

}  // namespace shotkit
