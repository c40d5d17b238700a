#pragma once
// The learning-plan dialog's rules, apart from its window: which box a
// plan marks, what a box choice or an extension asks and sets, the texts
// the window shows, and storing the plan (file and server memo). Dates are
// calendar dates; "today" is always passed in.
#include "foundation/plan.h"

#include <QDate>
#include <QString>
#include <functional>
#include <optional>

// Plan box index, name and length: boxes 0..3 are the fixed plans of
// 20, 40, 60 and 80 days, box 4 the custom plan.
constexpr int kCustomPlanBox = 4;
QString PlanBoxName(int box);
// Days of a fixed box (0 for the custom box or an index out of range).
int PlanBoxDays(int box);

// The run-time plan as the dialog sees it.
struct SchedulePlan {
  QString type;  // "" or "NONE": no plan
  int days = 0;
  QDate start;
  QDate end;
  bool hasPlan() const { return !type.isEmpty() && type != QLatin1String("NONE"); }
};

// The box a plan marks and the text of the custom field: 20/40/60/80 mark
// boxes 0..3 with an empty field, any other number box 4 with that number.
struct BoxMark {
  int box = -1;
  QString limitText;
};
BoxMark MarkForDays(int days);

// "起迄日期:【2026/1/1】至【2026/2/10】共40天", or the prompt without a plan.
QString ScheduleRangeText(const SchedulePlan& plan);
// The status line: "依進度，目前餘 3 日，尚有 10 題未完成" or with
// "已超過 2 日" once the end date has passed. Calendar days: an end of
// today leaves 0 days.
QString ScheduleStatusText(const QDate& today, const QDate& end, int total, int done);

// A box chosen: either a message to show (the custom field empty, "2987";
// 5 days or fewer, "2988") or the plan length.
struct BoxChoice {
  QString messageId;  // non-empty: refuse with this message
  int days = 0;
};
BoxChoice ChooseBox(int box, const QString& limitText);
// The plan once a choice of `days` from box `box` is confirmed: the start
// stays, the end is start + days.
SchedulePlan ApplyChoice(const SchedulePlan& plan, int box, int days);

// Days to extend by: nullopt for an empty field or a number below 1.
std::optional<int> ExtendDays(const QString& text);
// The plan extended by n days: the end moves, the days are counted again
// from the start, the type stays.
SchedulePlan ExtendPlan(const SchedulePlan& plan, int n);

// The day fields: only digits and Backspace pass (returns the key, or 0
// to drop it); pasted text keeps its digits only, at most maxDigits
// (three as typed; a stored plan of more days is shown whole).
int DayFieldKey(int keyAscii);
// True when a key press with this text is to be dropped: a printable
// character that is not a digit. Keys without text or with a control
// character (Backspace, Delete, Tab, Return, Escape) are not filtered.
bool DayFieldDropsKey(const QString& keyText);
QString DayFieldText(const QString& text, int maxDigits = 3);

// What is stored: the plan file's six lines and the memo "days@start@end".
PlanFile SchedulePlanFile(const QString& courseId, const QString& courseTitle, const SchedulePlan& plan);
QString ScheduleMemo(const SchedulePlan& plan);

// Stores the plan: rewrites the plan file at path only when it exists,
// then sends the memo. Returns false when the memo did not reach the
// server (no connection, or a reply beginning "ERR"); the local plan has
// changed all the same. Without an account (empty pno) nothing is sent.
bool StoreSchedule(const QString& path, const QString& courseId, const QString& courseTitle,
                   const SchedulePlan& plan, const QString& pno, const PlanMemoRequest& request);
