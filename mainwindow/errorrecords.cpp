#include "mainwindow/errorrecords.h"

#include "foundation/helpers.h"
#include "foundation/htmltext.h"
#include "platform/db.h"
#include "platform/pump.h"

#include <QHash>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace errorrecords {
namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString Q = QStringLiteral("\"");

// Adds each line and its CRLF to out in place, without a joined copy.
void AddLines(QString& out, std::initializer_list<QString> lines) {
  for (const QString& l : lines) {
    out += l;
    out += kCrLf;
  }
}

// The index of the column named name (any case), the last such as a walk
// over the columns would leave; -1 when there is none.
int ColumnIndex(const Statement& st, QLatin1String name) {
  int found = -1;
  for (int i = 0; i < st.columnCount(); ++i)
    if (st.columnName(i).compare(name, Qt::CaseInsensitive) == 0) found = i;
  return found;
}

QString FileUrl(const QString& path) { return QUrl::fromLocalFile(path).toString(); }

// The page script. The cell ids and the selectTD argument are both
// "td_<code>" (one case), and a missing cell is passed over, so the code
// link's navigation always follows.
QString Script() {
  QString script;
  AddLines(script, {
      QStringLiteral("<script language='javascript'>"),
      QStringLiteral("var oldSelectTD = '';"),
      QStringLiteral("function extendArea(pCode) {"),
      QStringLiteral("  var d = document.getElementById('div' + pCode);"),
      QStringLiteral("  var off = document.getElementById('imgoff' + pCode);"),
      QStringLiteral("  var on = document.getElementById('imgon' + pCode);"),
      QStringLiteral("  if (!d) return;"),
      QStringLiteral("  if (d.style.display == 'inline') {"),
      QStringLiteral("    d.style.display = 'none';"),
      QStringLiteral("    if (off) off.style.display = 'inline';"),
      QStringLiteral("    if (on) on.style.display = 'none';"),
      QStringLiteral("  } else {"),
      QStringLiteral("    d.style.display = 'inline';"),
      QStringLiteral("    if (off) off.style.display = 'none';"),
      QStringLiteral("    if (on) on.style.display = 'inline';"),
      QStringLiteral("  }"),
      QStringLiteral("}"),
      QStringLiteral("function selectTD(pTDCode) {"),
      QStringLiteral("  if (oldSelectTD != '') {"),
      QStringLiteral("    var o = document.getElementById(oldSelectTD);"),
      QStringLiteral("    if (o) o.style.background = '#585858';"),
      QStringLiteral("  }"),
      QStringLiteral("  if (pTDCode != '') {"),
      QStringLiteral("    var n = document.getElementById(pTDCode);"),
      QStringLiteral("    if (n) n.style.background = '#000000';"),
      QStringLiteral("  }"),
      QStringLiteral("  oldSelectTD = pTDCode;"),
      QStringLiteral("}"),
      QStringLiteral("</script>"),
  });
  return script;
}

// The learner's records counted per error code. The column is NOCASE, so
// codes that "errcode = ?" finds equal count together: the key is NoCaseKey
// of the code. NULL codes match nothing.
struct CodeCounts {
  QHash<QString, qint64> byCode;
  // "errcode like '<id>%'": LIKE ignores the case of ASCII letters only,
  // as NoCaseKey does, so every code of a group matches or none does.
  qint64 withPrefix(const QString& id) const {
    const QString prefix = NoCaseKey(id);
    qint64 n = 0;
    for (auto it = byCode.constBegin(); it != byCode.constEnd(); ++it)
      if (it.key().startsWith(prefix)) n += it.value();
    return n;
  }
};

// Hashes a code's bytes in place, so that a row costs no copy.
struct BytesHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

CodeCounts CountRecords(Database* user) {
  CodeCounts counts;
  if (!user) return counts;
  // Counted here rather than with "group by": SQLite would sort every row
  // by the NOCASE column first, which costs several times the read itself.
  // Each row is counted by its exact bytes (no QString made per row), then
  // the few distinct codes are folded into their NOCASE groups.
  std::unordered_map<std::string, qint64, BytesHash, std::equal_to<>> exact;
  Statement st(*user, QStringLiteral("select errcode from errsentence where errcode is not null"), true);
  while (st.ok() && st.next()) {
    const QByteArrayView bytes = st.utf8(0);
    const std::string_view code(bytes.data(), static_cast<size_t>(bytes.size()));
    const auto it = exact.find(code);
    if (it != exact.end())
      ++it->second;
    else
      exact.emplace(std::string(code), 1);
  }
  for (const auto& [code, n] : exact)
    counts.byCode[NoCaseKey(QString::fromUtf8(code.data(), static_cast<qsizetype>(code.size())))] += n;
  return counts;
}

}  // namespace

QString LikePrefix(const QString& text) {
  QString s = text;
  s.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
  return s + u'%';
}

OverviewPage BuildOverviewPage(const QString& connErr, const QString& connUser, const QString& imageFolder) {
  OverviewPage page;
  const QString ui = imageFolder + QStringLiteral("/ui/");
  // The same three images on every line: their addresses made once.
  const QString folderOff = FileUrl(ui + QStringLiteral("folder-off.gif"));
  const QString folderOn = FileUrl(ui + QStringLiteral("folder-on.gif"));
  const QString flashErr = FileUrl(ui + QStringLiteral("flash-err.gif"));
  QString head = GetHtmlHeadFoot(QStringLiteral("HEADER"), QStringLiteral("#585858")) + kCrLf;
  head += Script() + kCrLf;
  head += QStringLiteral(
              "<body scroll='auto'  ONDRAGSTART='window.event.returnValue=false' "
              "ONCONTEXTMENU='window.event.returnValue=false' onSelectStart='event.returnValue=false'>") +
          kCrLf + QStringLiteral("<div align='center'>") + kCrLf;
  DoEvents();

  QString list = QStringLiteral("<table border='0' width='95%' id='table1'>") + kCrLf;
  std::shared_ptr<Database> err = Database::Shared(connErr);
  std::shared_ptr<Database> user = Database::Shared(connUser);
  if (!err || !user) page.ok = false;
  const CodeCounts records = CountRecords(user.get());
  // Window events are pumped as often as a repaint needs, not per row.
  ThrottledPump pump;
  if (err) {
    Statement types(*err, QStringLiteral("select * from errtype order by errtype_id"), true);
    if (!types.ok()) page.ok = false;
    // Columns are found by name once, at the first row (a statement
    // prepared again at its first step may list other columns).
    int idCol = -1, nameCol = -1;
    bool typeColumns = false;
    while (types.ok() && types.next()) {
      pump();
      if (!typeColumns) {
        idCol = ColumnIndex(types, QLatin1String("errtype_id"));
        nameCol = ColumnIndex(types, QLatin1String("errtype"));
        typeColumns = true;
      }
      const QString id = idCol >= 0 ? types.text(idCol).trimmed() : QString();
      const QString name = nameCol >= 0 ? types.text(nameCol).trimmed() : QString();
      const qint64 count = records.withPrefix(id);
      if (count <= 0) continue;
      const QString sid = ScriptString(id);
      AddLines(list, {
          QStringLiteral("<tr><td onclick=") + Q + QStringLiteral("javascript:selectTD('');") + Q +
              QStringLiteral(" align='left' colspan='2' width='100%'>"),
          QStringLiteral("<a style='text-decoration: none;' href=") + Q + QStringLiteral("javascript:extendArea('") +
              sid + QStringLiteral("');") + Q + QStringLiteral(" onclick=") + Q +
              QStringLiteral("document.location.href='rem:clear';") + Q + QStringLiteral(">"),
          QStringLiteral("<img id = 'imgoff") + HtmlText(id) + QStringLiteral("' src='") +
              folderOff + QStringLiteral("' border='0' style='display:inline;'>"),
          QStringLiteral("<img id = 'imgon") + HtmlText(id) + QStringLiteral("' src='") +
              folderOn + QStringLiteral("' border='0' style='display:none;'>"),
          QStringLiteral("<font style='font-family: Arial; font-size: 15px; color: #FFCC00'>") + HtmlText(name) +
              QStringLiteral("</font>"),
          QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;<font style='font-family: Arial; font-size: 14px; color: #FFCC00'>") +
              QString::number(count) + QStringLiteral("</font>"),
          QStringLiteral("</a>"),
          QStringLiteral("</td>"),
          QStringLiteral("</tr>"),
          QStringLiteral("<tr><td align='left' colspan='2' width='100%'>"),
          QStringLiteral("<table width='100%' id='div") + HtmlText(id) + QStringLiteral("' style='display:none;'>"),
      });
      Statement codes(*err, QStringLiteral("select * from errmain where errcode like ? escape '\\' order by errcode"),
                      true);
      if (codes.ok() && codes.bind({LikePrefix(id)})) {
        int codeCol = -1, outlineCol = -1;
        bool codeColumns = false;
        while (codes.next()) {
          pump();
          if (!codeColumns) {
            codeCol = ColumnIndex(codes, QLatin1String("errcode"));
            outlineCol = ColumnIndex(codes, QLatin1String("outline"));
            codeColumns = true;
          }
          const QString code = codeCol >= 0 ? codes.text(codeCol).trimmed() : QString();
          const QString text =
              outlineCol >= 0 && !codes.isNull(outlineCol) ? codes.text(outlineCol) : QStringLiteral("Null");
          const qint64 n = records.byCode.value(NoCaseKey(code));
          if (n <= 0) continue;
          const QString cell = QStringLiteral("td_") + code;
          AddLines(list, {
              QStringLiteral("<tr>"),
              QStringLiteral("<td width='2%'></td>"),
              QStringLiteral("<td id='") + HtmlText(cell) + QStringLiteral("' width='98%' align='left'>"),
              // The link itself leads to the program address: only a
              // learner's click on a link acts, never a script's move.
              QStringLiteral("<a style='text-decoration: none;' href='cmd:errcode:") + HtmlText(code) +
                  QStringLiteral("' onclick=") + Q + QStringLiteral("javascript:selectTD('") + ScriptString(cell) +
                  QStringLiteral("');") + Q + QStringLiteral(">"),
              QStringLiteral("<img src='") + flashErr +
                  QStringLiteral("' border='0'>&nbsp;"),
              QStringLiteral("<font style='font-family: Arial; font-size: 12px; color: #FFFFFF'>") +
                  HtmlText(text) + QStringLiteral("</font>"),
              QStringLiteral("</a>"),
              QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;<font style='font-family: Arial; font-size: 12px; color: "
                             "#FFCC00'>") +
                  QString::number(n) + QStringLiteral("</font>"),
              QStringLiteral("</td>"),
              QStringLiteral("</tr>"),
          });
          ++page.codeLines;
        }
      }
      AddLines(list, {QStringLiteral("</table>"), QStringLiteral("</td></tr>")});
    }
  }
  list += QStringLiteral("</table>") + kCrLf;
  const QString foot = GetHtmlHeadFoot(QStringLiteral("FOOTER"), QString()) + kCrLf;

  QString intro = QStringLiteral("<table border='0' width='99%' id='table1'>") + kCrLf;
  if (page.codeLines > 0)
    intro += QStringLiteral(
                 "<tr><td height='55' align='left' colspan='2' width='100%' style='font-family: Arial; font-size: "
                 "15px; color: #66FFFF; line-height:180%;'>") +
             kCrLf +
             QStringLiteral("以下是依據您的犯錯類別所歸納整理的記錄。<br>您可以點選某大分類以展開其下的小分類，"
                            "並點選某項小分類，即可列出該類別中的錯誤造句。") +
             kCrLf;
  else
    intro += QStringLiteral(
                 "<tr><td height='55' align='left' colspan='2' width='100%' style='font-family: Arial; font-size: "
                 "15px; color: FFFFCC; line-height:180%;'>") +
             kCrLf + QStringLiteral("目前尚無任何犯錯記錄。") + kCrLf;
  intro += QStringLiteral("</td></tr>") + kCrLf + QStringLiteral("</table>") + kCrLf;

  page.html = head + intro + list + foot;
  return page;
}

}  // namespace errorrecords
