#pragma once
// A learner's mouse click on an element of a browser pane: a real (trusted)
// input event at the element's place, not a script's click().
#include "platform/pump.h"
#include "platform/web/browserpane.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace testenv {

inline QWidget* InputTarget(BrowserPane* pane) { return pane->focusProxy() ? pane->focusProxy() : pane; }

// Moves the pointer to pos, as a learner does before every click, and waits
// until the pane's top document has seen it (pos must lie in that document,
// not in a frame). A press that reaches a page just shown before any
// pointer move is sometimes lost, so a click always comes after this.
// False when the page never sees the pointer.
inline bool PointAt(BrowserPane* pane, QPoint pos) {
  pane->RunScript(QStringLiteral("if (!window.lexorinPointer) { window.lexorinPointer = {seen: false};"
                                 " addEventListener('mousemove', function (e) {"
                                 " if (e.isTrusted) lexorinPointer.seen = true; }, true); }"
                                 " lexorinPointer.seen = false;"),
                  5000, true);
  for (int move = 0; move < 50; ++move) {
    // Alternate by one pixel: a move to where the pointer already is may
    // be no move at all.
    const QPoint at = pos + QPoint(move % 2, 0);
    QWidget* target = InputTarget(pane);
    QMouseEvent me(QEvent::MouseMove, at, target->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &me);
    if (WaitUntil([pane] { return pane->RunScript(QStringLiteral("lexorinPointer.seen"), 5000, true).toBool(); }, 200))
      return true;
  }
  return false;
}

// Clicks the first element matching selector; false when there is none.
// A page takes input only once its renderer draws (a page just loaded, in
// a new renderer after a move to another site, may not yet): the click
// waits until two animation frames have run in the page.
inline bool ClickLikeALearner(BrowserPane* pane, const QString& selector) {
  pane->RunScript(QStringLiteral("window.lxFrames = 0; requestAnimationFrame(function () { window.lxFrames++;"
                                 " requestAnimationFrame(function () { window.lxFrames++; }); }); true"),
                  5000, true);
  if (!WaitUntil([&] { return pane->RunScript(QStringLiteral("window.lxFrames >= 2"), 1000, true).toBool(); }, 10000))
    return false;
  QString sel = selector;
  sel.replace("\\", "\\\\").replace("'", "\\'");
  const QString js = QStringLiteral(
                         "(function () { var e = document.querySelector('%1'); if (!e) return '';"
                         " e.scrollIntoView({block: 'center'});"
                         " var r = e.getClientRects()[0] || e.getBoundingClientRect();"
                         " return Math.round(r.left + Math.min(r.width / 2, 4)) + ',' +"
                         " Math.round(r.top + r.height / 2); })()")
                         .arg(sel);
  const QStringList xy = pane->RunScript(js, 5000, true).toString().split(u',');
  if (xy.size() != 2) return false;
  const QPoint pos(xy.at(0).toInt(), xy.at(1).toInt());
  if (!PointAt(pane, pos)) return false;
  QTest::mouseClick(InputTarget(pane), Qt::LeftButton, {}, pos);
  return true;
}

}  // namespace testenv
