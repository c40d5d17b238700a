#pragma once
// The updater's start-up window: never seen. It hands the command line to
// frmDownload, which does all the work, and is unloaded when that ends.
#include "platform/form.h"
#include "updater/updateprocedure.h"

#include <QStringList>

class frmStarter : public Form {
  Q_OBJECT
 public:
  void Form_Load() override;
  UpdateOutcome Start(const QStringList& words);
};
