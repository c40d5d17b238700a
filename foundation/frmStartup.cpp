#include "foundation/frmStartup.h"

#include "foundation/appforms.h"
#include "foundation/dbconn.h"
#include "foundation/globals.h"
#include "foundation/leftovers.h"
#include "foundation/msgbox.h"
#include "foundation/newscheck.h"
#include "foundation/requests.h"
#include "foundation/serverconfig.h"
#include "foundation/setupfile.h"
#include "foundation/splash.h"
#include "foundation/startuplogic.h"
#include "foundation/updatejournal.h"
#include "foundation/uploadqueue.h"
#include "foundation/workfolders.h"
#include "platform/files.h"
#include "platform/instance.h"
#include "platform/pump.h"
#include "platform/shell.h"
#include "platform/trace.h"
#include "platform/twips.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace {
QStringList& CommandLine() {
  static QStringList words;
  return words;
}
bool g_ending = false;

// The server cannot be reached. A damaged server settings file is then
// the likelier cause, and reinstalling the program mends it.
QString ConnectFailedMessage() {
  const QString problem = LoadServerConfig().problem;
  if (problem.isEmpty()) return QStringLiteral("1");
  Trace("server settings damaged: " + problem);
  return kServerSettingsDamaged;
}
}  // namespace

frmStartup::frmStartup() : Form(nullptr, Qt::Tool | Qt::FramelessWindowHint) {}

void frmStartup::SetCommandLine(const QStringList& words) { CommandLine() = words; }
bool frmStartup::Ending() { return g_ending; }

void frmStartup::Form_Load() { RunStartup(); }

void frmStartup::changeEvent(QEvent* e) {
  // Whenever the invisible start-up window becomes active, hand the focus
  // to the main window.
  if (e->type() == QEvent::ActivationChange && isActiveWindow() && RegisteredForms().activateMain)
    RegisteredForms().activateMain();
  Form::changeEvent(e);
}

void frmStartup::RunStartup() {
  gsEdition = ParseEdition(CommandLine().join(' '));

  // One copy per work root. The root is made first when it is missing
  // (then no copy can be working in it), so the lock always has its file;
  // in a shared root it lies in the learner's private folder.
  QString why;
  const QString root = ResolveWorkRoot(&why);
  if (root.isEmpty()) {
    RefuseWorkFolders(why);
    g_ending = true;
    if (QCoreApplication::instance()) QCoreApplication::exit(0);
    return;
  }
  static SingleInstanceLock lock(InstanceLockPath(root));
  QString lockWhy;
  const SingleInstanceLock::State lockState = lock.acquire(&lockWhy);
  if (lockState == SingleInstanceLock::State::HeldElsewhere) {
    Trace("second instance");
    // Another copy works in this root: leave without touching any file
    // (the exit routine would delete the engine file that copy uses).
    g_ending = true;
    if (QCoreApplication::instance()) QCoreApplication::exit(0);
    return;
  }
  const bool alone = lockState == SingleInstanceLock::State::Held;
  if (!alone) {
    // Another copy may be working in this root unseen. The learner still
    // works; the queued uploads wait for a copy that holds the lock, so no
    // upload is sent by two copies.
    Trace("instance lock not held: " + lockWhy + "; queued uploads wait for a copy that holds it");
    uploadqueue::HoldSending(lockWhy);
  }

  // An update that a kill or a power loss interrupted is finished or
  // rolled back before anything else reads the program folder. Update
  // files that are not the learner's own are left alone; the program runs
  // as it is, and the learner hears why once the work folders are ready.
  UpdateRefusal refused;
  if (RecoverInterruptedUpdate(ProgramFolder(), &refused) == UpdateRecovery::Refused)
    SetUpdateFilesRefused(refused.path);

  if (!IsNormalDpi())
    SystemModalWarning(QStringLiteral("警告"), QStringLiteral("您的視窗目前設定為較大顯示字型，請回復預設字型(96dpi)\r\n"
                                                             "否則可能造成顯示問題，而無法正常使用本軟體。"));

  Move(-10000, -10000);
  setWindowTitle(QStringLiteral("Lexorin"));

  gbLoading = true;
  if (!InitGlobals()) {
    EndApplication();
    return;
  }
  // A damaged settings file is set aside; what reads whole is kept. The
  // learner is told when the account went with it (and is asked for it).
  if (const SetupFileRepair setup = RepairSetupFile(gsSetupSetFile);
      setup.accountLost && gsEdition == QLatin1String("LXR"))
    MessageBoxWait(kSetupFileDamaged, 1, QStringLiteral("OK"), QStringLiteral("1"));
  if (!UpdateFilesRefused().isEmpty())
    MessageBoxWait(kUpdateFilesRefused, 1, QStringLiteral("OK"), QStringLiteral("1"));
  // Downloads an earlier update road left behind; while an updater at
  // work on this program holds its lock, its download is among them.
  QStringList updateLeftovers;
  if (!RemoveUpdateDownloadsUnlessUpdating(gsTmpPath, gsSoftCode, ProgramFolder(), &updateLeftovers))
    Trace("update in progress, its downloads kept");
  for (const QString& gone : updateLeftovers) Trace("update leftover removed " + gone);
  // A download or install that a crash or kill cut off is removed now,
  // while this copy alone works in the root (another copy's download
  // under way could look the same).
  if (alone)
    for (const QString& gone : CleanInstallLeftovers(gsTmpPath)) Trace("install leftover removed " + gone);
  SetConnStrings();
  InstallEngine();
  PrepareUpdater();
  Trace("work folders ready");

  if (!gbNewsChecked) {
    CheckPublisherNews();
    gbNewsChecked = true;
  }

  if (gsEdition == QLatin1String("LXR") || gsEdition == QLatin1String("LXC")) {
    gbDialogDone = false;
    gbDialogOK = false;
    if (gsEdition == QLatin1String("LXC") && RegisteredForms().showLXCLogin) {
      if (!RunDialogHandshake(RegisteredForms().showLXCLogin)) {
        EndApplication();
        return;
      }
    }
    // The learner's own account: the stored one, or asked for once. The
    // program runs on without one (sync then explains it is needed).
    if (gsEdition == QLatin1String("LXR") && RegisteredForms().learnerAccount) RegisteredForms().learnerAccount();
  }

  if (!CheckAccessDriver()) {
    g_ending = true;
    QCoreApplication::exit(0);
    return;
  }

  ShowSplash();
  VersionCheck();
}

void frmStartup::VersionCheck() {
  auto showMain = [] {
    gbLoading = false;
    Trace("main shown");
    if (RegisteredForms().showMain) RegisteredForms().showMain();
  };
  const QString v = GetLatestVersion(gsSoftCode);
  if (v == kConnectFailed) {
    MessageBoxWait(ConnectFailedMessage(), 1, QStringLiteral("OK"), QStringLiteral("1"));
    return showMain();
  }
  const QString big = GetLatestVersion(gsSoftCode + "big");
  if (big == kConnectFailed) {
    MessageBoxWait(ConnectFailedMessage(), 1, QStringLiteral("OK"), QStringLiteral("1"));
    return showMain();
  }
  const UpdateDecision d = DecideUpdate(v, big, LocalVersionString());
  if (d.mode == UpdateMode::None) return showMain();
  if (MessageBoxWait(d.messageId, 2, QStringLiteral("YES_NO"), QStringLiteral("3")) != QLatin1String("YES"))
    return showMain();
  const QString updater = gsTmpPath + "/orvanta/updater";
  // Only a copy of the user's own that nobody else may write is run; an
  // updater that is missing or cannot be started: say so and go on. It is
  // judged by name and started by name: it lies in the learner's closed
  // updater folder, where nobody else can swap it in between.
  if (!IsOwn(updater, OwnKind::ClosedFile)) PrepareUpdater();
  if (!IsOwn(updater, OwnKind::ClosedFile) ||
      !Shell().execute(updater, UpdaterParameters(d.mode, gsSoftCode, gsUpdateHost), QStringLiteral("/"))) {
    Trace("updater not started");
    MessageBoxWait(QStringLiteral("5"), 1, QStringLiteral("OK"), QStringLiteral("1"));
    return showMain();
  }
  Trace("updater started");
  EndApplication();
}

void EndApplication() {
  g_ending = true;
  KillSynteq2();
  Form::UnloadAll();
  if (QCoreApplication::instance()) QCoreApplication::exit(0);
}

bool RunDialogHandshake(const std::function<void()>& show) {
  gbDialogDone = false;
  gbDialogOK = false;
  show();
  WaitUntil([] { return gbDialogDone; });
  return gbDialogOK;
}
