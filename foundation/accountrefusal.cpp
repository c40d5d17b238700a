#include "foundation/accountrefusal.h"

#include "foundation/globals.h"
#include "foundation/msgbox.h"
#include "platform/trace.h"

#include <QCoreApplication>

namespace {
const QString kAccountRefused = QStringLiteral("58");

QString Key(const QString& pno, const QString& password) { return pno.toUpper() + '\n' + password; }
// The account the learner was told about (or is about to be).
QString g_told;
}  // namespace

void NoteAccountRefused(const QString& pno, const QString& password) {
  const QString key = Key(pno, password);
  if (key == g_told) return;
  g_told = key;
  Trace("upload account refused " + pno);
  if (gsEdition == QLatin1String("LXC") || !QCoreApplication::instance()) return;
  // Changed before it could be said: nothing to tell any more, and the
  // learner was not told, so a later refusal of it is told.
  MessageBoxWhenFree(kAccountRefused, [key] {
    if (Key(gsPno, gsPassword) == key) return true;
    if (g_told == key) g_told.clear();
    return false;
  });
}
