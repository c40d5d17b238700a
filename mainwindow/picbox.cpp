/*
 * Provides a plain widget that paints a pixmap over an optional background colour and turns mouse
 * and key events into its owner's callbacks. Mouse tracking is on, so moves arrive even with no
 * button held. A click fires only when a left press is followed by a left release that ends inside
 * the box.
 */
#include "mainwindow/picbox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

PicBox::PicBox(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void PicBox::setPicture(const QPixmap& pm, Fill fill) {
  picture_ = pm;
  fill_ = fill;
  update();
}

void PicBox::setBackColor(const QColor& c) {
  back_ = c;
  update();
}

void PicBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // An invalid colour, the default, leaves the background unpainted.
  if (back_.isValid()) p.fillRect(rect(), back_);
  if (picture_.isNull()) return;
  switch (fill_) {
    case Fill::TopLeft:
      p.drawPixmap(0, 0, picture_);
      break;
    case Fill::Stretch:
      p.drawPixmap(rect(), picture_);
      break;
    case Fill::TileX:
      // Tiles across the full width but only as tall as the picture.
      p.drawTiledPixmap(QRect(0, 0, width(), picture_.height()), picture_);
      break;
  }
}

void PicBox::mouseMoveEvent(QMouseEvent* e) {
  if (onMouseMove) onMouseMove();
  if (keepMoves)
    e->accept();
  else
    QWidget::mouseMoveEvent(e);
}

void PicBox::mousePressEvent(QMouseEvent* e) {
  // Every press stays here: one passed on would reach the main window's
  // surface and start a splitter drag.
  e->accept();
  if (e->button() != Qt::LeftButton) return;
  pressed_ = true;
  if (onMouseDown) onMouseDown();
}

void PicBox::mouseReleaseEvent(QMouseEvent* e) {
  e->accept();
  // pressed_ ignores a release whose press happened elsewhere.
  if (e->button() != Qt::LeftButton || !pressed_) return;
  pressed_ = false;
  if (onMouseUp) onMouseUp();
  if (rect().contains(e->position().toPoint()) && onClick) onClick();
}

void PicBox::leaveEvent(QEvent* e) {
  if (onLeave) onLeave();
  QWidget::leaveEvent(e);
}

void PicBox::keyPressEvent(QKeyEvent* e) {
  // The keypad flag is removed, so keypad Enter counts as a plain key.
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  const int k = e->key();
  if (onClick && hasFocus() && mods == Qt::NoModifier &&
      (k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter)) {
    e->accept();
    // Auto-repeats are accepted but do not click again.
    if (!e->isAutoRepeat()) onClick();
    return;
  }
  QWidget::keyPressEvent(e);
}
