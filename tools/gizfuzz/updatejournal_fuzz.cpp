// Fuzz target for the two files an update leaves for the next start: the
// journal of an interrupted update and the hand-off file setup.txt. A
// journal that is read names only paths inside the program folder, and
// setup.txt names an existing folder or nothing.
#include "foundation/updatejournal.h"
#include "platform/gizformat.h"
#include "tools/gizfuzz/fuzzinput.h"
#include "updater/installsteps.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString root = fuzzinput::WorkFolder();
  const QString journalPath = fuzzinput::WriteInput(QStringLiteral(".Lexorin.journal"), data, size);
  UpdateJournal j;
  if (ReadUpdateJournal(journalPath, &j)) {
    if (j.target.isEmpty() || j.hadOld.size() != j.files.size()) __builtin_trap();
    for (const QString& rel : j.files + j.madeFolders)
      if (!giz::IsSafeEntryPath(rel.toStdString())) __builtin_trap();
  }

  fuzzinput::WriteInput(QStringLiteral("orvanta/setup.txt"), data, size);
  const QString own = root + QStringLiteral("/own");
  for (const char* code : {"lxr", "syq"}) {
    const QString folder = ResolveInstallFolder(root, own, QString::fromLatin1(code));
    if (!folder.isEmpty() && folder != own && (!QDir::isAbsolutePath(folder) || !QDir(folder).exists()))
      __builtin_trap();
  }
  const QStringList args = RestartArguments(root);
  if (!args.isEmpty() && args != QStringList{QStringLiteral("LXC")}) __builtin_trap();
  return 0;
}
