// Fuzz target for the version stamp read from a program file (the
// updater's check of an update's program, the program's own version): any
// bytes as the whole file, where a stamp section of an ELF file is looked
// up, and behind a megabyte of padding, where the file is searched in
// blocks and a stamp may straddle two of them. The search finds the same
// stamp wherever the bytes lie.
#include "platform/fileversion.h"
#include "tools/gizfuzz/fuzzinput.h"

#include <QRegularExpression>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString path = fuzzinput::WriteInput(QStringLiteral("program"), data, size);
  const QString stamp = ReadFileVersionStamp(path);
  static const QRegularExpression form(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"));
  if (!stamp.isEmpty() && !form.match(stamp).hasMatch()) __builtin_trap();

  // The padding ends a few bytes before or after the search's first
  // block of 1 MiB, as the first input byte says.
  if (size < 2) return 0;
  const qsizetype pad = (qsizetype(1) << 20) - 96 + data[0] % 128;
  QByteArray padded(pad, '\0');
  padded += fuzzinput::Bytes(data + 1, size - 1);
  QFile f(fuzzinput::WorkFolder() + QStringLiteral("/padded"));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(padded) != padded.size()) return 0;
  f.close();
  const QString inner = ReadFileVersionStamp(fuzzinput::WriteInput(QStringLiteral("inner"), data + 1, size - 1));
  if (!QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1)).startsWith("\x7f" "ELF") &&
      ReadFileVersionStamp(f.fileName()) != inner)
    __builtin_trap();
  return 0;
}
