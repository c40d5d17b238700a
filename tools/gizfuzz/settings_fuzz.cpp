// Fuzz target for the settings files (setup.set, registry.set and the
// other .set files), in memory: the bytes of a file are parsed as the
// program reads them, then a value is written into them the way the
// program rewrites a file. A value holding any character comes back as
// written and never changes another key.
#include "foundation/settings.h"
#include "tools/gizfuzz/fuzzinput.h"

namespace {

// What mode "R" reads: the first entry of the key, decoded.
QString ValueOf(const QList<SettingsEntry>& entries, const QString& key) {
  for (const SettingsEntry& e : entries)
    if (e.key == key) return DecodeSettingValue(e.value);
  return QString();
}

// Only the blanks around a value's stored form are trimmed, as every
// value is read.
QString ReadsBackAs(const QString& value) { return DecodeSettingValue(EncodeSettingValue(value).trimmed()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = fuzzinput::Utf8(data, size);
  if (DecodeSettingValue(EncodeSettingValue(text)) != text) __builtin_trap();
  const QString key = QStringLiteral("fuzz");
  const QString first = text.left(64), second = text.mid(64, 64);
  // registry.set (which gets its header line) or any other file, as the
  // first byte says.
  const bool registry = size > 0 && (data[0] & 1);
  // The first write settles what the file held into the written form
  // (characters Big5 cannot hold, blank lines, a missing header).
  const QList<SettingsEntry> settled =
      ParseSettingsBytes(SettingsBytesWith(ParseSettingsBytes(fuzzinput::Bytes(data, size)), key, first, registry));
  if (ValueOf(settled, key) != ReadsBackAs(first)) __builtin_trap();
  const QByteArray bytes = SettingsBytesWith(settled, key, second, registry);
  const QList<SettingsEntry> after = ParseSettingsBytes(bytes);
  if (ValueOf(after, key) != ReadsBackAs(second)) __builtin_trap();
  for (const SettingsEntry& e : settled)
    if (e.key != key && ValueOf(after, e.key) != ValueOf(settled, e.key)) __builtin_trap();
  // Writing the value that is there changes no byte (the program skips
  // such a write), unless blanks around it were trimmed away.
  const QString stored = EncodeSettingValue(second);
  if (stored == stored.trimmed() && SettingsBytesWith(after, key, second, registry) != bytes) __builtin_trap();
  return 0;
}
