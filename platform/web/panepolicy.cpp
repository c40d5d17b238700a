#include "platform/web/panepolicy.h"

#include <QDir>
#include <QFileInfo>

namespace {

bool IsWebScheme(const QString& s) { return s == u"http" || s == u"https"; }

// Data the page carries itself; it reaches nothing outside the page.
bool IsInlineScheme(const QString& s) { return s == u"data" || s == u"blob"; }

// The file as the system resolves it: links followed, so a link inside a
// root that points elsewhere is judged by where it points. A file that
// does not exist is judged by its cleaned absolute path.
QString ResolvedPath(const QString& path) {
  const QFileInfo fi(path);
  const QString canonical = fi.canonicalFilePath();
  if (!canonical.isEmpty()) return canonical;
  // Missing file: resolve the nearest existing folder above it.
  QString dir = QDir::cleanPath(fi.absolutePath());
  QString rest = fi.fileName();
  while (!dir.isEmpty() && dir != u"/" && !QFileInfo(dir).exists()) {
    rest = QFileInfo(dir).fileName() + u'/' + rest;
    dir = QFileInfo(dir).absolutePath();
  }
  QString base = QFileInfo(dir).canonicalFilePath();
  if (base.isEmpty()) base = dir;
  return QDir::cleanPath(base + u'/' + rest);
}

bool UnderRoots(const QUrl& url, const QStringList& roots) {
  if (!url.isLocalFile() || !url.host().isEmpty()) return false;
  const QString path = ResolvedPath(url.toLocalFile());
  for (const QString& root : roots) {
    if (root.isEmpty()) continue;
    if (path == root || path.startsWith(root.endsWith(u'/') ? root : root + u'/')) return true;
  }
  return false;
}

}  // namespace

PageKind KindOfPage(const QUrl& document) {
  const QString s = document.scheme().toLower();
  if (s == u"file") return PageKind::Local;
  if (IsWebScheme(s)) return PageKind::Remote;
  return PageKind::Blank;
}

QStringList LocalRootsFor(const QUrl& document, const QStringList& roots) {
  QStringList out;
  for (const QString& r : roots) {
    if (r.isEmpty()) continue;
    const QString c = QFileInfo(r).canonicalFilePath();
    out << (c.isEmpty() ? QDir::cleanPath(QFileInfo(r).absoluteFilePath()) : c);
  }
  if (!out.isEmpty() || !document.isLocalFile()) return out;
  const QString path = document.toLocalFile();
  const QString folder = path.endsWith(u'/') ? path : QFileInfo(path).absolutePath();
  const QString c = QFileInfo(folder).canonicalFilePath();
  out << (c.isEmpty() ? QDir::cleanPath(folder) : c);
  return out;
}

bool MayLoad(PageKind kind, const QUrl& resource, const QStringList& localRoots) {
  const QString s = resource.scheme().toLower();
  if (IsInlineScheme(s) || (s == u"about" && resource.path() == u"blank")) return true;
  switch (kind) {
    case PageKind::Local:
      return s == u"file" && UnderRoots(resource, localRoots);
    case PageKind::Remote:
      return IsWebScheme(s);
    case PageKind::Blank:
      return false;
  }
  return false;
}

bool MayNavigate(PageKind kind, const QUrl& target, const QStringList& localRoots) {
  const QString s = target.scheme().toLower();
  if (s == u"about" && target.path() == u"blank") return true;
  switch (kind) {
    case PageKind::Local:
      return s == u"file" && UnderRoots(target, localRoots);
    case PageKind::Remote:
      return IsWebScheme(s);
    case PageKind::Blank:
      return false;
  }
  return false;
}
