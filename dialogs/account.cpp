#include "dialogs/account.h"

#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/uploadqueue.h"

#include <QRegularExpression>

bool LoadLearnerAccount() {
  gsPno = SetFileValue(gsSetupSetFile, QStringLiteral("R"), QStringLiteral("pno"), QString());
  gsPassword = SetFileValue(gsSetupSetFile, QStringLiteral("R"), QStringLiteral("password"), QString());
  return !gsPno.isEmpty() && !gsPassword.isEmpty();
}

QString CheckLearnerAccount(const QString& pno, const QString& password) {
  const QString p = pno.trimmed();
  if (p.isEmpty()) return QStringLiteral("26");
  // The settings file is key=value lines: "=" and line breaks cannot be
  // stored, and the server knows account numbers of these characters only.
  static const QRegularExpression accountChars(QStringLiteral("^[A-Za-z0-9._-]{1,40}$"));
  if (!accountChars.match(p).hasMatch()) return QStringLiteral("31");
  const QString w = password.trimmed();
  if (w.isEmpty() || w.size() > 20 || w.contains('=') || w.contains('\n') || w.contains('\r'))
    return QStringLiteral("27");
  return QString();
}

bool SaveLearnerAccount(const QString& pno, const QString& password) {
  const QString p = pno.trimmed();
  const QString w = password.trimmed();
  bool ok1 = true, ok2 = true;
  SetFileValue(gsSetupSetFile, QStringLiteral("W"), QStringLiteral("pno"), p, &ok1);
  if (ok1) SetFileValue(gsSetupSetFile, QStringLiteral("W"), QStringLiteral("password"), w, &ok2);
  if (!ok1 || !ok2) return false;
  gsPno = p;
  gsPassword = w;
  // Uploads the server refused under the old account go out now.
  uploadqueue::SendQueued();
  return true;
}
