#pragma once
// DownloadUpdate: the whole work of the updater, from the download to the
// restart, written against small interfaces so it runs without a window.
#include "platform/gizformat.h"
#include "updater/updaterstart.h"
#include "updater/vicdownload.h"

#include <QStringList>
#include <functional>

// What the procedure needs of its window.
class IUpdaterView {
 public:
  virtual ~IUpdaterView() = default;
  // Status line, then a new selected line at the end of the log list.
  virtual void Log(const QString& text) = 0;
  virtual void ProgressStarted() = 0;  // fill width 1, shine running
  virtual void ProgressEnded() = 0;    // shine stopped and put back
  // A message box that waits for OK. icon: "information" or "exclamation".
  virtual void Message(const QString& text, const QString& title, const QString& icon) = 0;
};

// Starts a program detached, with an argv array; returns its process id
// or -1.
class IStarter {
 public:
  virtual ~IStarter() = default;
  virtual long long Start(const QString& program, const QStringList& args, const QString& workDir) = 0;
  // Watches a started program for watchMs (pumping events): false when it
  // could not run (not started, or ended in that time by a signal or with
  // the system's cannot-run codes 126/127), true otherwise.
  virtual bool StartedWell(long long pid, int watchMs) = 0;
};
IStarter& RealStarter();

enum class UpdateOutcome {
  NothingToDo,       // no command line or no download job
  DownloadFailed,    // failed or cancelled: ends silently
  FileRefused,       // missing, too small or not a well-formed package
  Updated,           // every file moved, program restarted
  Reinstalling,      // product removed, installer started
  Failed,            // install or removal failed; the learner was told
};

struct UpdateContext {
  UpdaterStart start;
  QString tmpPath;      // gsTmpPath
  QString tmpRefused;   // why the work root was refused (tmpPath is then empty)
  QString ownFolder;    // the updater's own folder
  int waitForProgramMs = 30000;
  int startWatchMs = 1500;  // how long a restarted program is watched
  // Called with the download's (former) path once it passed every check,
  // just before it is unpacked or started (tests swap files there).
  std::function<void(const QString& file)> beforeUse;
};

// The largest download the updater takes: the largest package and its
// signature block.
inline constexpr qint64 kMaxUpdateDownloadBytes = static_cast<qint64>(giz::kMaxPackageBytes) + 4096;

// Messages of the procedure.
QString DownloadErrorMessage();
// The box for a download the download object reported as failed: a full
// disk and a download over the size limit say what to do; any other
// failure gives its number and text. Sets title and icon.
QString DownloadCrashMessage(int errNum, const QString& errDescr, QString* title, QString* icon);
// The box for an install that ran out of space (every file it had changed
// is back as it was).
QString InstallNoSpaceMessage();

// The key the updater trusts, for its trace: its fingerprint and whether
// it is the development key.
QString TrustedKeyText();

// The signed facts the download open at fd must carry for this start: its
// product code, its kind ("updater" or "installer"), and a version newer
// than installedVersion. A file that passes is cut back to its package
// through fd (open for writing).
bool AcceptSignedDownload(int fd, const UpdaterStart& start, const QString& installedVersion, QString* why);
// The version of the product installed in folder (its program's stamp,
// three numbers), or an empty string when there is none.
QString InstalledVersion(const QString& folder, const QString& productCode3);

UpdateOutcome DownloadUpdate(const UpdateContext& ctx, IVicDownload& download, IUpdaterView& view,
                             IStarter& starter);
