#pragma once
// Entries another local user makes: as root, in a child process that gives
// up root for good and takes the uid of "nobody"; else here, as the same
// user, so that only what needs no second user means anything.
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace plantfix {

constexpr uid_t kOther = 65534;  // nobody

inline bool OtherUserAvailable() { return ::geteuid() == 0; }

struct Plant {
  enum Kind { Link, File, Folder, Fifo } kind;
  QString name;     // below the folder the plants go into
  QByteArray what;  // a link's target, or a file's bytes
  mode_t mode = 0;  // 0: 0666 for a file, 0777 for a folder, 0666 for a pipe
};

// Only plain system calls run in the child (this process has threads).
inline bool PlantAsOtherUser(const QString& folder, const QList<Plant>& plants) {
  struct Raw {
    Plant::Kind kind;
    QByteArray path, what;
    mode_t mode;
  };
  std::vector<Raw> raws;
  for (const Plant& p : plants) {
    const mode_t mode = p.mode ? p.mode : p.kind == Plant::Folder ? 0777 : 0666;
    raws.push_back({p.kind, QFile::encodeName(folder + "/" + p.name), p.what, mode});
  }
  const auto make = [&raws] {
    for (const Raw& r : raws) {
      if (r.kind == Plant::Link && ::symlink(r.what.constData(), r.path.constData()) != 0) return false;
      const char* path = r.path.constData();
      if (r.kind == Plant::Folder && (::mkdir(path, r.mode) != 0 || ::chmod(path, r.mode) != 0)) return false;
      if (r.kind == Plant::Fifo && (::mkfifo(path, r.mode) != 0 || ::chmod(path, r.mode) != 0)) return false;
      if (r.kind == Plant::File) {
        const int fd = ::open(r.path.constData(), O_WRONLY | O_CREAT | O_EXCL, r.mode);
        if (fd < 0 || ::write(fd, r.what.constData(), r.what.size()) != r.what.size() || ::fchmod(fd, r.mode) != 0)
          return false;
        ::close(fd);
      }
    }
    return true;
  };
  if (!OtherUserAvailable()) return make();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setresgid(kOther, kOther, kOther) != 0 || ::setresuid(kOther, kOther, kOther) != 0) ::_exit(2);
    ::_exit(make() ? 0 : 1);
  }
  int status = 0;
  return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Gives an entry the learner made to the other user, as if he had left it
// there (root only).
inline bool GiveToOtherUser(const QString& path) {
  return OtherUserAvailable() && ::lchown(QFile::encodeName(path).constData(), kOther, kOther) == 0;
}

}  // namespace plantfix
