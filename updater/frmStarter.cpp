/*
 * Hands the command line to the shared frmDownload window, then unloads it and returns its
 * outcome.
 */
#include "updater/frmStarter.h"

#include "updater/frmDownload.h"

void frmStarter::Form_Load() { setLeft(-20000); }

UpdateOutcome frmStarter::Start(const QStringList& words) {
  const UpdateOutcome outcome = DefaultInstance<frmDownload>::Get()->Run(words);
  // The outcome is taken before unloading, so the caller still gets it.
  DefaultInstance<frmDownload>::Unload();
  return outcome;
}
