/*
 * Keeps keyboard moves apart from Return, Enter and Space, and drops key and mouse input while
 * busy without giving up focus.
 */
#include "mainwindow/unittreewidget.h"

#include <QKeyEvent>

UnitTreeWidget::UnitTreeWidget(QWidget* parent) : QTreeWidget(parent) {}

void UnitTreeWidget::keyPressEvent(QKeyEvent* e) {
  if (busy_) return;
  // The keypad modifier is removed, so keypad Enter counts as a plain Enter.
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  const int k = e->key();
  if (mods == Qt::NoModifier && (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space)) {
    // The key is consumed even when auto-repeated, so holding Return chooses the node once.
    if (QTreeWidgetItem* item = currentItem(); item && onKeyChoose && !e->isAutoRepeat()) onKeyChoose(item);
    return;
  }
  // Only a change the base handler itself made is reported, so a current item set by code raises
  // nothing.
  QTreeWidgetItem* before = currentItem();
  QTreeWidget::keyPressEvent(e);
  QTreeWidgetItem* now = currentItem();
  if (now && now != before && onKeyMove) onKeyMove(now);
}

bool UnitTreeWidget::viewportEvent(QEvent* e) {
  if (busy_) {
    switch (e->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
        // Returning true marks the event handled, so the base view never sees it. Paint and other
        // events pass.
        return true;
      default:
        break;
    }
  }
  return QTreeWidget::viewportEvent(e);
}
