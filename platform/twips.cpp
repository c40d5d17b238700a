/*
 * Reports the primary screen's horizontal logical dpi, rounded, and 96 when there is no GUI
 * application or no screen.
 */
#include "platform/twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

int ScreenDpi() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return 96;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return 96;
  return static_cast<int>(std::lround(screen->logicalDotsPerInchX()));
}

bool IsNormalDpi() { return ScreenDpi() == 96; }
