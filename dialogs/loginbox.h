#pragma once
// Shared pieces of the login windows: a text box whose keys pass through
// one of the program's key filters, with Enter reported separately.
#include <QLineEdit>
#include <functional>

class FilteredLineEdit : public QLineEdit {
  Q_OBJECT
 public:
  // filter: key code in, key code to keep out (0 swallows); empty: no filter.
  using KeyFilter = std::function<int(int)>;
  explicit FilteredLineEdit(QWidget* parent, KeyFilter filter = {});
  std::function<void()> onEnter;
  std::function<void()> onEdited;     // a key other than Enter was typed
  std::function<void()> onLostFocus;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  KeyFilter filter_;
};
