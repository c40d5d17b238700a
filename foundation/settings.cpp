#include "foundation/settings.h"

#include "foundation/globals.h"
#include "platform/files.h"

#include <QFileInfo>
#include <QStringList>

namespace {
const QString kRegistryHeaderKey = QStringLiteral("**settings for synteq");
}

QList<SettingsEntry> ParseSettingsLines(const QStringList& lines) {
  QList<SettingsEntry> entries;
  for (const QString& line : lines) {
    if (line.trimmed().isEmpty()) continue;
    SettingsEntry e;
    const qsizetype eq = line.indexOf('=');
    if (eq < 0) {
      e.key = line;  // kept as read, blanks included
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
      if (e.key == key) return e.value;
    return QString();
  }
  if (mode != QLatin1String("W")) return QString();

  bool matched = false;
  for (SettingsEntry& e : entries) {
    if (e.key == key) {
      e.value = value;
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
  if (!matched) out << key + "=" + value;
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
      QStringLiteral("coursePath=") + gsTmpPath + "/" + gsAppFolder + "/" + gsCourseId,
  };
  return WriteTextLines(gsRegistrySetFile, lines);
}
