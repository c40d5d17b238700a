#pragma once
// Ownership checks for what the program keeps under the work root. The
// work root may be a shared folder such as /tmp; what lies in it must be
// the learner's own, so nobody else can plant files, links or programs that
// the program would later read or run.
#include <QString>

// The path (not followed if a link) exists, is a folder, belongs to the
// user, and neither group nor others may write it; the same holds for
// everything below it. why (optional) names the first offence.
bool IsOwnPrivateTree(const QString& folder, QString* why = nullptr);

// The path (not followed) is a regular file of the user's, with one link,
// that neither group nor others may write.
bool IsOwnPrivateFile(const QString& path);

// Makes folder the user's own: a missing one is made (mode 0700). One that
// fails IsOwnPrivateTree is made anew when mayRemake and the user can
// remove it (it is the user's own, or a link the user owns); otherwise
// false with why set.
bool EnsureOwnFolder(const QString& folder, bool mayRemake, QString* why);

// The folder the program works in under root (the TMP folder). A root of
// the user's own that nobody else may write is used as it is. A shared one
// (others may write it, or it belongs to the administrator) holds a private
// folder "lexorin-<uid>" of the user's, made with mode 0700, as long as the
// root is sticky (as /tmp is) or closed to others, and belongs to the user
// or the administrator: otherwise its owner or others could swap the
// program's folders for their own. Empty, with why set, when refused.
QString PrivateWorkRoot(const QString& root, QString* why = nullptr);
