#include "foundation/waitscope.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>

namespace {
int g_depth = 0;
}

WaitScope::WaitScope(std::initializer_list<QWidget*> windows) {
  ++g_depth;
  for (QWidget* w : windows) {
    if (!w) continue;
    windows_.append({w, !w->testAttribute(Qt::WA_Disabled), w->focusWidget()});
    w->setEnabled(false);
  }
  QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  // Paint the disabled state and hand the cursor to the window system now:
  // the work that follows may hold the thread. Input waits for the end.
  for (const Held& h : windows_)
    if (h.window && h.window->isVisible()) h.window->repaint();
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

WaitScope::~WaitScope() {
  // Input typed during the wait reaches disabled windows and is dropped.
  QCoreApplication::processEvents();
  for (const Held& h : windows_) {
    if (!h.window || !h.wasEnabled) continue;
    h.window->setEnabled(true);
    // Disabling took the focus away; the learner goes on where they were.
    if (h.focus && h.focus->window() == h.window && h.focus->isEnabled() && h.focus->isVisible()) h.focus->setFocus();
  }
  QApplication::restoreOverrideCursor();
  --g_depth;
}

bool WaitScope::Active() { return g_depth > 0; }
