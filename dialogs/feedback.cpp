/*
 * Checks and posts a learner's remark on one sentence. CheckFeedback validates the e-mail address,
 * the description and its length, using the CR LF form that DescriptionForSending produces.
 * FeedbackFields gathers the form fields from the remark and the shared state. SendFeedback posts
 * them and sorts the outcome into Taken, NotTaken or Unknown.
 */
#include "dialogs/feedback.h"

#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "platform/requestwait.h"
#include "platform/trace.h"

namespace feedback {

QString PlaceholderText() {
  return QStringLiteral("請在此鍵入您的說明。(勿超過200字元)\r\n您送出的句子及說明會傳回伺服器，作為系統改進的參考\r\n"
                        "您的個人資料不會被傳送出去。");
}

QString DescriptionForSending(const QString& boxText) {
  QString s = boxText;
  // CR LF is turned into LF first, so it does not become two breaks: "a\r\nb" becomes "a\nb" here
  // and "a\r\nb" on the next line. A lone CR also ends up as CR LF.
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  s.replace(u'\n', QStringLiteral("\r\n"));
  return s;
}

QString CheckFeedback(bool replyWanted, const QString& email, const QString& description) {
  if (replyWanted && !IsValidEmail(email)) return QStringLiteral("8");
  const QString trimmed = description.trimmed();
  // The placeholder is compared both as typed and in its CR LF form, so placeholder text whose
  // line breaks the box changed still counts as empty.
  if (trimmed.isEmpty() || trimmed == PlaceholderText() ||
      DescriptionForSending(trimmed) == DescriptionForSending(PlaceholderText()))
    return QStringLiteral("9");
  // Every character counts once, Chinese or not.
  if (DescriptionForSending(description).toUcs4().size() > 100) return QStringLiteral("10");
  return QString();
}

FormFields FeedbackFields(const Remark& r) {
  return {{QStringLiteral("softcode"), gsSoftCode},
          {QStringLiteral("pno"), gsPno},
          {QStringLiteral("qcode"), QString(gsNowNodeKey).remove(QStringLiteral("QUIZ_"))},
          {QStringLiteral("errcode"), r.errcode},
          {QStringLiteral("sentence"), r.sentence},
          {QStringLiteral("remarks"), r.remarks},
          {QStringLiteral("email"), r.email}};
}

Delivery SendFeedback(const Remark& r) {
  // A wait given up before the post leaves nothing on its way.
  if (!IsServerOnline() || WaitCancel::AnyCancelled()) {
    Trace(QStringLiteral("feedback not sent"));
    return Delivery::NotTaken;
  }
  const ServerReply reply =
      PostServerPage(gsDefaultServerURL + QStringLiteral("p_feedback.asp"), BuildRequestBody(FeedbackFields(r)));
  if (reply.cancelled()) {
    Trace(QStringLiteral("feedback may have arrived"));
    return Delivery::Unknown;
  }
  // An "ERR..." answer is the page refusing the remark (busy, unknown
  // account): the remark did not arrive and must stay sendable.
  const bool taken = reply.ok && !reply.text.trimmed().startsWith(QLatin1String("ERR"));
  Trace(taken ? QStringLiteral("feedback sent") : QStringLiteral("feedback not sent"));
  return taken ? Delivery::Taken : Delivery::NotTaken;
}

}  // namespace feedback
