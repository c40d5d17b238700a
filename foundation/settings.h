#pragma once
#include <QString>

// key=value settings files (setup.set, registry.set and any other .set).
//
// Values are stored so that they come back as written: "%", "=", CR, LF
// and every character Big5 cannot hold are written as "%XX" (the UTF-8
// bytes); every other character is written as it is, so a value without
// those stays byte for byte what it always was. Reading decodes a run of
// "%XX" only when it is UTF-8; any other "%" is read as it stands. Values
// are trimmed when read, as they always were.
//
// mode "R": the value of key (empty when missing or no file).
// mode "W": sets key to value, rewriting the whole file through a
//           temporary file and a rename; returns empty.
// any other mode: reads the file and does nothing.
// ok (optional) is false when a write could not be done.
QString SetFileValue(const QString& path, const QString& mode, const QString& key, const QString& value,
                     bool* ok = nullptr);

// The stored form of a value and back (see above).
QString EncodeSettingValue(const QString& value);
QString DecodeSettingValue(const QString& text);

// "RESET" writes registry.set afresh with its header and defaults.
bool ResetRegistrySet(const QString& action);

// One parsed line of a settings file.
struct SettingsEntry {
  QString key;
  QString value;
};
// Parses the text lines of a settings file (blank lines dropped).
QList<SettingsEntry> ParseSettingsLines(const QStringList& lines);
