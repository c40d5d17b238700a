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
  // Changed before it could be said: nothing to tell any more.
  MessageBoxWhenFree(kAccountRefused, [key] { return Key(gsPno, gsPassword) == key; });
}
