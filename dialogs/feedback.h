#pragma once
// A learner's remark on the analysis of one sentence, sent to the
// server's feedback page: the checks before sending and the post itself.
// Plain functions; frmFeedback is the window around them.
#include "foundation/requests.h"

#include <QString>

namespace feedback {

// The wait notice while a remark is sent, and the message after that wait
// was given up once the post had gone out.
inline const QString kWaitNotice = QStringLiteral("7001");
inline const QString kMayHaveArrived = QStringLiteral("12");

// The grey text that stands in the empty description box.
QString PlaceholderText();

// The description as it is counted and sent: line breaks as CR LF.
QString DescriptionForSending(const QString& boxText);

// The checks in order; the first failing one gives its message id:
// "8" a reply is wanted and the e-mail address is not valid, "9" the
// description is empty, blank or the placeholder, "10" the description
// (CR LF line breaks included) is longer than 100 characters. Empty when
// all pass. email is the trimmed address (or empty when no reply is wanted).
QString CheckFeedback(bool replyWanted, const QString& email, const QString& description);

struct Remark {
  QString errcode;
  QString sentence;
  QString remarks;  // CR LF line breaks, untrimmed
  QString email;    // empty when no reply is wanted
};

// The fields of p_feedback.asp after the access key: softcode, pno,
// qcode (the open node without "QUIZ_"), errcode, sentence, remarks,
// email, from the shared state.
FormFields FeedbackFields(const Remark& r);

// What became of a remark sent.
enum class Delivery {
  Taken,     // the server took it (a 2xx answer not beginning "ERR")
  NotTaken,  // not online, the post failed, the page refused it, or the
             // wait was given up before the post went out
  Unknown,   // the wait was given up after the post went out: the server
             // may hold the remark
};

// Posts the remark to gsDefaultServerURL + "p_feedback.asp".
Delivery SendFeedback(const Remark& r);

}  // namespace feedback
