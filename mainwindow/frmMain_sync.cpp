// frmMain: records synchronisation, the plan file and the sync timers.
#include "foundation/appforms.h"
#include "foundation/courserequests.h"
#include "foundation/dbconn.h"
#include "foundation/frmStartup.h"
#include "foundation/globals.h"
#include "foundation/waitscope.h"
#include "foundation/msgbox.h"
#include "foundation/plan.h"
#include "foundation/requests.h"
#include "foundation/uploadqueue.h"
#include "foundation/userdb.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/sync.h"
#include "platform/pump.h"
#include "platform/requestwait.h"
#include "platform/trace.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <memory>

namespace {
// Message ids of this window's own notices.
const QString kSyncFailed = QStringLiteral("54");    // nothing was changed
const QString kNeedAccount = QStringLiteral("55");   // sync needs an account
const QString kUploadsWaiting = QStringLiteral("56");  // attempts not yet on the server
const QString kGoOnWithoutKept = QStringLiteral("57");  // a kept queue may hold uploads: go on without them?
const QString kQueueUnreadable = QStringLiteral("59");  // the upload queue cannot be read
// Set by a sync that nobody asked for (the one at course load): it gives
// way without a word when it cannot run, and comes again at the next load.
bool g_quietSync = false;

// A damaged queue is mended first. A set-aside one that may still hold
// uploads would hold back every sync for good: the learner is asked, for
// each, whether to go on without them (the file stays, renamed). False
// when the learner keeps one.
bool LetGoOfKeptQueues() {
  uploadqueue::QueueRepair repair;
  if (uploadqueue::ReplaceDamagedQueue(&repair)) uploadqueue::TellQueueReplaced(repair);
  for (const QString& kept : uploadqueue::UnreadQueuesKept()) {
    uploadqueue::SetShownQueueFile(kept);
    if (MessageBoxWait(kGoOnWithoutKept, 2, QStringLiteral("OK_CANCEL"), QStringLiteral("4")) != QLatin1String("OK")) {
      Trace("sync refused: the learner waits for the uploads in " + kept);
      return false;
    }
    // Should it fail, the file still holds the sync back, and the sync says so.
    if (!uploadqueue::SkipUnreadQueue(kept)) Trace("cannot let go of " + kept);
  }
  return true;
}

QTimer* OneShot(QObject* parent, int ms) {
  auto* t = new QTimer(parent);
  t->setSingleShot(true);
  t->setInterval(ms);
  return t;
}
}  // namespace

void frmMain::InitSync() {
  if (tmrMessage) return;
  tmrMessage = OneShot(this, 1000);
  tmrReloadClassWaitProc = OneShot(this, 3000);
  tmrSyncMessageWait = OneShot(this, 1000);
  connect(tmrMessage, &QTimer::timeout, this, [this] { tmrMessage_Timer(); });
  connect(tmrReloadClassWaitProc, &QTimer::timeout, this, [this] { tmrReloadClassWaitProc_Timer(); });
  connect(tmrSyncMessageWait, &QTimer::timeout, this, [this] { tmrSyncMessageWait_Timer(); });

  if (QAction* a = mnu(QStringLiteral("mnuSync")))
    connect(a, &QAction::triggered, this, [this] { mnuSync_Click(); });
  // The learner's account lives in the Setup menu (edition "LXR" only:
  // the organisation edition logs in at start-up).
  if (QAction* setup = mnu(QStringLiteral("mnuSetup")); setup && setup->menu() && gsEdition == QLatin1String("LXR")) {
    QAction* a = setup->menu()->addAction(QStringLiteral("學習帳號"));
    a->setObjectName(QStringLiteral("mnuAccount"));
    connect(a, &QAction::triggered, this, [this] { mnuAccount_Click(); });
  }
}

bool frmMain::SyncProcess(bool pNeedReload) {
  if (SyncRunning()) return false;  // never two at once
  SetSyncRunning(true);
  InitSync();
  QPointer<frmMain> self(this);
  setEnabled(false);
  SetConnStrings();
  if (!LetGoOfKeptQueues() || !self) {
    if (self) setEnabled(true);
    SetSyncRunning(false);
    return false;
  }
  ProgressMsgBox(gsFromPno.isEmpty() ? QStringLiteral("3004") : QStringLiteral("3005"), 0, QString(),
                 QStringLiteral("0"));
  DoEvents();
  // The import the learner asked for may be given up (Escape, the
  // notice's close picture): it ends as a failed one, without a message.
  std::unique_ptr<WaitCancel> cancel;
  if (!gsFromPno.isEmpty()) cancel = std::make_unique<WaitCancel>(QList<QWidget*>{ProgressCancelPicture()});
  auto cancelled = [&cancel] {
    const bool was = cancel && cancel->cancelled();
    if (cancel) HideProgressCancelPicture();
    cancel.reset();  // no message below is taken as a cancel
    return was;
  };

  // The sync replaces the local records with the server's: attempts the
  // server has not received yet go first, or the sync does not run.
  if (!uploadqueue::DrainAndWait(gsCourseId)) {
    // A queue that cannot be read may hold the learner's uploads too.
    const bool unreadable = uploadqueue::PendingCountFor(gsPno, gsCourseId) < 0;
    Trace(unreadable ? QStringLiteral("sync refused: upload queue cannot be read")
                     : QStringLiteral("sync refused: uploads still queued"));
    const bool quiet = cancelled() || g_quietSync;
    if (self) {
      UnloadMessageBox();
      setEnabled(true);
    }
    SetSyncRunning(false);
    if (self && !quiet) {
      uploadqueue::SetShownQueueFile(uploadqueue::UnreadQueuesKept().value(0, uploadqueue::QueuePath()));
      MessageBoxWait(unreadable ? kQueueUnreadable : kUploadsWaiting, 1, QStringLiteral("OK"), QStringLiteral("4"));
    }
    return false;
  }

  // Everything is fetched and checked before anything local changes, and
  // the change is one transaction: a failure leaves every record.
  QString error;
  const std::optional<SyncData> data = FetchSyncData(&error);
  const bool wasCancelled = cancelled();
  // A fresh user database being refilled gets its error counters back too.
  const bool ok = data && !wasCancelled &&
                  ApplySyncData(gsConnUser, gsConnCourse, *data, &error, UserRecordsNeedSync(gsCourseId));
  if (!self) {
    SetSyncRunning(false);
    return ok;
  }
  if (!ok) {
    Trace("sync failed: " + (wasCancelled ? QStringLiteral("cancelled") : error));
    UnloadMessageBox();
    setEnabled(true);
    SetSyncRunning(false);
    if (!wasCancelled) MessageBoxWait(kSyncFailed, 1, QStringLiteral("OK"), QStringLiteral("4"));
    return false;
  }
  Trace(QStringLiteral("sync applied: %1 sentences, %2 errors, %3 units")
            .arg(data->sentences.size())
            .arg(data->errors.size())
            .arg(data->progress.size()));
  gbProgressDirty = true;

  if (pNeedReload) {
    gbReloadDone = false;
    tmrReloadClassWaitProc->start();
    // Ends when the reload has run, or when nothing is left that could
    // run it (timer stopped, window gone, program ending).
    WaitUntil([&] {
      return gbReloadDone || !self || frmStartup::Ending() ||
             (!self->tmrReloadClassWaitProc->isActive() && !self->reloadInFlight_);
    });
  }
  SetSyncRunning(false);
  if (!self) return true;
  UnloadMessageBox();
  tmrSyncMessageWaitTag = QStringLiteral("SYNC");
  tmrSyncMessageWait->start();
  setEnabled(true);
  return true;
}

bool frmMain::mnuSync_Click() {
  const bool silent = gbSilentSync;
  gbSilentSync = false;  // used once: a later manual sync asks first
  if (SyncRunning() || gsCourseId.isEmpty()) return false;
  if (gsPno.isEmpty()) {
    // Without an account there is nothing on the server to bring down.
    if (!silent) MessageBoxWait(kNeedAccount, 1, QStringLiteral("OK"), QStringLiteral("4"));
    return false;
  }
  if (!silent && MessageBoxWait(QStringLiteral("51"), 2, QStringLiteral("OK_CANCEL"), QStringLiteral("4")) !=
                     QLatin1String("OK"))
    return false;
  bool online = false;
  {
    // The online test may take up to its time-out.
    WaitScope wait({this});
    online = IsServerOnline();
  }
  if (!online) {
    MessageBoxWait(QStringLiteral("1"), 1, QStringLiteral("OK"), QStringLiteral("1"));
    return false;
  }
  gsFromPno.clear();
  g_quietSync = silent;
  const bool done = SyncProcess(true);
  g_quietSync = false;
  return done;
}

void frmMain::mnuAccount_Click() {
  if (RegisteredForms().showAccount) RegisteredForms().showAccount();
}

void frmMain::SyncSchedule() { ::SyncSchedule(SetMemoOnServer); }

void frmMain::WriteScheduleSetFile() { ::WriteScheduleSetFile(); }

void frmMain::tmrMessage_Timer() {
  tmrMessage->stop();
  SetStatusString();
}

void frmMain::tmrReloadClassWaitProc_Timer() {
  tmrReloadClassWaitProc->stop();
  reloadInFlight_ = true;
  // Whatever the reload does, the sync waiting for it goes on afterwards.
  struct Done {
    frmMain* f;
    ~Done() {
      f->reloadInFlight_ = false;
      gbReloadDone = true;
    }
  } done{this};
  if (RegisteredForms().reloadClass) {
    MarkReloadAfterSync();
    QString id = gsCourseId;
    RegisteredForms().reloadClass(id);
  } else {
    GetListTree();
  }
}

void frmMain::tmrSyncMessageWait_Timer() {
  tmrSyncMessageWait->stop();
  const QString tag = tmrSyncMessageWaitTag;
  QString id;
  if (tag == QLatin1String("REBUILD_ENGINE"))
    id = QStringLiteral("5002");
  else if (tag == QLatin1String("SYNC") || tag.isEmpty())
    id = gsFromPno.isEmpty() ? QStringLiteral("50") : QStringLiteral("52");
  tmrSyncMessageWaitTag.clear();
  if (!id.isEmpty()) MessageBoxWait(id, 1, QStringLiteral("OK"), QStringLiteral("4"));
}
