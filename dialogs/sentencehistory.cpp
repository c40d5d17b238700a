/*
 * Looks up a learner's stored sentences and renders them as a page for the sentence window.
 * SentenceHistoryQuery picks rows by the unit's four-character code prefix or by one exact
 * question code, ReadHistorySentences runs that query and tidies each sentence, and
 * SentenceHistoryPage lays them out as table rows with an icon, or shows a red notice when there
 * are none. Sentences and the icon address are escaped with HtmlText before they go into the page.
 */
#include "dialogs/sentencehistory.h"

#include "foundation/helpers.h"
#include "foundation/htmltext.h"

namespace {
const QString kCrLf = QStringLiteral("\r\n");
}  // namespace

HistoryQuery SentenceHistoryQuery(int scope, const QString& nowNodeKey, const QString& nowUnitId,
                                  bool rightAreaStyle) {
  if (scope == kScopeUnit) {
    // The unit is the first four characters of the unit id for a question, else of the node key,
    // matched as a prefix through "like".
    const QString unit = (rightAreaStyle ? nowUnitId : nowNodeKey).left(4);
    return {QStringLiteral("select * from UserSntn where Qcode like ?"), {unit + QStringLiteral("%")}};
  }
  QString q = nowNodeKey;
  // Removes "QUIZ_" wherever it occurs; a key without it is used as it stands.
  q.remove(QStringLiteral("QUIZ_"));
  return {QStringLiteral("select * from UserSntn where qcode = ?"), {q}};
}

QStringList ReadHistorySentences(const QString& conn, const HistoryQuery& query) {
  QStringList out;
  Recordset rs = Recordset::Open(conn, query.sql, query.params);
  // A query that fails to open gives an empty list, so the page then shows the no-sentences
  // notice.
  if (!rs.ok()) return out;
  for (; !rs.EOF_(); rs.MoveNext())
    out << rs.Field(QStringLiteral("Sentence")).trimmed().replace(QChar(0x2019), QLatin1Char('\''));
  return out;
}

QString SentenceHistoryPage(int scope, bool rightAreaStyle, const QStringList& sentences, const QString& iconUrl) {
  QString page = GetHtmlHeadFoot(QStringLiteral("HEADER"), QStringLiteral("#FFFFFF"));
  // The page runs without scripts: no selecting or dragging by style.
  page += QStringLiteral("<style>body { -webkit-user-select: none; user-select: none; } "
                         "img { -webkit-user-drag: none; }</style>") +
          kCrLf;
  page += QStringLiteral(
              "<body scroll='auto' topmargin='0' leftmargin='0' rightmargin='0' bottommargin='0' "
              "ONDRAGSTART='window.event.returnValue=false' ONCONTEXTMENU='window.event.returnValue=false' "
              "onSelectStart='event.returnValue=false'>") +
          kCrLf + QStringLiteral("<div align='left'>") + kCrLf + QStringLiteral("<table border='0' width='100%'>") +
          kCrLf;
  // The icon address is escaped once and reused on every row.
  const QString icon = HtmlText(iconUrl);
  for (const QString& s : sentences) {
    page += QStringLiteral("<tr>") + kCrLf;
    page += QStringLiteral("     <td height='24' width='1%' valign='top'><img src='") + icon +
            QStringLiteral("' border='0'>&nbsp;</td>") + kCrLf;
    page += QStringLiteral(
                "     <td height='24' width='98%' valign='top' style='font-family: Arial; font-size: 14px; "
                "color: #008080'>") +
            kCrLf;
    // The sentence is escaped, so any markup in it shows as text.
    page += HtmlText(s);
    page += QStringLiteral("     </td>") + kCrLf + QStringLiteral("</tr>") + kCrLf +
            QStringLiteral("<tr><td height='1' width='100%' colspan='3' bgcolor='#CCCCCC'></td></tr>") + kCrLf;
  }
  // The closing cell is always written; it holds text only when the list is empty.
  page += QStringLiteral("<td colspan='3' align='left' width='100%' style='font-family: Arial; font-size: 14px; "
                         "color: #008080'>") +
          kCrLf;
  if (sentences.isEmpty()) {
    QString line;
    // Unit scope gets the unit message; question scope gets the question message on a question
    // node, and otherwise a notice that the node is not a question.
    if (scope == kScopeUnit)
      line = QStringLiteral("抱歉！本單元無歷史造句。");
    else if (rightAreaStyle)
      line = QStringLiteral("抱歉！本題無歷史造句。");
    else
      line = QStringLiteral("選項非題型項目，無法提供歷史造句。");
    page += QStringLiteral("<font color='#FF0000'>") + line + QStringLiteral("</font>") + kCrLf;
  }
  page += QStringLiteral("</td>") + kCrLf + QStringLiteral("</table>") + kCrLf;
  page += GetHtmlHeadFoot(QStringLiteral("FOOTER"), QString());
  return page;
}
