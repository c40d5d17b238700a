/*
 * Turns a stored course page into a file the page pane can show. PrepareLessonPage checks the tag,
 * reads the Big5 file, decodes it with HtmlDecode, adjusts it with PrepareLessonHtml, writes it as
 * Big5 to the temporary path and returns a file URL. Any step that fails returns ok false with the
 * URL left at about:blank.
 */
#include "mainwindow/lessonpage.h"

#include "foundation/digest.h"
#include "foundation/helpers.h"
#include "mainwindow/unittree.h"
#include "platform/big5.h"
#include "platform/files.h"

#include <QDir>
#include <QUrl>

QString PrepareLessonHtml(const QString& decoded, const QString& courseFolderFwd) {
  QString text = decoded;
  if (text.startsWith('?')) text.remove(0, 1);
  const QString picPath = courseFolderFwd + QStringLiteral("/pic/");
  const QString cssPath = courseFolderFwd + QStringLiteral("/css/");
  QString out;
  out.reserve(text.size() + 256);
  // This is a single left-to-right scan, and each inserted folder is never scanned again. So
  // "src='pic/a.gif'" with the folder "C:/c" becomes "src='C:/c/pic/a.gif'".
  for (qsizetype i = 0; i < text.size();) {
    const QStringView rest = QStringView(text).mid(i);
    if (rest.startsWith(QLatin1String("pic/"))) {
      out += picPath;
      i += 4;
    } else if (rest.startsWith(QLatin1String("css/"))) {
      out += cssPath;
      i += 4;
    } else {
      out += text[i];
      ++i;
    }
  }
  // The match is case-sensitive and needs the trailing space, so "<BODY " and "<body>" stay
  // unchanged.
  out.replace(QLatin1String("<body "), kBodyGuardAttributes);
  return out;
}

LessonPage PrepareLessonPage(const QString& courseFolder, const QString& tag, const QString& tmpHtmPath,
                             const QString& uniqueNo) {
  LessonPage page;
  page.url = QStringLiteral("about:blank");
  if (!IsSafePageName(tag)) return page;
  const QString file = courseFolder + QStringLiteral("/") + tag + QStringLiteral(".xtm");
  if (!FileExists(file)) return page;
  const QString raw = ReadBig5File(file);
  // An empty read counts as unreadable.
  if (raw.isEmpty()) return page;
  const QString html = PrepareLessonHtml(HtmlDecode(raw), QDir::fromNativeSeparators(courseFolder));
  // Made anew at every opening from the course's page: a copy lost to a
  // crash costs nothing, so the learner does not wait for the disk.
  if (!WriteAllBytesAtomic(tmpHtmPath, ToBig5(html), false, DiskSync::Unsynced)) return page;
  QUrl url = QUrl::fromLocalFile(tmpHtmPath);
  // setQuery replaces any earlier query, so a new uniqueNo makes each opening's URL differ.
  url.setQuery(QStringLiteral("tid=") + uniqueNo);
  page.ok = true;
  page.url = url.toString();
  return page;
}
