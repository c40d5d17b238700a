#pragma once
// The checks a finished sentence meets before anything is recorded: a
// capital at the start, a closing mark, the course's capitalisation list,
// the capitals of the first model answer, and "I" always upper-case.
#include <QString>

namespace exercise {

struct LocalCheck {
  bool passed = false;
  // Message id of the first rule that failed ("err_..." or "1001"); empty
  // when the sentence passed or the box was empty.
  QString messageId;
};

// Runs the rules on the answer box's text for the exercise of
// gsNowNodeKey, reading the course database of gsConnCourse.
LocalCheck RunLocalChecks(const QString& text);

}  // namespace exercise
