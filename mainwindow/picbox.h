#pragma once
// A picture box: a plain pane that draws its picture (tiled, stretched or
// at the top left) over a background colour, keeps a Tag and reports mouse
// moves, presses, releases and clicks to its owner.
#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <functional>

class PicBox : public QWidget {
 public:
  enum class Fill { TopLeft, Stretch, TileX };
  explicit PicBox(QWidget* parent = nullptr);

  void setPicture(const QPixmap& pm, Fill fill = Fill::TopLeft);
  const QPixmap& picture() const { return picture_; }
  void setBackColor(const QColor& c);

  QString Tag;
  std::function<void()> onMouseMove;
  std::function<void()> onMouseDown;
  std::function<void()> onMouseUp;
  std::function<void()> onClick;
  // The pointer left the box (for any other widget or out of the window).
  std::function<void()> onLeave;
  // Keeps mouse moves here instead of passing them on to the parent (a
  // button on a strip that resets its buttons when the pointer is over
  // the bare strip).
  bool keepMoves = false;

 protected:
  void paintEvent(QPaintEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;
  // A box that takes the focus (a button, a tab) is clicked by Space or
  // Return while it has it.
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QPixmap picture_;
  Fill fill_ = Fill::TopLeft;
  QColor back_;
  bool pressed_ = false;
};
