#include "foundation/accountrefusal.h"

#include "foundation/appforms.h"
#include "foundation/globals.h"
#include "foundation/msgbox.h"
#include "foundation/waitscope.h"
#include "platform/requestwait.h"
#include "platform/trace.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

namespace {
const QString kAccountRefused = QStringLiteral("58");
constexpr int kRetryMs = 300;

QString Key(const QString& pno, const QString& password) { return pno.toUpper() + '\n' + password; }
// The account the learner was told about (or is about to be).
QString g_told;
QPointer<QTimer> g_pending;

bool ScreenFree() {
  if (MessageBoxOpen() || ProgressBoxOpen() || WaitScope::Active() || WaitCancel::Current()) return false;
  if (QApplication::activeModalWidget()) return false;
  const QWidget* main = MainFormWidget();
  return !main || main->isEnabled();
}

void StopPending() {
  if (!g_pending) return;
  g_pending->stop();
  g_pending->deleteLater();
  g_pending = nullptr;
}

void TryTell() {
  if (Key(gsPno, gsPassword) != g_told) {
    // Changed before it could be said: nothing to tell any more.
    StopPending();
    return;
  }
  if (!ScreenFree()) return;
  StopPending();
  MessageBox(kAccountRefused, 1, QStringLiteral("OK"), QStringLiteral("1"));
}
}  // namespace

void NoteAccountRefused(const QString& pno, const QString& password) {
  const QString key = Key(pno, password);
  if (key == g_told) return;
  g_told = key;
  Trace("upload account refused " + pno);
  if (gsEdition == QLatin1String("LXC") || !QCoreApplication::instance()) return;
  if (!g_pending) {
    g_pending = new QTimer(QCoreApplication::instance());
    QObject::connect(g_pending, &QTimer::timeout, [] { TryTell(); });
    g_pending->start(kRetryMs);
  }
  TryTell();
}
