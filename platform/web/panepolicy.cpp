#include "platform/web/panepolicy.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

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
  // Judged by the name asked for and by the file it really is, so a link
  // named like a picture never reads a database.
  if (!IsPageResource(url.toLocalFile())) return false;
  const QString path = ResolvedPath(url.toLocalFile());
  if (!IsPageResource(path)) return false;
  for (const QString& root : roots) {
    if (root.isEmpty()) continue;
    if (path == root || path.startsWith(root.endsWith(u'/') ? root : root + u'/')) return true;
  }
  return false;
}

}  // namespace

QByteArray PageResourceType(const QString& path) {
  // Chosen as a list of what pages are made of rather than a list of what
  // they must not read: a new kind of data file is then refused too.
  static const QHash<QString, QByteArray> kTypes = {
      // pages, styles, scripts
      {"htm", "text/html"}, {"html", "text/html"}, {"css", "text/css"}, {"js", "text/javascript"},
      // pictures
      {"png", "image/png"}, {"gif", "image/gif"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"},
      {"bmp", "image/bmp"}, {"svg", "image/svg+xml"}, {"webp", "image/webp"}, {"ico", "image/x-icon"},
      // sound
      {"mp3", "audio/mpeg"}, {"wav", "audio/wav"}, {"ogg", "audio/ogg"}, {"oga", "audio/ogg"},
      {"m4a", "audio/mp4"}, {"mid", "audio/midi"}, {"midi", "audio/midi"},
      // fonts
      {"woff", "font/woff"}, {"woff2", "font/woff2"}, {"ttf", "font/ttf"}, {"otf", "font/otf"},
      {"eot", "application/vnd.ms-fontobject"}};
  const QString name = QFileInfo(path).fileName();
  const qsizetype dot = name.lastIndexOf(u'.');
  if (dot <= 0) return QByteArray();
  return kTypes.value(name.mid(dot + 1).toLower());
}

bool IsPageResource(const QString& path) { return !PageResourceType(path).isEmpty(); }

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
