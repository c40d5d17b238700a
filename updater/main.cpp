// The updater: downloads an update package or a new installer, puts it in
// place and starts the program again. Command line: "<mode> <host>", for
// example "lxr_updater 127.0.0.1:18080".
#include "platform/form.h"
#include "updater/frmDownload.h"
#include "updater/frmStarter.h"

#include <QApplication>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QStringList words;
  for (int i = 1; i < argc && i <= 2; ++i) words << QString::fromLocal8Bit(argv[i]);
  // One argument holding both words (a start through a shell line) is
  // split on runs of blanks.
  if (words.size() == 1) words = SplitCommandLine(words.first());
  SetDownloadFactory(&MakeUpdaterDownload);
  const UpdateOutcome outcome = DefaultInstance<frmStarter>::Get()->Start(words);
  DefaultInstance<frmStarter>::Unload();
  switch (outcome) {
    case UpdateOutcome::Updated:
    case UpdateOutcome::Reinstalling:
    case UpdateOutcome::NothingToDo:
      return 0;
    case UpdateOutcome::DownloadFailed:
      return 1;
    case UpdateOutcome::FileRefused:
      return 2;
    case UpdateOutcome::Failed:
      return 3;
  }
  return 3;
}
