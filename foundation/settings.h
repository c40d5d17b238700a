#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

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

// "RESET" writes registry.set afresh with its header and defaults. values
// (key, value) take the place of their keys' defaults (a key without one
// goes last), so the file is written once, however many keys change.
bool ResetRegistrySet(const QString& action, const QList<QPair<QString, QString>>& values = {});

// One parsed line of a settings file.
struct SettingsEntry {
  QString key;
  QString value;
};
// Parses the text lines of a settings file (blank lines dropped).
QList<SettingsEntry> ParseSettingsLines(const QStringList& lines);

// The file's side of SetFileValue, in memory: it reads and writes every
// settings file through these.
// The entries of a file's bytes (Big5 text, any line ends); mode "R"
// reads the first entry of a key, decoded.
QList<SettingsEntry> ParseSettingsBytes(const QByteArray& bytes);
// The bytes mode "W" writes: entries with the first entry of key set to
// value (a new key goes last, entries with an empty key are dropped) and,
// for registry.set, its header line first when it lacks it.
QByteArray SettingsBytesWith(const QList<SettingsEntry>& entries, const QString& key, const QString& value,
                             bool registry);
