#include "platform/fileversion.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The stamp ends with a NUL within this many bytes after the marker.
constexpr qsizetype kMaxStamp = 64;

// The version after a marker at pos, when it is a well-formed stamp.
QString StampAt(const QByteArray& bytes, qsizetype pos) {
  static const QRegularExpression re(QStringLiteral("^(\\d+)\\.(\\d+)\\.(\\d+)\\.(\\d+)$"));
  const qsizetype start = pos + Marker().size();
  const qsizetype end = bytes.indexOf('\0', start);
  if (end > start && end - start < kMaxStamp) {
    const QString v = QString::fromLatin1(bytes.mid(start, end - start));
    if (re.match(v).hasMatch()) return v;
  }
  return QString();
}

// The first well-formed stamp in bytes (a stamp cut off by the end of
// bytes counts as none).
QString FirstStamp(const QByteArray& bytes) {
  const QByteArray marker = Marker();
  for (qsizetype pos = 0; (pos = bytes.indexOf(marker, pos)) >= 0; pos += marker.size()) {
    const QString v = StampAt(bytes, pos);
    if (!v.isEmpty()) return v;
  }
  return QString();
}

bool ReadAt(QFile& f, quint64 offset, quint64 size, QByteArray* out) {
  if (size > quint64(1) << 24 || !f.seek(static_cast<qint64>(offset))) return false;
  *out = f.read(static_cast<qint64>(size));
  return static_cast<quint64>(out->size()) == size;
}

template <class T>
T Get(const QByteArray& b, qsizetype pos) {
  T v{};
  std::memcpy(&v, b.constData() + pos, sizeof v);
  return v;
}

// The contents of the stamp's own section (".lxver") of a 64-bit
// little-endian ELF file: its header, the section table and the section
// names are all that is read. Empty when the file is anything else.
QByteArray StampSection(QFile& f) {
  QByteArray eh;
  if (!ReadAt(f, 0, 64, &eh) || !eh.startsWith("\x7f" "ELF") || eh.at(4) != 2 || eh.at(5) != 1) return {};
  const auto shoff = Get<quint64>(eh, 0x28);
  const auto shentsize = Get<quint16>(eh, 0x3A);
  const auto shnum = Get<quint16>(eh, 0x3C);
  const auto shstrndx = Get<quint16>(eh, 0x3E);
  if (shentsize < 64 || shnum == 0 || shstrndx >= shnum) return {};
  QByteArray table;
  if (!ReadAt(f, shoff, quint64(shentsize) * shnum, &table)) return {};
  const auto section = [&](int i, quint64* offset, quint64* size) {
    const qsizetype at = qsizetype(i) * shentsize;
    *offset = Get<quint64>(table, at + 0x18);
    *size = Get<quint64>(table, at + 0x20);
    return Get<quint32>(table, at);  // name offset
  };
  quint64 namesOff = 0, namesSize = 0;
  section(shstrndx, &namesOff, &namesSize);
  QByteArray names;
  if (!ReadAt(f, namesOff, namesSize, &names)) return {};
  for (int i = 0; i < shnum; ++i) {
    quint64 off = 0, size = 0;
    const quint32 name = section(i, &off, &size);
    if (name >= static_cast<quint32>(names.size())) continue;
    if (names.size() - qsizetype(name) < 7 || std::memcmp(names.constData() + name, ".lxver", 7) != 0) continue;
    QByteArray data;
    if (size <= 4096 && ReadAt(f, off, size, &data)) return data;
    return {};
  }
  return {};
}

// A file larger than this holds no stamp of ours.
constexpr qint64 kMaxScan = qint64(512) << 20;

// Any other file is searched from the start in blocks, up to size bytes,
// so memory stays small whatever the file's size; the result is the first
// stamp, as a search of the whole file at once would give.
QString ScanForStamp(QFile& f, qint64 size) {
  const qsizetype keep = Marker().size() + kMaxStamp;
  constexpr qint64 kBlock = 1 << 20;
  if (!f.seek(0)) return QString();
  QByteArray buf;
  const QByteArray marker = Marker();
  qsizetype from = 0;
  qint64 left = size;
  while (true) {
    const QByteArray block = left > 0 ? f.read(std::min(kBlock, left)) : QByteArray();
    left -= block.size();
    const bool last = block.isEmpty();
    buf.append(block);
    // A marker starting before limit has all the bytes its stamp may use.
    const qsizetype limit = last ? buf.size() : std::max<qsizetype>(buf.size() - keep, 0);
    qsizetype pos = from;
    while ((pos = buf.indexOf(marker, pos)) >= 0 && pos < limit) {
      const QString v = StampAt(buf, pos);
      if (!v.isEmpty()) return v;
      pos += marker.size();
    }
    if (last) return QString();
    from = std::max<qsizetype>(pos < 0 ? limit : pos, limit) - limit;
    buf.remove(0, limit);
  }
}
}  // namespace

QString ReadFileVersionStamp(const QString& path) {
  // Only a regular file is searched, and no further than its size at the
  // open: a link to a device or a file that keeps growing never holds the
  // start up.
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0) return QString();
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return QString();
  }
  QFile f;
  if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    return QString();
  }
  // Our executables carry the stamp in a section of their own: a few small
  // reads instead of the whole file.
  const QString v = FirstStamp(StampSection(f));
  if (!v.isEmpty()) return v;
  return ScanForStamp(f, std::min<qint64>(st.st_size, kMaxScan));
}

QString OwnVersionStamp() { return ReadFileVersionStamp("/proc/self/exe"); }
