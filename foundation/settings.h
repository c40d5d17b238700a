#pragma once
#include <QString>

// key=value settings files (setup.set, registry.set and any other .set).
//
// mode "R": the value of key (empty when missing or no file).
// mode "W": sets key to value, rewriting the whole file through a
//           temporary file and a rename; returns empty.
// any other mode: reads the file and does nothing.
// ok (optional) is false when a write could not be done.
QString SetFileValue(const QString& path, const QString& mode, const QString& key, const QString& value,
                     bool* ok = nullptr);

// "RESET" writes registry.set afresh with its header and defaults.
bool ResetRegistrySet(const QString& action);

// One parsed line of a settings file.
struct SettingsEntry {
  QString key;
  QString value;
};
// Parses the text lines of a settings file (blank lines dropped).
QList<SettingsEntry> ParseSettingsLines(const QStringList& lines);
