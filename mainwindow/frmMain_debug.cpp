// frmMain: the debug window's switch and its refresh.
#include "foundation/ui/frmDebug.h"
#include "mainwindow/debugtext.h"
#include "mainwindow/frmMain.h"

#include <QAction>
#include <QTimer>

void frmMain::OpenDebugMode() {
  QAction* item = mnu(QStringLiteral("mnuDebugMode"));
  if (!item) return;
  item->setCheckable(true);
  item->setChecked(!item->isChecked());
  if (!tmrDebug) {
    tmrDebug = new QTimer(this);
    tmrDebug->setInterval(100);
    connect(tmrDebug, &QTimer::timeout, this, [this] { tmrDebug_Timer(); });
  }
  if (item->isChecked()) {
    frmDebug* d = frmDebugInstance::Get();
    d->show();
    d->txtDebug->setEnabled(true);
    tmrDebug_Timer();
    tmrDebug->start();
  } else {
    tmrDebug->stop();
    if (frmDebug* d = frmDebugInstance::Peek()) {
      d->txtDebug->setEnabled(false);
      d->hide();
    }
  }
}

// Runs every 100 ms; it only sets the text (no event pumping, so it can
// never re-enter the work it interrupts).
void frmMain::tmrDebug_Timer() {
  frmDebug* d = frmDebugInstance::Peek();
  if (!d) return;
  d->SetText(BuildDebugText(CurrentDebugState(NodeKey(SelectedNode()), miLastKeyCode)));
}
