/*
 * Builds the debug monitor: a topmost window filled wholly by one read-only, unwrapped monospace
 * text box, which resizeEvent keeps at the window's full size.
 */
#include "foundation/ui/frmDebug.h"

#include "foundation/skin.h"

#include <QGuiApplication>
#include <QScreen>

frmDebug::frmDebug() : Form(nullptr, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("frmDebug"));
  setWindowTitle(QStringLiteral("Debug Monitor"));
  txtDebug = new QPlainTextEdit(this);
  // Read, scrolled, selected and copied; never typed into.
  txtDebug->setReadOnly(true);
  txtDebug->setLineWrapMode(QPlainTextEdit::NoWrap);
  txtDebug->setStyleSheet(QStringLiteral("QPlainTextEdit { font-family: monospace; font-size: 12px; }"));
}

void frmDebug::Form_Load() {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // On a 1920 by 1040 available area the window is 1344 by 624, with its right edge on the
  // screen's right edge.
  const int w = screen.width() * 7 / 10;
  const int h = screen.height() * 6 / 10;
  resize(w, h);
  move(screen.left() + screen.width() - w, screen.top());
  RemoveCloseMenu(this);
}

void frmDebug::SetText(const QString& text) {
  if (txtDebug->toPlainText() != text) txtDebug->setPlainText(text);
}

void frmDebug::resizeEvent(QResizeEvent* e) {
  Form::resizeEvent(e);
  txtDebug->setGeometry(rect());
}
