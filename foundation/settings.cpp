#include "foundation/settings.h"

#include "foundation/globals.h"
#include "platform/big5.h"
#include "platform/files.h"
#include "platform/trace.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <ctime>
#include <memory>
#include <mutex>
#include <sys/stat.h>

namespace {
const QString kRegistryHeaderKey = QStringLiteral("**settings for synteq");

bool Big5Holds(const QString& text) {
  // ASCII always holds; only other text needs a round trip.
  const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
  return ascii || FromBig5(ToBig5(text)) == text;
}

void AppendPercent(QString& out, const QByteArray& bytes) {
  static const char* hex = "0123456789ABCDEF";
  for (char b : bytes) {
    const auto u = static_cast<unsigned char>(b);
    out += QLatin1Char('%');
    out += QLatin1Char(hex[u >> 4]);
    out += QLatin1Char(hex[u & 0xF]);
  }
}

int HexValue(QChar c) {
  const ushort u = c.unicode();
  if (u >= '0' && u <= '9') return u - '0';
  if (u >= 'A' && u <= 'F') return u - 'A' + 10;
  if (u >= 'a' && u <= 'f') return u - 'a' + 10;
  return -1;
}
}  // namespace

QString EncodeSettingValue(const QString& value) {
  // Fast path: most values need nothing, and stay byte for byte as before.
  bool plain = Big5Holds(value);
  for (qsizetype i = 0; plain && i < value.size(); ++i) {
    const QChar c = value.at(i);
    plain = c != QLatin1Char('%') && c != QLatin1Char('=') && c != QLatin1Char('\r') && c != QLatin1Char('\n');
  }
  if (plain) return value;
  QString out;
  out.reserve(value.size() + 16);
  for (qsizetype i = 0; i < value.size(); ++i) {
    // One character, a surrogate pair kept whole.
    const qsizetype n = (value.at(i).isHighSurrogate() && i + 1 < value.size()) ? 2 : 1;
    const QString c = value.mid(i, n);
    i += n - 1;
    const bool special = c == QLatin1String("%") || c == QLatin1String("=") || c == QLatin1String("\r") ||
                         c == QLatin1String("\n");
    if (special || !Big5Holds(c))
      AppendPercent(out, c.toUtf8());
    else
      out += c;
  }
  return out;
}

QString DecodeSettingValue(const QString& text) {
  if (!text.contains(QLatin1Char('%'))) return text;
  QString out;
  out.reserve(text.size());
  qsizetype i = 0;
  while (i < text.size()) {
    if (text.at(i) != QLatin1Char('%')) {
      out += text.at(i++);
      continue;
    }
    // A run of "%XX" is UTF-8; a run that is not stays as it was written
    // (a "%" stored before values were encoded).
    QByteArray bytes;
    qsizetype j = i;
    while (j + 2 < text.size() && text.at(j) == QLatin1Char('%')) {
      const int hi = HexValue(text.at(j + 1));
      const int lo = HexValue(text.at(j + 2));
      if (hi < 0 || lo < 0) break;
      bytes += static_cast<char>(hi * 16 + lo);
      j += 3;
    }
    if (bytes.isEmpty()) {
      out += text.at(i++);
      continue;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8.decode(bytes);
    out += utf8.hasError() ? text.mid(i, j - i) : decoded;
    i = j;
  }
  return out;
}

QList<SettingsEntry> ParseSettingsLines(const QStringList& lines) {
  QList<SettingsEntry> entries;
  for (const QString& line : lines) {
    if (line.trimmed().isEmpty()) continue;
    SettingsEntry e;
    const qsizetype eq = line.indexOf('=');
    if (eq < 0) {
      // Trimmed like every key: a line "pno " would otherwise be rewritten
      // as "pno =", which reads as key "pno" and hides a later "pno=...".
      e.key = line.trimmed();
    } else {
      e.key = line.left(eq).trimmed();
      const qsizetype eq2 = line.indexOf('=', eq + 1);
      e.value = (eq2 < 0 ? line.mid(eq + 1) : line.mid(eq + 1, eq2 - eq - 1)).trimmed();
    }
    entries << e;
  }
  return entries;
}

QList<SettingsEntry> ParseSettingsBytes(const QByteArray& bytes) { return ParseSettingsLines(SplitLines(FromBig5(bytes))); }

namespace {
bool LacksRegistryHeader(const QList<SettingsEntry>& entries) {
  return entries.isEmpty() || !entries.first().key.contains(QLatin1String("settings for synteq"));
}
}  // namespace

QByteArray SettingsBytesWith(const QList<SettingsEntry>& entries, const QString& key, const QString& value,
                             bool registry) {
  const QString stored = EncodeSettingValue(value);
  QStringList out;
  out.reserve(entries.size() + 2);
  if (registry && LacksRegistryHeader(entries)) out << kRegistryHeaderKey + "=";
  // The slot after the last entry has an empty key: writing the empty key
  // "matches" it and the entry is then dropped like every empty key.
  bool matched = key.isEmpty();
  for (const SettingsEntry& e : entries) {
    if (e.key.isEmpty()) continue;
    const bool change = !matched && e.key == key;
    matched = matched || change;
    out << e.key + "=" + (change ? stored : e.value);
  }
  if (!matched) out << key + "=" + stored;
  return ToBig5(JoinLinesCrLf(out));
}

namespace {

// What identifies one state of a file on disk.
struct FileState {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{}, ctime{};
  mode_t mode = 0;
  bool operator==(const FileState& o) const {
    return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
           mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec &&
           mode == o.mode;
  }
};

// The state of the regular file at path; false for anything else (a link is
// not followed).
bool StatFile(const QString& path, FileState* st) {
  struct stat s {};
  if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &s) != 0 || !S_ISREG(s.st_mode)) return false;
  *st = {s.st_dev, s.st_ino, s.st_size, s.st_mtim, s.st_ctim, s.st_mode};
  return true;
}

// Something other than a readable settings file stands at path: a folder,
// a device, a file too large to be one or one that cannot be read. It is
// kept aside before the name is written, never overwritten. A link is not
// (the write replaces the link itself, and what it points to is not ours).
bool DamagedEntry(const QString& path) {
  struct stat s {};
  if (::lstat(QFile::encodeName(path).constData(), &s) != 0 || S_ISLNK(s.st_mode)) return false;
  QByteArray probe;
  return !S_ISREG(s.st_mode) || !ReadAllBytes(path, &probe, kSettingsFileLimit);
}

qint64 NowNs() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

quint64 Fingerprint(const QByteArray& bytes) { return qHashBits(bytes.constData(), bytes.size(), 0x5e771e5) ^ bytes.size(); }

// A settings file as parsed, kept while the file on disk is unchanged.
struct ParsedFile {
  FileState state;
  qint64 checkedNs = 0;  // when the bytes were last known to be these
  quint64 fingerprint = 0;
  QList<SettingsEntry> entries;
  QHash<QString, qsizetype> first;  // the first entry of each key
  // Whether the file holds exactly what a rewrite without a change would
  // write (-1: not yet known).
  int canonical = -1;
};

// A change made to a file within this time of reading it may carry the
// same time stamp as what was read (file times move in coarse steps), so
// such a file is checked by its bytes until it is older.
constexpr qint64 kRacyNs = 100'000'000;

std::shared_ptr<ParsedFile> Parse(const QByteArray& bytes, const FileState& st, qint64 readNs) {
  auto p = std::make_shared<ParsedFile>();
  p->state = st;
  p->checkedNs = readNs;
  p->fingerprint = Fingerprint(bytes);
  p->entries = ParseSettingsBytes(bytes);
  p->first.reserve(p->entries.size());
  for (qsizetype i = p->entries.size() - 1; i >= 0; --i) p->first.insert(p->entries.at(i).key, i);
  return p;
}

// Parsed settings files by path. Few files are ever used; the cache is
// kept small anyway.
struct SettingsCache {
  std::mutex lock;
  QHash<QString, std::shared_ptr<ParsedFile>> files;
};
SettingsCache& Cache() {
  static SettingsCache c;
  return c;
}
constexpr qsizetype kMaxCachedFiles = 16;

void Remember(SettingsCache& c, const QString& path, std::shared_ptr<ParsedFile> p) {
  if (!c.files.contains(path) && c.files.size() >= kMaxCachedFiles) c.files.clear();
  c.files.insert(path, std::move(p));
}

// The parsed file as it is on disk now: from the cache while the file is
// unchanged, else read and parsed once more. Null when there is no file
// or it cannot be read (then it reads as empty).
std::shared_ptr<ParsedFile> Load(SettingsCache& c, const QString& path) {
  FileState before;
  if (!StatFile(path, &before)) {
    c.files.remove(path);
    return nullptr;
  }
  std::shared_ptr<ParsedFile> cached = c.files.value(path);
  if (cached && cached->state == before && before.mtime.tv_sec * 1000000000LL + before.mtime.tv_nsec <
                                                  cached->checkedNs - kRacyNs)
    return cached;
  const qint64 readNs = NowNs();
  QByteArray bytes;
  if (!ReadAllBytes(path, &bytes, kSettingsFileLimit)) {
    c.files.remove(path);
    return nullptr;
  }
  FileState after;
  const bool steady = StatFile(path, &after) && after == before;
  if (cached && steady && cached->state == before && cached->fingerprint == Fingerprint(bytes)) {
    cached->checkedNs = readNs;
    return cached;
  }
  std::shared_ptr<ParsedFile> p = Parse(bytes, before, readNs);
  // A file that changed while it was read is used once, never kept.
  if (steady) Remember(c, path, p);
  else c.files.remove(path);
  return p;
}

}  // namespace

QString SetFileValue(const QString& path, const QString& mode, const QString& key, const QString& value,
                     bool* ok) {
  if (ok) *ok = true;
  SettingsCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  // The file is read once and kept parsed while it stays unchanged on
  // disk (same size, times and inode).
  const std::shared_ptr<ParsedFile> parsed = Load(cache, path);
  static const QList<SettingsEntry> kNone;
  const QList<SettingsEntry>& current = parsed ? parsed->entries : kNone;

  if (mode == QLatin1String("R")) {
    if (!parsed) return QString();
    const auto it = parsed->first.constFind(key);
    return it == parsed->first.cend() ? QString() : DecodeSettingValue(current.at(*it).value);
  }
  if (mode != QLatin1String("W")) return QString();

  const QString stored = EncodeSettingValue(value);
  // Judged by the file's name alone: a folder named like it on the way
  // (a work root under "my.registry.settings") makes no other file the
  // engine's.
  const QString name = QFileInfo(path).fileName();
  const bool registry = name == u"registry.set";
  const bool needsHeader = registry && LacksRegistryHeader(current);
  qsizetype matchedAt = -1;
  if (parsed) {
    const auto it = parsed->first.constFind(key);
    if (it != parsed->first.cend()) matchedAt = *it;
  }
  const bool matched = matchedAt >= 0 || key.isEmpty();

  // Files holding the learner's password are for the learner's eyes only.
  const QString lower = name.toLower();
  const bool ownerOnly = lower == u"setup.set" || lower == u"lxccert.set";

  // Nothing to write when the value is already there and the file holds
  // exactly what a rewrite would write (owner-only files also keep their
  // owner-only mode).
  const bool sameValue = parsed && matched && (matchedAt < 0 || current.at(matchedAt).value == stored);
  if (sameValue && (!ownerOnly || (parsed->state.mode & 0777) == 0600)) {
    if (parsed->canonical < 0) {
      const QByteArray unchanged = SettingsBytesWith(current, key, value, registry);
      parsed->canonical = unchanged.size() == parsed->state.size && Fingerprint(unchanged) == parsed->fingerprint;
    }
    if (parsed->canonical == 1) return QString();
  }

  const QByteArray bytes = SettingsBytesWith(current, key, value, registry);
  // Read as empty, but not empty: what stands there is kept, not replaced.
  if (!parsed && DamagedEntry(path)) {
    QString keptAs;
    if (MoveAside(path, QStringLiteral("damaged"), &keptAs)) Trace("settings file damaged, kept as " + keptAs);
  }
  // The engine's file is made anew at every start and every check: losing
  // its newest text costs nothing, so the learner does not wait for the
  // disk. Every other settings file keeps what the learner set.
  const bool written =
      WriteAllBytesAtomic(path, bytes, ownerOnly, registry ? DiskSync::Unsynced : DiskSync::Synced);
  if (ok) *ok = written;
  // What was just written is what the next call would read.
  FileState st;
  if (written && StatFile(path, &st) && st.size == bytes.size()) {
    const QString trimmed = stored.trimmed();
    if (parsed && parsed->canonical == 1 && !needsHeader && matchedAt >= 0) {
      // The file held exactly its entries' lines, and one line changed:
      // parsing it again would give the same entries with that value (as
      // reading trims it), so the parse is spared.
      parsed->entries[matchedAt].value = trimmed;
      parsed->state = st;
      parsed->checkedNs = NowNs();
      parsed->fingerprint = Fingerprint(bytes);
      // A value with blanks at its ends reads back trimmed, so a rewrite
      // would change its line.
      parsed->canonical = stored == trimmed ? 1 : 0;
    } else {
      Remember(cache, path, Parse(bytes, st, NowNs()));
    }
  } else {
    cache.files.remove(path);
  }
  return QString();
}

bool ResetRegistrySet(const QString& action, const QList<QPair<QString, QString>>& values) {
  if (action != QLatin1String("RESET")) return false;
  QList<QPair<QString, QString>> entries = {
      {QStringLiteral("col_suggestion"), QStringLiteral("0")},
      {QStringLiteral("collocationListHtm"), QString()},
      {QStringLiteral("errcode"), QStringLiteral("0")},
      {QStringLiteral("findMistake"), QStringLiteral("0")},
      {QStringLiteral("qcode"), QStringLiteral("0")},
      {QStringLiteral("sentence"), QStringLiteral("0")},
      {QStringLiteral("htm4chk"), QString()},
      {QStringLiteral("synChk"), QString()},
      {QStringLiteral("coursePath"), gsTmpPath + "/" + gsAppFolder + "/" + gsCourseId},
  };
  for (const auto& [key, value] : values) {
    const auto it = std::find_if(entries.begin(), entries.end(), [&key](const auto& e) { return e.first == key; });
    if (it != entries.end())
      it->second = value;
    else
      entries.append({key, value});
  }
  QStringList lines = {kRegistryHeaderKey + "="};
  for (const auto& [key, value] : entries) lines << key + "=" + EncodeSettingValue(value);
  // Made anew at every start and every check: nothing waits for the disk.
  return WriteTextLines(gsRegistrySetFile, lines, false, DiskSync::Unsynced);
}
