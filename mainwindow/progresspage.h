#pragma once
// The progress report pages: the learner's progress against the learning
// plan (edition "LXR") or against the work the organisation set (edition
// "LXC"), built from a Big5 template in the page set by replacing its
// placeholders, with one row per unit of the course.
//
// Everything here is plain functions over a clock value, the course
// database and the template text, so it is tested without a window; the
// main window's commands (frmMain_reports.cpp) add the progress box, the
// file and the page pane.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace progresspage {

// --- numbers --------------------------------------------------------------

// Nearest integer, ties to even (52.5 -> 52, 53.5 -> 54).
qint64 RoundHalfEven(double v);
// Fixed, locale-free formats: "1,234" for whole numbers and "12.5" for one
// decimal (ties away from zero, as a number format rounds).
QString FormatWhole(qint64 v);
QString FormatOneDecimal(double v);

// --- the plan figures ("LXR") ----------------------------------------------

struct PlanFigures {
  qint64 total = 0;     // exercises counted in the course
  qint64 done = 0;
  qint64 expected = 0;  // what the plan expects done by now, 0..total
  qint64 lost = 0;      // expected - done: > 0 behind, <= 0 ahead
};

// The expected count: total / planDays x days elapsed since start (with
// fraction), ties to even. A plan of 0 days or fewer, a start that is not
// a date or lies in the future, and a plan whose days have passed all
// expect the whole course. The result stays within 0..total.
qint64 ExpectedCount(qint64 total, int planDays, const QDateTime& start, const QDateTime& now);
PlanFigures ComputePlanFigures(qint64 c1, qint64 c2, qint64 c3, int planDays, const QDateTime& start,
                               const QDateTime& now);

// "##endDays##": red "已超過 n 日" once the plan's last day (ending at
// 23:59:59) is over, else blue "尚有 n 日"; n is rounded, ties to even.
// Empty when end is not a date.
QString EndDaysText(const QDateTime& end, const QDateTime& now);
// "##rec_lost##": "進度超前 n 題" when lost < 1, else "進度落後 n 題".
QString LostText(qint64 lost);
// done / base x 100 with one decimal; "0.0" when either is 0.
QString PercentText(qint64 done, qint64 base);

// --- the organisation's work ("LXC") ---------------------------------------

struct SetWork {
  bool assigned = false;     // false: the whole course, deadline "---"
  QDateTime deadline;        // valid when the deadline read as a date
  QString deadlineText;      // "2027/1/31" or "---"
  qint64 assignedCount = 0;
  QString unitList;          // the list as it came (trimmed), "" when none
  QStringList units;         // its non-empty trimmed items
};
// Reads a p_getsetwork.asp reply "OK_<deadline>#<count>#<u1|u2|...>".
// Anything else, an "OK_" reply of fewer than three fields, or one whose
// list names no unit is read as no assignment.
SetWork ParseSetWorkReply(const QString& reply);
// True when the unit is in the assigned work: no assignment at all, or
// its id equals one item of the list (so "U1" never matches "U10").
bool InAssignedWork(const SetWork& work, const QString& unitId);

// --- the rows ----------------------------------------------------------------

struct UnitCounts {
  qint64 ex = 0;  // exercises among the direct children
  qint64 c1 = 0, c2 = 0, c3 = 0;
};

// The bar cell's widths for the done, error and open parts of the
// 100-pixel bar: cn / sum x 100, ties to even.
int BarWidth(qint64 part, qint64 sum);

enum class RowMode { Plan, Work };

// One unit row (CR LF after each line). rowNo counts from 1; odd rows are
// white. In Work mode a unit outside the work shows "---" for the bar and
// the percentage.
QString UnitRow(int rowNo, const QString& text, const UnitCounts& counts, RowMode mode = RowMode::Plan,
                bool inWork = true);

// All rows of the course: for each root row (UNITID like '%0001'), its
// units recursively, units only, children ordered by UNITID. work is
// used in Work mode (nullptr: Plan mode).
QString BuildRows(const QString& connCourse, const SetWork* work = nullptr);

// Counts of VISITED "1", "2", "3" of the exercises of the whole course,
// or, for an assignment, of the exercises among the direct children of
// the assigned units. Root and unit rows are never counted.
// False when the course database could not be read.
bool CountStates(const QString& connCourse, const SetWork* work, qint64* c1, qint64* c2, qint64* c3);

// --- the pages -----------------------------------------------------------------

struct PlanInputs {
  QString scheduleType;  // gsScheduleType
  int scheduleDays = 0;  // giScheduleDays
  QDateTime start;       // gdScheduleStart
  QDateTime end;         // gdScheduleEnd
  QDateTime now;
  qint64 c1 = 0, c2 = 0, c3 = 0;
  QString rows;
};
// True when a plan is set: a type that is neither empty nor "NONE".
bool HasPlan(const QString& scheduleType);
// The "LXR" page from its template. Without a plan the page says so
// ("尚未設定學習計畫" for the plan and for the lateness, "---" for the
// dates and the expected count) and the rate is done / all exercises.
QString FillPlanPage(const QString& tmpl, const PlanInputs& in);

struct WorkInputs {
  SetWork work;
  QDateTime now;
  qint64 c1 = 0, c2 = 0, c3 = 0;
  QString rows;
};
// The "LXC" page from its template.
QString FillWorkPage(const QString& tmpl, const WorkInputs& in);

}  // namespace progresspage
