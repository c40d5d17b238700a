#include "dialogs/loginbox.h"

#include <QKeyEvent>

FilteredLineEdit::FilteredLineEdit(QWidget* parent, KeyFilter filter) : QLineEdit(parent), filter_(std::move(filter)) {}

void FilteredLineEdit::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
    if (onEnter) onEnter();
    return;
  }
  const QString text = e->text();
  // Alt or Meta with a key is a command (a mnemonic, a shortcut), never
  // typing; Ctrl with Alt is AltGr on some keyboards, which does type.
  const Qt::KeyboardModifiers mods = e->modifiers();
  if ((mods & (Qt::AltModifier | Qt::MetaModifier)) && !(mods & Qt::ControlModifier) && !text.isEmpty() &&
      text.at(0).isPrint()) {
    e->ignore();
    return;
  }
  // Only single typed characters are filtered; editing keys (arrows,
  // Backspace, Delete, shortcuts) keep their usual meaning.
  if (filter_ && text.size() == 1 && text.at(0).unicode() >= 0x20 && !(mods & Qt::ControlModifier)) {
    const int kept = filter_(text.at(0).unicode());
    if (kept == 0) return;
    insert(QString(QChar(kept)));
    if (onEdited) onEdited();
    return;
  }
  const QString before = this->text();
  QLineEdit::keyPressEvent(e);
  if (onEdited && this->text() != before) onEdited();
}

void FilteredLineEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  if (onLostFocus) onLostFocus();
}
