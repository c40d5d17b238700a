#pragma once
// The learner records the stand-in service keeps from uploaded attempts,
// read back by the records synchronisation (see syncpages.cpp).
#include "service/service.h"

#include <QDateTime>
#include <QString>

namespace service {

// Stores one uploaded attempt of account pno in course courseId:
// errcode "" or "0" is an accepted sentence of question qcode (kept once
// per question and sentence); any other code is an error record. A state
// of "1", "2" or "3" becomes the unit's progress. when defaults to now.
void StoreAttempt(Service& s, const QString& pno, const QString& courseId, const QString& qcode,
                  const QString& state, const QString& errcode, const QString& sentence,
                  const QDateTime& when = QDateTime());

// Counts of the account's records of a course (tests and the demo).
int SentenceRecordCount(Service& s, const QString& pno, const QString& courseId);
int ErrorRecordCount(Service& s, const QString& pno, const QString& courseId);

}  // namespace service
