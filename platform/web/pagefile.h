#pragma once
// How a page reads a file from disk: the one place that opens it. Only a
// page resource (panepolicy.h: IsPageResource) inside one of the page's
// folders is read, and only when the opened file itself is a regular file
// with one link, owned by the learner, and every folder on the way a closed
// folder of the learner's (platform/own.h): each is opened without
// following a link and judged open, so no name swapped in between can make
// it read something else.
#include <QByteArray>
#include <QString>
#include <QStringList>

enum class PageFileStatus { Read, Missing, Refused };

struct PageFile {
  PageFileStatus status = PageFileStatus::Refused;
  QByteArray bytes;
};

// Files above this size are refused: pages, pictures, sound and fonts are
// far smaller, and a read is never unbounded.
inline constexpr qint64 kMaxPageFileBytes = 64LL * 1024 * 1024;

// path: absolute. roots: the folders the page may read (as LocalRootsFor
// gives them, or as the program names them; both spellings are accepted).
PageFile ReadPageFile(const QString& path, const QStringList& roots, qint64 maxBytes = kMaxPageFileBytes);
