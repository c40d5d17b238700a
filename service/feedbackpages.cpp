// The feedback page: learners' remarks on an analysis, kept per account.
#include "service/feedback.h"

#include <QDateTime>

namespace service {
namespace {
// The order must match the columns after pno in the INSERT below.
const char* const kFields[] = {"softcode", "qcode", "errcode", "sentence", "remarks", "email"};
}  // namespace

void RegisterFeedbackPages(Service& s) {
  {
    std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
    s.db().execScript(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS feedback (id INTEGER PRIMARY KEY AUTOINCREMENT, pno TEXT COLLATE NOCASE,"
        " softcode TEXT, qcode TEXT, errcode TEXT, sentence TEXT, remarks TEXT, email TEXT, received TEXT);"));
  }

  s.addPage(QStringLiteral("p_feedback.asp"), [&s](const Request& r) {
    // A wrong key gets a 403 and stores nothing.
    if (r.value(QStringLiteral("key")) != QLatin1String("quillmarigold"))
      return Reply{403, QStringLiteral("ERR_KEY"), {}, "text/html; charset=big5", {}};
    std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
    // The values are pno, the six fields, then the arrival time: eight values for the eight
    // placeholders.
    SqlParams params{r.value(QStringLiteral("pno"))};
    for (const char* f : kFields) params << r.value(QLatin1String(f));
    params << QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    s.db().exec(QStringLiteral("INSERT INTO feedback(pno, softcode, qcode, errcode, sentence, remarks, email, received)"
                               " VALUES(?, ?, ?, ?, ?, ?, ?, ?)"),
                params);
    return Reply::Text(QStringLiteral(
        "<html><head><meta charset=\"big5\"><title>問題回饋</title></head>"
        "<body><p>謝謝您的意見，我們已經收到了。</p></body></html>"));
  });

  // Control page: the remarks of one account, one per line, fields joined
  // by tabs in the order of the post.
  s.addPage(QStringLiteral("_admin/feedback"), [&s](const Request& r) {
    QStringList lines;
    // Each remark becomes one tab-joined line. Lines are joined with CRLF, and an account with no
    // remarks gets an empty body.
    for (const FeedbackRemark& f : FeedbackRemarks(s, r.value(QStringLiteral("pno"))))
      lines << QStringList{f.softcode, f.qcode, f.errcode, f.sentence, f.remarks, f.email}.join(u'\t');
    return Reply::Text(lines.join(QStringLiteral("\r\n")));
  });
}

QList<FeedbackRemark> FeedbackRemarks(Service& s, const QString& pno) {
  std::lock_guard<std::recursive_mutex> lock(s.dbMutex());
  QList<FeedbackRemark> out;
  // ORDER BY id keeps arrival order. pno is a NOCASE column, so the account match ignores case.
  Recordset rs = Recordset::Query(
      s.db(),
      QStringLiteral("SELECT softcode, qcode, errcode, sentence, remarks, email FROM feedback WHERE pno = ? ORDER BY id"),
      {pno});
  for (; !rs.EOF_(); rs.MoveNext())
    out.append({rs.Field(0), rs.Field(1), rs.Field(2), rs.Field(3), rs.Field(4), rs.Field(5)});
  return out;
}

}  // namespace service
