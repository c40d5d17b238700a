#include "platform/web/pagefile.h"

#include "platform/own.h"
#include "platform/uniquefd.h"
#include "platform/web/panepolicy.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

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

  // The root (a real path) and every folder on the way are the learner's
  // own closed folders, and the page a regular file of the learner's with
  // one link (a second name could be a name for a data file anywhere on
  // the disk).
  UniqueFd dir(OpenOwnAt(AT_FDCWD, QFile::encodeName(base).constData(), OwnKind::Folder, O_RDONLY));
  if (dir.fd < 0) return Fail(StatusOfErrno());
  const QStringList parts = rest.split(u'/');
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    const QString& part = parts[i];
    if (part.isEmpty() || part == u"." || part == u"..") return Fail(PageFileStatus::Refused);
    const int next = OpenOwnAt(dir.fd, QFile::encodeName(part).constData(), OwnKind::Folder, O_RDONLY);
    if (next < 0) return Fail(StatusOfErrno());
    dir = UniqueFd(next);
  }
  UniqueFd file(OpenOwnAt(dir.fd, QFile::encodeName(parts.last()).constData(), OwnKind::File, O_RDONLY));
  if (file.fd < 0) return Fail(StatusOfErrno());
  struct stat st {};
  if (::fstat(file.fd, &st) != 0 || st.st_size > maxBytes) return Fail(PageFileStatus::Refused);

  PageFile out;
  out.bytes.resize(static_cast<qsizetype>(st.st_size));
  qsizetype got = 0;
  while (got < out.bytes.size()) {
    const ssize_t n = ::read(file.fd, out.bytes.data() + got, static_cast<size_t>(out.bytes.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Fail(PageFileStatus::Refused);
    if (n == 0) break;  // shrank meanwhile: what is there
    got += n;
  }
  out.bytes.truncate(got);
  out.status = PageFileStatus::Read;
  return out;
}
