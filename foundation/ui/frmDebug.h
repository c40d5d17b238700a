#pragma once
// The debug window: the state of the hint tracking and of the accepted
// sentences of the open exercise, for course authors and testers. The
// main window switches it on and off and fills its text; the window
// itself cannot be closed (its Close command is removed).
#include "platform/form.h"

#include <QPlainTextEdit>

class frmDebug : public Form {
  Q_OBJECT
 public:
  frmDebug();

  QPlainTextEdit* txtDebug = nullptr;

  // Topmost, 0.7 x 0.6 of the screen, at the top against the right edge.
  void Form_Load() override;
  // Replaces the text only when it changed, so scrolling and a selection
  // survive the refreshes.
  void SetText(const QString& text);

 protected:
  void resizeEvent(QResizeEvent* e) override;
};

using frmDebugInstance = DefaultInstance<frmDebug>;
