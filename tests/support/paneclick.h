#pragma once
// A learner's mouse click on an element of a browser pane: a real (trusted)
// input event at the element's place, not a script's click().
#include "platform/pump.h"
#include "platform/web/browserpane.h"

#include <QTest>

namespace testenv {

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
  QWidget* target = pane->focusProxy() ? pane->focusProxy() : pane;
  QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(xy.at(0).toInt(), xy.at(1).toInt()));
  return true;
}

}  // namespace testenv
