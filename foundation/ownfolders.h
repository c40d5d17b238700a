#pragma once
// Ownership checks for what the program keeps under the work root. The
// work root may be a shared folder such as /tmp; what lies in it must be
// the learner's own, so nobody else can plant files, links or programs that
// the program would later read or run.
#include <QString>

// The path (not followed if a link) is the learner's own closed folder,
// and so is everything below it (platform/own.h: OwnTreeOffence). why
// (optional) names the first offence.
bool IsOwnPrivateTree(const QString& folder, QString* why = nullptr);

// Makes folder the user's own: a missing one is made (mode 0700). One that
// fails IsOwnPrivateTree is made anew when mayRemake and the user can
// remove it (it is the user's own, or a link the user owns); otherwise
// false with why set.
bool EnsureOwnFolder(const QString& folder, bool mayRemake, QString* why);

// The folder the program works in under root (the TMP folder), as a real
// path: a link naming the root is followed once, here. A root of the
// user's own that nobody else may write is used as it is. A shared one
// (others may write it, or it belongs to the administrator) holds a private
// folder "lexorin-<uid>" of the user's, made with mode 0700, as long as the
// root is sticky (as /tmp is) or closed to others, and belongs to the user
// or the administrator: otherwise its owner or others could swap the
// program's folders for their own. Empty, with why set, when refused;
// nameTaken (optional) is then set when the root itself would do but
// something that is not the learner's closed folder holds the private
// folder's name (another user's folder, a link, a file).
QString PrivateWorkRoot(const QString& root, QString* why = nullptr, bool* nameTaken = nullptr);

// The work root: $TMP when set, otherwise a private per-user folder
// ($XDG_DATA_HOME/lexorin, default ~/.local/share/lexorin, mode 0700), so
// the learner's records survive a reboot. WorkRootPath only names it.
// ResolveWorkRoot makes it when missing and gives the folder the program
// (and the updater) works in, as a real path: the root itself when it is
// the learner's alone, else the learner's private folder inside it
// (PrivateWorkRoot). When something the learner cannot remove holds that
// private folder's name, the per-user data folder, as without TMP (traced);
// and the data folder still, while it holds the learner's work and the
// private folder holds nothing, so no one can move the learner's work
// root back and forth by taking and freeing the name.
// Empty with why set when the root is refused.
QString WorkRootPath();
QString ResolveWorkRoot(QString* why = nullptr);
