#include "foundation/setupfile.h"

#include "foundation/settings.h"
#include "platform/big5.h"
#include "platform/files.h"
#include "platform/trace.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {
bool IsEntryKey(const QString& key) {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_.-]{1,64}$"));
  return re.match(key).hasMatch();
}

// A line as the reader takes it: a key, then "=" and a value of plain
// text (a key alone reads as empty).
bool IsWholeLine(const QString& line) {
  if (!IsEntryKey(line.left(line.indexOf('=')).trimmed())) return false;
  for (const QChar c : line)
    if (c.unicode() < 0x20 || c == QChar::ReplacementCharacter || c.category() == QChar::Other_Control) return false;
  return true;
}
}  // namespace

SetupFileRepair RepairSetupFile(const QString& path) {
  SetupFileRepair r;
  const QFileInfo fi(path);
  if (!fi.exists() && !fi.isSymLink()) return r;
  QByteArray bytes;
  // Only a regular file within the settings bound reads.
  const bool readable = ReadAllBytes(path, &bytes, kSettingsFileLimit);
  QStringList kept;
  QSet<QString> keys;
  bool damaged = !readable || bytes.isEmpty();
  // The text is read as the settings reader reads it: Big5, lines on LF.
  QStringList lines = SplitLines(FromBig5(bytes));
  // Every line is written with its line end: a last line without one was
  // cut short (a password cut to its first letters reads like a whole
  // one), so it is not kept. Only its LF lost after the CR, it is whole.
  if (!lines.isEmpty() && !lines.last().trimmed().isEmpty() && !bytes.endsWith('\n') && !bytes.endsWith('\r')) {
    damaged = true;
    lines.removeLast();
  }
  for (const QString& line : std::as_const(lines)) {
    if (line.trimmed().isEmpty()) continue;
    if (!IsWholeLine(line)) {
      damaged = true;
      continue;
    }
    const QString key = line.left(line.indexOf('=')).trimmed();  // the whole line when it has no "="
    if (keys.contains(key)) continue;  // the first entry of a key is the one read
    keys.insert(key);
    kept << line;
  }
  for (const char c : std::as_const(bytes))
    if (static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n') damaged = true;
  if (!damaged) return r;

  if (!MoveAside(path, QStringLiteral("damaged"), &r.keptAs)) {
    Trace("settings file damaged and not set aside: " + path);
    return r;
  }
  r.damaged = true;
  if (!kept.isEmpty()) WriteTextLines(path, kept, true);
  auto keptValue = [&](const char* key) {
    return std::any_of(kept.cbegin(), kept.cend(), [key](const QString& l) {
      const qsizetype eq = l.indexOf('=');
      return eq > 0 && l.left(eq).trimmed() == QLatin1String(key) && !l.mid(eq + 1).trimmed().isEmpty();
    });
  };
  // An account without its password is refused by the server: it is lost
  // as well, and asked for again.
  r.accountLost = !keptValue("pno") || !keptValue("password");
  Trace(QStringLiteral("settings file damaged, kept as %1, %2 entries kept").arg(r.keptAs).arg(kept.size()));
  return r;
}
