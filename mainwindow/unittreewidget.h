#pragma once
// The unit tree's control. It tells its owner apart the moves the learner
// makes with the keys (arrows, Home, End, the page keys, typing a node's
// first letters) and Return or Space on a node, so a keyboard move opens
// the node wherever the mouse pointer rests, and selection made by code
// opens nothing. While its owner opens a node the tree takes no keys and
// no clicks, yet keeps the keyboard focus, so the next arrow key works.
#include <QTreeWidget>
#include <functional>

class UnitTreeWidget : public QTreeWidget {
 public:
  explicit UnitTreeWidget(QWidget* parent = nullptr);

  // A key made another node the current one.
  std::function<void(QTreeWidgetItem*)> onKeyMove;
  // Return, Enter or Space on the current node.
  std::function<void(QTreeWidgetItem*)> onKeyChoose;

  // Input is dropped while busy (a node is being opened).
  void setBusy(bool on) { busy_ = on; }
  bool busy() const { return busy_; }

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool viewportEvent(QEvent* e) override;

 private:
  bool busy_ = false;
};
