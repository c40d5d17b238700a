// Importing another account's records: the question, the import login,
// then the same validated sync that the sync command runs, with gsFromPno
// naming the source account.
#include "foundation/appforms.h"
#include "foundation/frmStartup.h"
#include "foundation/globals.h"
#include "foundation/msgbox.h"
#include "foundation/requests.h"
#include "mainwindow/frmMain.h"
#include "platform/trace.h"

#include <QPointer>

void frmMain::mnuImportSync_Click() {
  if (MessageBoxWait(QStringLiteral("53"), 2, QStringLiteral("OK_CANCEL"), QStringLiteral("5")) != QLatin1String("OK"))
    return;
  if (!IsServerOnline()) {
    MessageBoxWait(QStringLiteral("1"), 1, QStringLiteral("OK"), QStringLiteral("0"));
    return;
  }
  if (!RegisteredForms().showImportLogin) return;
  QPointer<frmMain> self(this);
  setEnabled(false);
  const bool ok = RunDialogHandshake(RegisteredForms().showImportLogin);
  if (!self) return;
  setEnabled(true);
  Trace(QStringLiteral("import login %1").arg(ok ? "ok" : "cancelled"));
  if (ok) SyncProcess(true);
}
