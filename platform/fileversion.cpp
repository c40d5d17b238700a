#include "platform/fileversion.h"

#include "platform/files.h"

#include <QByteArray>
#include <QRegularExpression>

namespace {
// Built at run time so the marker text itself never appears in this binary
// except in the stamp.
QByteArray Marker() {
  QByteArray m;
  m.append('\x7f');
  m.append("LX");
  m.append("VER:");
  return m;
}
}  // namespace

QString ReadFileVersionStamp(const QString& path) {
  QByteArray bytes;
  if (!ReadAllBytes(path, &bytes)) return QString();
  const QByteArray marker = Marker();
  static const QRegularExpression re(QStringLiteral("^(\\d+)\\.(\\d+)\\.(\\d+)\\.(\\d+)$"));
  qsizetype pos = 0;
  while ((pos = bytes.indexOf(marker, pos)) >= 0) {
    qsizetype start = pos + marker.size();
    qsizetype end = bytes.indexOf('\0', start);
    if (end > start && end - start < 64) {
      QString v = QString::fromLatin1(bytes.mid(start, end - start));
      if (re.match(v).hasMatch()) return v;
    }
    pos = start;
  }
  return QString();
}

QString OwnVersionStamp() { return ReadFileVersionStamp("/proc/self/exe"); }
