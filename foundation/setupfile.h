#pragma once
// The learner's settings file setup.set (account, last course, marks). A
// damaged one must not drop the account silently: it is set aside, never
// deleted, and what can still be read of it is kept.
#include <QString>

// The notice that the settings file was damaged and the account was lost
// with it: the learner enters it again.
inline const QString kSetupFileDamaged = QStringLiteral("2976");

struct SetupFileRepair {
  bool damaged = false;      // the file was set aside and made afresh
  bool accountLost = false;  // no account number could be kept
  QString keptAs;            // where the damaged file now is
};

// A file that is no settings text (not a regular file, empty, far too
// large, control characters, a line that is no key=value entry) is renamed
// "setup.set.damaged-<time>" and a new one (owner only) holds every entry
// that still reads whole. A missing file is no damage (the first start).
SetupFileRepair RepairSetupFile(const QString& path);
