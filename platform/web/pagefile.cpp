#include "platform/web/pagefile.h"

#include "platform/web/panepolicy.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Closes the descriptor it holds.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

PageFile Fail(PageFileStatus status) { return PageFile{status, {}}; }

// Only a name that is not there is missing; a link or anything else in
// the way is refused.
PageFileStatus StatusOfErrno() { return errno == ENOENT ? PageFileStatus::Missing : PageFileStatus::Refused; }

// The part of path below root, or a null string when path is not below it.
QString Below(const QString& path, QString root) {
  if (root.isEmpty()) return QString();
  if (!root.endsWith(u'/')) root += u'/';
  return path.startsWith(root) && path.size() > root.size() ? path.mid(root.size()) : QString();
}

}  // namespace

PageFile ReadPageFile(const QString& path, const QStringList& roots, qint64 maxBytes) {
  if (!path.startsWith(u'/') || path.contains(QChar(0))) return Fail(PageFileStatus::Refused);
  const QString clean = QDir::cleanPath(path);
  if (!IsPageResource(clean)) return Fail(PageFileStatus::Refused);

  // The walk starts at the root's real folder; what lies below is opened
  // one name at a time.
  QString base, rest;
  for (const QString& root : roots) {
    const QString real = QFileInfo(root).canonicalFilePath();
    for (const QString& spelling : {QDir::cleanPath(root), real}) {
      const QString below = Below(clean, spelling);
      if (!below.isNull() && !real.isEmpty()) {
        base = real;
        rest = below;
        break;
      }
    }
    if (!base.isEmpty()) break;
  }
  if (base.isEmpty()) return Fail(PageFileStatus::Refused);

  Fd dir(::open(QFile::encodeName(base).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return Fail(StatusOfErrno());
  const QStringList parts = rest.split(u'/');
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    const QString& part = parts[i];
    if (part.isEmpty() || part == u"." || part == u"..") return Fail(PageFileStatus::Refused);
    const int next = ::openat(dir.get(), QFile::encodeName(part).constData(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return Fail(StatusOfErrno());
    dir.reset(next);
  }
  // Non-blocking, so a pipe put in a page's place cannot hold the open.
  Fd file(::openat(dir.get(), QFile::encodeName(parts.last()).constData(),
                   O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return Fail(StatusOfErrno());
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return Fail(PageFileStatus::Refused);
  // A second link could be a name for a data file anywhere on the disk.
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != ::geteuid()) return Fail(PageFileStatus::Refused);
  if (st.st_size > maxBytes) return Fail(PageFileStatus::Refused);

  PageFile out;
  out.bytes.resize(static_cast<qsizetype>(st.st_size));
  qsizetype got = 0;
  while (got < out.bytes.size()) {
    const ssize_t n = ::read(file.get(), out.bytes.data() + got, static_cast<size_t>(out.bytes.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(PageFileStatus::Refused);
    if (n == 0) break;  // shrank meanwhile: what is there
    got += n;
  }
  out.bytes.truncate(got);
  out.status = PageFileStatus::Read;
  return out;
}
