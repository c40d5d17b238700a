/*
 * Builds the HTML page that lists the faulty sentences stored under one error code, and reads back
 * the row that a feedback link on that page names. BuildSentencePage checks the code with
 * IsErrorCode, queries the errsentence table by errcode, and passes each sentence through
 * GetSentenceStyle, which turns the "*"-marked parts into highlighted spans. Each row's id is
 * percent-encoded into a "cmd:feed:" link. ReadSentenceRow decodes that id and looks the row up by
 * id.
 */
#include "dialogs/errsentence.h"

#include "foundation/helpers.h"
#include "foundation/htmltext.h"
#include "platform/db.h"

#include <QRegularExpression>
#include <QUrl>

namespace errsentence {
namespace {
const QString kCrLf = QStringLiteral("\r\n");
}  // namespace

bool IsErrorCode(const QString& code) {
  static const QRegularExpression re(QStringLiteral("^[0-9]{6}$"));
  return re.match(code).hasMatch();
}

QString GetSentenceStyle(const QString& pSentence) {
  // One blank marks the end; it never reaches the result.
  const QString s = pSentence + u' ';
  // The state starts as highlighted, so the first flip, at the first mark or at the end, emits the
  // leading part plain.
  bool highlighted = true;
  QString result, chunk;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s.at(i);
    // The appended blank forces a final flush. For "a*b*c" the marks at 1 and 3 and the blank at 5
    // flip the state to false, true and false, so "a" and "c" come out plain and "b" highlighted.
    // An empty chunk is still emitted, so "**" yields an empty highlighted span.
    if (c == u'*' || i == s.size() - 1) {
      highlighted = !highlighted;
      if (highlighted)
        result += QStringLiteral("<span style='background-color: #FF0000'><font color='#FFFFFF'><b>") +
                  HtmlText(chunk) + QStringLiteral("</b></font></span>");
      else
        result += HtmlText(chunk);
      chunk.clear();
    } else {
      chunk += c;
    }
  }
  return result;
}

QString BuildSentencePage(const QString& connUser, const QString& errcode, const QString& imageFolder) {
  const QString errGif = QUrl::fromLocalFile(imageFolder + QStringLiteral("/ui/sentence-err.gif")).toString();
  const QString feedGif = QUrl::fromLocalFile(imageFolder + QStringLiteral("/ui/sentence-feed.gif")).toString();
  QString page = GetHtmlHeadFoot(QStringLiteral("HEADER"), QStringLiteral("#FFFFFF"));
  page += QStringLiteral(
              "<body scroll='auto' topmargin='0' leftmargin='0' rightmargin='0' bottommargin='0' "
              "ONDRAGSTART='window.event.returnValue=false' ONCONTEXTMENU='window.event.returnValue=false' "
              "onSelectStart='event.returnValue=false'>") +
          kCrLf + QStringLiteral("<div align='left'>") + kCrLf +
          QStringLiteral("<table border='0' width='100%' id='table1'>") + kCrLf;
  // A code that is not exactly six digits never reaches the query, and the page keeps an empty
  // table.
  if (IsErrorCode(errcode)) {
    // The code is passed as a bound parameter, not spliced into the SQL text.
    Recordset rs = Recordset::Open(connUser, QStringLiteral("select * from errsentence where errcode = ? "), {errcode});
    for (; rs.ok() && !rs.EOF_(); rs.MoveNext()) {
      const QString id = rs.Field(QStringLiteral("id")).trimmed();
      const QString sentence = rs.Field(QStringLiteral("sentence")).trimmed();
      page += QStringLiteral("<tr>") + kCrLf;
      page += QStringLiteral("     <td height='24' width='1%' valign='top'><img src='") + errGif +
              QStringLiteral("' border='0'>&nbsp;</td>") + kCrLf;
      page += QStringLiteral(
                  "     <td height='24' width='98%' valign='top' style='font-family: Arial; font-size: 14px; "
                  "color: #008080'>") +
              kCrLf;
      page += GetSentenceStyle(sentence);
      page += QStringLiteral("     </td>") + kCrLf;
      // The id is percent-encoded so that any character in it stays inside the link's address.
      // ReadSentenceRow undoes this encoding.
      page += QStringLiteral("     <td height='24' width='1%' valign='top'><a href='cmd:feed:") +
              QString::fromLatin1(QUrl::toPercentEncoding(id)) + QStringLiteral("'><img src='") + feedGif +
              QStringLiteral("' border='0'></a></td>") + kCrLf;
      page += QStringLiteral("</tr>") + kCrLf;
      page += QStringLiteral("<tr><td height='1' width='100%' colspan='3' bgcolor='#CCCCCC'></td></tr>") + kCrLf;
    }
  }
  page += QStringLiteral("</table>") + kCrLf + GetHtmlHeadFoot(QStringLiteral("FOOTER"), QString());
  return page;
}

std::optional<SentenceRow> ReadSentenceRow(const QString& connUser, const QString& id) {
  // This undoes the encoding that BuildSentencePage put on the id, then trims it. An empty key
  // returns nullopt without running a query.
  const QString key = QUrl::fromPercentEncoding(id.toUtf8()).trimmed();
  if (key.isEmpty()) return std::nullopt;
  Recordset rs = Recordset::Open(connUser, QStringLiteral("select * from errsentence where id = ? "), {key});
  // A failed open and an empty result both give nullopt. When several rows share the id, only the
  // first is read.
  if (!rs.ok() || rs.EOF_()) return std::nullopt;
  return SentenceRow{rs.Field(QStringLiteral("errcode")).trimmed(), rs.Field(QStringLiteral("sentence")).trimmed()};
}

}  // namespace errsentence
