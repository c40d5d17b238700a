// Fuzz target for the scrambled recordings (.xp3): any bytes are restored
// in memory and from a file. The reordering is its own inverse and moves
// only the bytes at odd positions below 4096.
#include "exercise/mediaencrypt.h"
#include "tools/gizfuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray original = fuzzinput::Bytes(data, size);
  QByteArray restored = original;
  MediaReorder(restored);
  if (restored.size() != original.size()) __builtin_trap();
  for (qsizetype i = 0; i < original.size(); ++i)
    if ((i % 2 == 1 || i >= 4095) && restored.at(i) != original.at(i)) __builtin_trap();
  QByteArray twice = restored;
  MediaReorder(twice);
  if (twice != original) __builtin_trap();

  const QString source = fuzzinput::WriteInput(QStringLiteral("E1Q1.xp3"), data, size);
  const QString target = fuzzinput::WorkFolder() + QStringLiteral("/E1Q1.mp3");
  if (!MediaDecode(source, target)) __builtin_trap();
  QFile out(target);
  if (!out.open(QIODevice::ReadOnly) || out.readAll() != restored) __builtin_trap();
  return 0;
}
