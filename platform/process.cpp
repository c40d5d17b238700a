/*
 * Starts child processes through posix_spawn with standard input from /dev/null and tracks them by
 * process id. PollExitCode reaps without blocking and remembers each code, because a reaped child
 * cannot be waited for again. WaitForExit repeats that poll while pumping events. KillApp scans
 * /proc for the current user's processes by image name and sends each match SIGKILL.
 */
#include "platform/process.h"

#include "platform/pump.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
// Exit codes of children already reaped, so a second poll still answers.
std::map<long long, int>& Reaped() {
  static std::map<long long, int> m;
  return m;
}
}  // namespace

long long StartHidden(const QString& program, const QStringList& args) {
  QByteArray prog = QFile::encodeName(program);
  // store owns the bytes that argv points into, so it must outlive the posix_spawn call.
  std::vector<QByteArray> store;
  store.push_back(prog);
  for (const QString& a : args) store.push_back(a.toLocal8Bit());
  std::vector<char*> argv;
  for (auto& s : store) argv.push_back(s.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Only standard input is replaced; standard output and standard error are inherited.
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, prog.constData(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) return -1;
  return pid;
}

int PollExitCode(long long pid) {
  auto it = Reaped().find(pid);
  if (it != Reaped().end()) return it->second;
  int status = 0;
  pid_t r = ::waitpid(static_cast<pid_t>(pid), &status, WNOHANG);
  if (r == 0) return kStillActive;
  if (r < 0) return -1;  // not our child, or already gone
  // A child ended by a signal maps above 128: SIGKILL (9) gives 137.
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  Reaped()[pid] = code;
  return code;
}

bool WaitForExit(long long pid, int timeoutMs, int* exitCode) {
  int code = kStillActive;
  bool done = WaitUntil([&] {
    code = PollExitCode(pid);
    return code != kStillActive;
  }, timeoutMs);
  if (exitCode) *exitCode = code;
  return done;
}

int KillApp(const QString& imageSuffix) {
  if (imageSuffix.isEmpty()) return 0;
  const uid_t me = getuid();
  const pid_t self = getpid();
  int count = 0;
  const QStringList entries = QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot);
  for (const QString& e : entries) {
    bool ok = false;
    long long pid = e.toLongLong(&ok);
    if (!ok || pid == self) continue;
    struct stat st {};
    // The owner of /proc/<pid> is taken as the process's user, so other users' processes are
    // skipped.
    if (::stat(QFile::encodeName("/proc/" + e).constData(), &st) != 0 || st.st_uid != me) continue;
    QString image = QFileInfo(QFile::symLinkTarget("/proc/" + e + "/exe")).fileName();
    // When the exe link cannot be read, the short name in comm is matched instead.
    if (image.isEmpty()) {
      QFile comm("/proc/" + e + "/comm");
      if (comm.open(QIODevice::ReadOnly)) image = QString::fromLocal8Bit(comm.readAll()).trimmed();
    }
    // Only processes the signal actually reached are counted.
    if (image.endsWith(imageSuffix, Qt::CaseInsensitive) && ::kill(static_cast<pid_t>(pid), SIGKILL) == 0)
      ++count;
  }
  return count;
}

bool KillProcess(long long pid) {
  // kill treats 0 and negative ids as process groups or every process, so they are refused.
  if (pid <= 0) return false;
  return ::kill(static_cast<pid_t>(pid), SIGKILL) == 0;
}
