#include "foundation/settings.h"

#include "foundation/globals.h"
#include "platform/big5.h"
#include "platform/files.h"

#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

namespace {
const QString kRegistryHeaderKey = QStringLiteral("**settings for synteq");

bool Big5Holds(const QString& text) { return FromBig5(ToBig5(text)) == text; }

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

QString SetFileValue(const QString& path, const QString& mode, const QString& key, const QString& value,
                     bool* ok) {
  if (ok) *ok = true;
  QStringList lines;
  if (FileExists(path)) ReadTextLines(path, &lines);
  QList<SettingsEntry> entries = ParseSettingsLines(lines);

  if (mode == QLatin1String("R")) {
    for (const SettingsEntry& e : entries)
      if (e.key == key) return DecodeSettingValue(e.value);
    return QString();
  }
  if (mode != QLatin1String("W")) return QString();

  const QString stored = EncodeSettingValue(value);
  bool matched = false;
  for (SettingsEntry& e : entries) {
    if (e.key == key) {
      e.value = stored;
      matched = true;
      break;
    }
  }
  // The slot after the last entry has an empty key: writing the empty key
  // "matches" it and the entry is then dropped like every empty key.
  if (!matched && key.isEmpty()) matched = true;

  QStringList out;
  if (path.contains(QLatin1String("registry.set")) &&
      (entries.isEmpty() || !entries.first().key.contains(QLatin1String("settings for synteq"))))
    out << kRegistryHeaderKey + "=";
  for (const SettingsEntry& e : entries)
    if (!e.key.isEmpty()) out << e.key + "=" + e.value;
  if (!matched) out << key + "=" + stored;
  // Files holding the learner's password are for the learner's eyes only.
  const QString name = QFileInfo(path).fileName().toLower();
  const bool written = WriteTextLines(path, out, name == u"setup.set" || name == u"lxccert.set");
  if (ok) *ok = written;
  return QString();
}

bool ResetRegistrySet(const QString& action) {
  if (action != QLatin1String("RESET")) return false;
  const QStringList lines = {
      kRegistryHeaderKey + "=",
      QStringLiteral("col_suggestion=0"),
      QStringLiteral("collocationListHtm="),
      QStringLiteral("errcode=0"),
      QStringLiteral("findMistake=0"),
      QStringLiteral("qcode=0"),
      QStringLiteral("sentence=0"),
      QStringLiteral("htm4chk="),
      QStringLiteral("synChk="),
      QStringLiteral("coursePath=") + EncodeSettingValue(gsTmpPath + "/" + gsAppFolder + "/" + gsCourseId),
  };
  return WriteTextLines(gsRegistrySetFile, lines);
}
