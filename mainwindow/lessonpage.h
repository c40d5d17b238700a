#pragma once
// Lesson pages: a stored page is descrambled, adjusted so its pictures and
// style sheets come from the course folder and it cannot be dragged,
// selected or right-clicked, written to the shared tmp.htm and shown from
// there.
#include <QString>

inline const QString kBodyGuardAttributes = QStringLiteral(
    "<body ONDRAGSTART='window.event.returnValue=false' ONCONTEXTMENU='window.event.returnValue=false' "
    "onSelectStart='event.returnValue=false' ");

// Adjusts descrambled page text: one leading "?" is dropped, every "pic/"
// and "css/" gets the course folder (forward slashes) in front, and every
// "<body " gets the guard attributes. Both folder names are replaced in one
// pass, so a course folder that itself contains "css/" is not rewritten
// twice.
QString PrepareLessonHtml(const QString& decoded, const QString& courseFolderFwd);

struct LessonPage {
  bool ok = false;  // false: the page could not be read or written
  QString url;      // what the page pane navigates to
};

// Reads <courseFolder>/<tag>.xtm, descrambles and adjusts it, writes it to
// tmpHtmPath and returns the file URL with the cache-busting query
// "tid=<uniqueNo>". A refused Tag, an unreadable page or a failed write
// give "about:blank" (an empty page).
LessonPage PrepareLessonPage(const QString& courseFolder, const QString& tag, const QString& tmpHtmPath,
                             const QString& uniqueNo);
