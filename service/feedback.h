#pragma once
// The remarks the feedback page keeps (see feedbackpages.cpp).
#include "service/service.h"

#include <QList>
#include <QString>

namespace service {

struct FeedbackRemark {
  QString softcode, qcode, errcode, sentence, remarks, email;
};

void RegisterFeedbackPages(Service& service);
// The account's remarks in the order they arrived.
QList<FeedbackRemark> FeedbackRemarks(Service& service, const QString& pno);

}  // namespace service
