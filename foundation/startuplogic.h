#pragma once
#include <QString>

// Decisions of the start-up sequence, free of windows and I/O.

// Edition code from the command-line words: trimmed, upper case, "LXR"
// when empty.
QString ParseEdition(const QString& commandLine);

// The local version string: three numbers without leading zeros.
QString LocalVersionString();

// One character of the second field of a version ("9" marks a release
// that needs reinstallation).
QString GetVersionFlag(const QString& sVersion);

// A server reply that really is a version: digits and dots only, starting
// and ending with a digit.
bool IsVersionText(const QString& reply);

// Orders two versions: negative, 0 or positive as a is older than, equal
// to or newer than b. Versions made only of digits and dots compare field
// by field as numbers (3.10.0 is newer than 3.9.0; a missing field counts
// as 0, so "1" and "1.000" are equal). Any other text ("1.0.", "beta", an
// empty string) is older than every such version and compares with other
// text by character code. The order is total and transitive.
int CompareVersions(const QString& a, const QString& b);

enum class UpdateMode { None, Update, Reinstall };
struct UpdateDecision {
  UpdateMode mode = UpdateMode::None;
  QString messageId;  // "4" for an update, "47" for a reinstall
};
// Compares the server's version and "big" version with the local one
// (CompareVersions). Replies are trimmed; a reply that is not a version
// never offers anything.
UpdateDecision DecideUpdate(const QString& latest, const QString& big, const QString& local);

// The updater's command-line parameters for a mode.
QString UpdaterParameters(UpdateMode mode, const QString& softCode, const QString& updateHost);
