// Fuzz target for the updater's outside input: its command line and the
// list of installed files (uninstall.lst). A listed path never leads out
// of the program folder.
#include "tools/gizfuzz/fuzzinput.h"
#include "updater/installsteps.h"
#include "updater/updaterstart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = fuzzinput::Utf8(data, size);
  const QStringList words = SplitCommandLine(text);
  ParseUpdaterCommandLine(words, QStringLiteral("/tmp"));
  ParseUpdaterCommandLine(text.split(u' ').mid(0, 4), QStringLiteral("/tmp"));
  LookUpProduct(text.left(3));

  const QString folder = fuzzinput::WorkFolder() + QStringLiteral("/program");
  QString error;
  for (const QByteArray& bytes : {fuzzinput::Bytes(data, size), QByteArray("product=LXR\n") + fuzzinput::Bytes(data, size)}) {
    if (const auto rels = ReadManifest(bytes, folder, QStringLiteral("LXR"), &error)) {
      for (const QString& rel : *rels)
        if (rel.startsWith(u'/') || rel.split(u'/').contains(QStringLiteral(".."))) __builtin_trap();
    }
  }
  return 0;
}
