// Engine pages of the stand-in service: the engine locator, the engine's
// connection test, the sentence check with its result pages, and the
// upload of recorded attempts.
#include "platform/big5.h"
#include "service/grammar.h"
#include "service/records.h"
#include "service/service.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>

namespace service {

namespace {

const QString kKey = QStringLiteral("quillmarigold");
const QString kResultPage = QStringLiteral("p_engine_result.asp");

QString Md5Hex(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

QString Html(const QString& text) { return text.toHtmlEscaped(); }

// The request token: six digits, the two-digit forms of a, b and a + b.
bool ValidToken(const QString& p3) {
  static const QRegularExpression re(QStringLiteral("^\\d{6}$"));
  if (!re.match(p3).hasMatch()) return false;
  const int a = p3.mid(0, 2).toInt(), b = p3.mid(2, 2).toInt(), c = p3.mid(4, 2).toInt();
  return a >= 1 && b >= 1 && a + b == c;
}

QString ResultHtml(const QString& sentence, const grammar::Verdict& v) {
  QString h;
  h += "<html>\r\n<head>\r\n<meta http-equiv='Content-Type' content='text/html; charset=big5'>\r\n";
  h += QStringLiteral("<title>句子分析結果</title>\r\n");
  h += "<style>body { font-family: Arial; font-size: 15px; background-color: #FFFFFF; margin: 10px; }"
       " .bad { color: #C00000; font-weight: bold; } .tip { color: #404040; }</style>\r\n";
  h += "</head>\r\n<body>\r\n";
  // The sentence, with the words of each finding marked.
  QString marked = Html(sentence);
  for (const grammar::Finding& f : v.findings) {
    const QString w = Html(f.words);
    const qsizetype at = marked.indexOf(w);
    if (at >= 0) marked.replace(at, w.size(), "<span class='bad'>" + w + "</span>");
  }
  h += QStringLiteral("<p>您的句子：") + marked + "</p>\r\n";
  if (v.cls == 0) {
    h += QStringLiteral("<p>解析引擎沒有在這個句子裡找到文法錯誤。</p>\r\n");
    h += QStringLiteral("<p class='tip'>（引擎只檢查主詞與動詞一致、冠詞 a / an、重複字詞、進行式與助動詞這幾類常見錯誤，"
                        "請再對照參考答案確認用字是否恰當。）</p>\r\n");
  } else {
    h += QStringLiteral("<p>解析引擎找到 %1 個錯誤：</p>\r\n<ol>\r\n").arg(v.findings.size());
    for (const grammar::Finding& f : v.findings) {
      const grammar::Rule* r = grammar::RuleForCode(f.code);
      h += "<li><b>" + Html(r ? r->title : f.code) + QStringLiteral("</b>：「") + Html(f.words) + QStringLiteral("」<br>") +
           Html(r ? r->explanation : QString()) + "<br><a href='cmd:errcode:" + f.code + QStringLiteral("'>看這類錯誤的例句 (") +
           f.code + ")</a></li>\r\n";
    }
    h += "</ol>\r\n";
  }
  h += "</body>\r\n</html>\r\n";
  return h;
}

}  // namespace

void RegisterEnginePages(Service& s) {
  {
    std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
    s.db().execScript(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS engine_results (id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "  pno TEXT COLLATE NOCASE, html TEXT);"
        "CREATE TABLE IF NOT EXISTS engine_attempts (id INTEGER PRIMARY KEY AUTOINCREMENT, "
        "  pno TEXT COLLATE NOCASE, courseId TEXT COLLATE NOCASE, qcode TEXT COLLATE NOCASE, "
        "  flag TEXT, errcode TEXT, sentence TEXT, softcode TEXT, received TEXT);"));
  }

  // The locator: the engine lives on this service unless a setting names
  // another address.
  s.addPage("p_all_webengine_get.asp", [&s](const Request& r) {
    if (r.value("key") != kKey) return Reply::Text("ERR_KEY");
    const QString url = s.setting("webengine.url");
    return Reply::Text("OK_" + (url.isEmpty() ? s.baseUrl() : url));
  });

  s.addPage("p_passWebEngine_conn.asp", [](const Request& r) {
    if (r.value("key") != kKey) return Reply::Text("ERR_KEY");
    return Reply::Text("ONLINE " + QDateTime::currentDateTime().toString("yyyy/M/d H:mm:ss"));
  });

  // The check. The request is verified the way the program builds it: the
  // account digest, the sentence checksum (blanks removed, Big5 bytes) and
  // the token. Reply: "OK_<class>#<code>#<result page>#<sentence>".
  s.addPage("p_passWebEngine.asp", [&s](const Request& r) {
    if (r.value("key") != kKey) return Reply::Text("ERR_KEY");
    const QString pno = r.value("pno");
    const QString sentence = r.value("s");
    if (pno.isEmpty() || r.value("pnomd5") != Md5Hex(ToBig5(pno))) return Reply::Text("ERR_PNO");
    if (r.value("checksum") != Md5Hex(ToBig5(QString(sentence).remove(' ')))) return Reply::Text("ERR_CHECKSUM");
    if (!ValidToken(r.value("p3"))) return Reply::Text("ERR_TOKEN");

    const grammar::Verdict v = grammar::CheckSentence(sentence);
    qlonglong id = 0;
    {
      std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
      s.db().exec(QStringLiteral("INSERT INTO engine_results (pno, html) VALUES (?, ?)"),
                  {pno, ResultHtml(sentence, v)});
      id = s.db().lastInsertRowId();
    }
    const QString page = kResultPage + "?id=" + QString::number(id);
    // The sentence field must not break the field list.
    QString text = sentence;
    text.remove('#').replace(',', "<@>");
    if (v.cls == 0) return Reply::Text("OK_0##" + page + "#" + text);
    return Reply::Text("OK_" + QString::number(v.cls) + "#" + v.code() + "#" + page + "#" + text);
  });

  s.addPage(kResultPage, [&s](const Request& r) {
    std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
    Recordset rs = Recordset::Query(s.db(), QStringLiteral("SELECT html FROM engine_results WHERE id = ?"),
                                    {r.value("id").toLongLong()});
    if (rs.EOF_()) {
      Reply miss = Reply::Text(QStringLiteral("<html><body>找不到這個分析結果。</body></html>"));
      miss.status = 404;
      return miss;
    }
    return Reply::Text(rs.Field(QStringLiteral("html")));
  });

  // One recorded attempt, posted by the program's upload form.
  s.addPage("p_all_proc_sentence.asp", [&s](const Request& r) {
    if (r.value("key") != kKey) return Reply::Text("ERR_KEY");
    if (r.value("pno").isEmpty() || r.value("qcode").isEmpty()) return Reply::Text("ERR_FIELDS");
    // Only the account's own password lets an attempt in.
    if (!PasswordMatches(s, r.value("pno"), r.value("pass"))) return Reply::Text("ERR_PASS");
    std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
    const bool ok = s.db().exec(
        QStringLiteral("INSERT INTO engine_attempts (pno, courseId, qcode, flag, errcode, sentence, softcode, received) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {r.value("pno"), r.value("courseId"), r.value("qcode"), r.value("flag"), r.value("errcode"), r.value("s"),
         r.value("softcode"), QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss")});
    // The learner's records and unit progress, as the sync brings them back.
    if (ok)
      StoreAttempt(s, r.value("pno"), r.value("courseId"), r.value("qcode"), r.value("flag"), r.value("errcode"),
                   r.value("s"));
    return Reply::Text(ok ? QStringLiteral("OK_FINISH") : QStringLiteral("ERR_STORE"));
  });
}

}  // namespace service
