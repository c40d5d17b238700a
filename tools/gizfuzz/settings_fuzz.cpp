// Fuzz target for the settings files (setup.set, registry.set and the
// other .set files): a file of any bytes is read, a key looked up, and a
// value written back must read back as written.
#include "foundation/settings.h"
#include "tools/gizfuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = fuzzinput::Utf8(data, size);
  DecodeSettingValue(text);
  ParseSettingsLines(text.split(u'\n'));
  const QString path = fuzzinput::WriteInput(QStringLiteral("fuzz.set"), data, size);
  SetFileValue(path, QStringLiteral("R"), QStringLiteral("sentence"), QString());
  SetFileValue(path, QStringLiteral("R"), text.left(16), QString());
  // A value holding any character comes back as written; only the blanks
  // around its stored form are trimmed, as every value is read.
  const QString value = text.left(64);
  bool ok = true;
  SetFileValue(path, QStringLiteral("W"), QStringLiteral("fuzz"), value, &ok);
  const QString expected = DecodeSettingValue(EncodeSettingValue(value).trimmed());
  if (ok && SetFileValue(path, QStringLiteral("R"), QStringLiteral("fuzz"), QString()) != expected)
    __builtin_trap();
  if (DecodeSettingValue(EncodeSettingValue(value)) != value) __builtin_trap();
  return 0;
}
