/*
 * Builds the answer viewer's content as HTML strings. The three list readers fetch an exercise's
 * entries from the course database or a sentence file, keep the raw text in items, and escape each
 * entry into the html fragment through ListHtml. TabBar and AnswerPage then assemble the page
 * around one of those fragments. RouteAnswerLink decodes the "cmd:tab:<letter>" and
 * "cmd:snd:<name>" addresses that TabBar writes, so the two must keep the same prefixes.
 */
#include "exercise/answerview.h"

#include "foundation/coursepaths.h"
#include "foundation/filetable.h"
#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "foundation/htmltext.h"
#include "platform/db.h"
#include "platform/files.h"

#include <QUrl>

// Defined here, but none of the functions in this file read or write it.
QString gsReciteName;

namespace answerview {
namespace {

const QString kListOpen = QStringLiteral("<ul style='margin-top:0px; margin-left:15px;'>");
const QString kItemOpen = QStringLiteral("<li style='padding-bottom:20px;line-height:130%;'>");

QString FirstUpper(const QString& s) {
  if (s.isEmpty()) return s;
  return s.left(1).toUpper() + s.mid(1);
}

const QString kFontStyle = QStringLiteral(
    "font-family: Arial; font-weight: bold; font-size: 13px; line-height:100%; text-decoration:none;");

// A tab with nothing behind it: the same id and font as a link, but grey and without an anchor, so
// it cannot be clicked.
QString GreyEntry(const QString& id, const QString& label) {
  return QStringLiteral("<font id='") + id +
         QStringLiteral("' style='font-family: Arial; font-weight: bold; font-size: 13px; color:#CCCCCC; "
                        "line-height:100%; text-decoration:none;'>") +
         label + QStringLiteral("</font>");
}

// The hover handlers find the font element by id to turn it red and then blue again, so each id
// must occur only once on the page.
QString LinkEntry(const QString& href, const QString& id, const QString& picture, const QString& text) {
  const QChar q = u'"';
  return QStringLiteral("<a href='") + href + QStringLiteral("' onmouseover=") + q +
         QStringLiteral("javascript:document.getElementById('") + id + QStringLiteral("').style.color='#FF0000';") + q +
         QStringLiteral("  onmouseout=") + q + QStringLiteral("javascript:document.getElementById('") + id +
         QStringLiteral("').style.color='#3399FF';") + q + QStringLiteral("><font id='") + id +
         QStringLiteral("' style='font-family: Arial; font-weight: bold; font-size: 13px; color:#3399FF; "
                        "line-height:100%; text-decoration:none;'>") +
         QStringLiteral("<img src='") + picture + QStringLiteral("' border='0'>") + text + QStringLiteral("</font></a>");
}

// For letter 'B' and n = 3 this gives a link to "cmd:tab:B" with id "cmdB" and the text "可替換語(3)".
// With n at 0 or below, the tab is grey and shows no count.
QString Tab(QChar letter, const QString& label, int n, const QString& hintPicture) {
  const QString id = QStringLiteral("cmd") + letter;
  if (n < 1) return GreyEntry(id, label);
  return LinkEntry(QStringLiteral("cmd:tab:") + letter, id, hintPicture,
                   label + u'(' + QString::number(n) + u')');
}

}  // namespace

// Works on a copy and removes every occurrence: "QUIZ_E01" gives "E01".
QString QcodeOfNode(const QString& nodeKey) { return QString(nodeKey).remove(QStringLiteral("QUIZ_")); }

// Only the first matching row is read. A failed open or a missing row gives an empty string.
QString ReadReciteName(const QString& connCourse, const QString& qcode) {
  Recordset rs = Recordset::Open(connCourse, QStringLiteral("select * from writtran where qcode = ?"), {qcode});
  if (!rs.ok() || rs.EOF_()) return QString();
  return rs.Field(QStringLiteral("recite")).trimmed();
}

// Entries go in as given, so the three list readers escape them with HtmlText first.
QString ListHtml(const QStringList& items) {
  QString html = kListOpen;
  for (const QString& item : items) html += kItemOpen + item + QStringLiteral("</li>");
  return html + QStringLiteral("</ul>");
}

// A failed query gives no items, but html still holds the empty "<ul>" frame.
AnswerList ModelAnswers(const QString& connCourse, const QString& qcode) {
  AnswerList list;
  Recordset rs = Recordset::Open(connCourse, QStringLiteral("select * from writ_ans where qcode = ?"), {qcode});
  for (; rs.ok() && !rs.EOF_(); rs.MoveNext()) list.items << rs.Field(QStringLiteral("answer")).trimmed();
  QStringList shown;
  for (const QString& s : list.items) shown << HtmlText(s);
  list.html = ListHtml(shown);
  return list;
}

AnswerList EqualPairs(const QString& connCourse, const QString& qcode) {
  AnswerList list;
  Recordset rs =
      Recordset::Open(connCourse, QStringLiteral("select * from ansequal where qcode = ? order by w_order"), {qcode});
  // The limit is checked before each row, so skipped duplicates do not count toward kMaxPairs. Two
  // rows "big = large" give one item.
  for (; rs.ok() && !rs.EOF_() && list.count() < kMaxPairs; rs.MoveNext()) {
    const QString pair =
        rs.Field(QStringLiteral("word")).trimmed() + QStringLiteral(" = ") + rs.Field(QStringLiteral("equal")).trimmed();
    if (!list.items.contains(pair)) list.items << pair;  // QString compares case-sensitively
  }
  QStringList shown;
  for (const QString& s : list.items) shown << HtmlText(s);
  list.html = ListHtml(shown);
  return list;
}

AnswerList AcceptedSentences(const QString& tmpSentenceFile) {
  AnswerList list;
  QStringList lines;
  // Empty lines are skipped, and a file that cannot be read within its size limit gives an empty
  // list.
  if (ReadTextLines(tmpSentenceFile, &lines, FileLimit(FileId::SentenceList)))
    for (const QString& line : lines)
      if (!line.isEmpty()) list.items << FirstUpper(line);
  QStringList shown;
  for (const QString& s : list.items) shown << HtmlText(s);
  list.html = ListHtml(shown);
  return list;
}

QString TabBar(const TabCounts& counts, const QString& reciteName, bool soundExists, const QString& uiFolder) {
  const QString hint = QUrl::fromLocalFile(uiFolder + QStringLiteral("/hint.gif")).toString();
  const QString sound = QUrl::fromLocalFile(uiFolder + QStringLiteral("/sound.gif")).toString();
  const QString sep = QStringLiteral("<font color='#CCCCCC'>&nbsp;|&nbsp;</font>");
  QString bar = QStringLiteral("<div align='right' style='margin-top:0px;margin-bottom:0px;'>");
  bar += Tab(u'A', QStringLiteral("建議解答"), counts.a, hint) + sep;
  bar += Tab(u'B', QStringLiteral("可替換語"), counts.b, hint) + sep;
  bar += Tab(u'C', QStringLiteral("其他解答"), counts.c, hint) + sep;
  const QString label = QStringLiteral("播放語音");
  // The sound entry is a link only when there is both a sound and a recitation name. The name is
  // escaped before it goes into the address.
  bar += soundExists && !reciteName.isEmpty()
             ? LinkEntry(QStringLiteral("cmd:snd:") + HtmlText(reciteName), QStringLiteral("cmdSnd"), sound, label)
             : GreyEntry(QStringLiteral("cmdSnd"), label);
  return bar + QStringLiteral("<hr style='margin-top:0px;margin-bottom:0px;'></div>");
}

QString AnswerPage(const QString& fontStyle, const QString& tabBar, const QString& content) {
  const QString crlf = QStringLiteral("\r\n");
  // Only the exact value "1" picks the bold 16 px style; any other value, the empty one too, gives
  // 15 px.
  const QString div =
      fontStyle == QLatin1String("1")
          ? QStringLiteral("<div style='margin-top:0px;margin-bottom:0px; font-family: Arial; font-weight: bold; "
                           "font-size: 16px; color: #0052CC; line-height:200%;'>")
          : QStringLiteral("<div style='margin-top:0px;margin-bottom:0px; font-family: Arial; font-size: 15px; "
                           "color: #0052CC; line-height:200%;'>");
  return GetHtmlHeadFoot(QStringLiteral("HEADER"), QStringLiteral("#FFFFFF")) +
         QStringLiteral("<body  ONDRAGSTART='window.event.returnValue=false' "
                        "ONCONTEXTMENU='window.event.returnValue=false' onSelectStart='event.returnValue=false'>") +
         crlf + tabBar + div + content + QStringLiteral("</div>") + GetHtmlHeadFoot(QStringLiteral("FOOTER"));
}

AnswerLink RouteAnswerLink(const QString& url) {
  AnswerLink link;
  // A non-"cmd:" address comes back with kind None and cancel false, so the view may follow it.
  if (!url.startsWith(QLatin1String("cmd:"))) return link;
  link.cancel = true;
  if (url.startsWith(QLatin1String("cmd:tab:"))) {
    // The last character after the prefix chooses the tab.
    const QString letter = url.size() > 8 ? url.right(1) : QString();
    if (letter == QLatin1String("A")) link.kind = AnswerLink::Kind::TabA;
    if (letter == QLatin1String("B")) link.kind = AnswerLink::Kind::TabB;
    if (letter == QLatin1String("C")) link.kind = AnswerLink::Kind::TabC;
  } else if (url.startsWith(QLatin1String("cmd:snd:"))) {
    link.kind = AnswerLink::Kind::Sound;
    link.sound = url.mid(8);
  }
  return link;
}

QString RecitationFile(const QString& courseId, const QString& reciteName) {
  // The name goes in unchanged, so the caller must pass it without an extension.
  return CourseFolderPath(courseId) + QStringLiteral("/xp3/") + reciteName + QStringLiteral(".xp3");
}

QString PlainSoundFile(const QString& courseId, const QString& soundName) {
  return CourseFolderPath(courseId) + QStringLiteral("/mp3/") + soundName + QStringLiteral(".mp3");
}

}  // namespace answerview
