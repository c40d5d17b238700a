/*
 * Computes the learning-plan dialog's values without touching its window: mapping plan boxes to
 * day counts and names, checking typed day counts, moving plan dates, and producing the texts and
 * stored forms of a plan. Dates are written with "/" through DateToStr. StoreSchedule writes the
 * plan file and then sends the memo through the caller's request function, whose reply decides the
 * result.
 */
#include "dialogs/schedule.h"

#include "foundation/helpers.h"
#include "platform/files.h"

namespace {
const QString kSlash = QStringLiteral("/");
}  // namespace

QString PlanBoxName(int box) {
  // The custom box is named as plan type 0; a fixed box by its day count, so box 1 is
  // PlanTypeName(40). An out-of-range index also gives 0 days and so the same name as the custom
  // box.
  return box == kCustomPlanBox ? PlanTypeName(0) : PlanTypeName(PlanBoxDays(box));
}

int PlanBoxDays(int box) {
  static const int kDays[] = {20, 40, 60, 80};
  return box >= 0 && box < 4 ? kDays[box] : 0;
}

BoxMark MarkForDays(int days) {
  // For example 60 days marks box 2 with an empty field, while 45 marks box 4 with "45".
  for (int box = 0; box < 4; ++box)
    if (PlanBoxDays(box) == days) return {box, QString()};
  return {kCustomPlanBox, QString::number(days).trimmed()};
}

QString ScheduleRangeText(const SchedulePlan& plan) {
  if (!plan.hasPlan()) return QStringLiteral("請您在下方選擇一項本課程的進度計劃");
  return QStringLiteral("起迄日期:【") + DateToStr(plan.start, kSlash) + QStringLiteral("】至【") +
         DateToStr(plan.end, kSlash) + QStringLiteral("】共") + QString::number(plan.days) + QStringLiteral("天");
}

QString ScheduleStatusText(const QDate& today, const QDate& end, int total, int done) {
  // daysTo turns negative after the end date: an end two days before today gives -2 and the text
  // "已超過 2 日".
  const qint64 left = today.daysTo(end);
  const QString part = left < 0 ? QStringLiteral("已超過 ") + QString::number(-left) + QStringLiteral(" 日")
                                : QStringLiteral("餘 ") + QString::number(left) + QStringLiteral(" 日");
  return QStringLiteral("依進度，目前") + part + QStringLiteral("，尚有 ") + QString::number(total - done) +
         QStringLiteral(" 題未完成");
}

BoxChoice ChooseBox(int box, const QString& limitText) {
  // A fixed box ignores the field; an index outside 0..3 that is not the custom box gets 0 days
  // and no message.
  if (box != kCustomPlanBox) return {QString(), PlanBoxDays(box)};
  const QString t = limitText.trimmed();
  if (t.isEmpty()) return {QStringLiteral("2987"), 0};
  bool ok = false;
  const int days = t.toInt(&ok);
  // The custom field needs a whole number above 5: "5" or "abc" give "2988", "6" is accepted.
  if (!ok || days <= 5) return {QStringLiteral("2988"), 0};
  return {QString(), days};
}

SchedulePlan ApplyChoice(const SchedulePlan& plan, int box, int days) {
  SchedulePlan p = plan;
  p.type = PlanBoxName(box);
  p.days = days;
  // The end is the start plus the chosen days, so 40 days gives an end 40 calendar days after the
  // start.
  p.end = p.start.addDays(days);
  return p;
}

std::optional<int> ExtendDays(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  if (!ok || n < 1) return std::nullopt;
  return n;
}

SchedulePlan ExtendPlan(const SchedulePlan& plan, int n) {
  SchedulePlan p = plan;
  p.end = p.end.addDays(n);
  // A 40-day plan extended by 5 has its end 5 days later and counts 45 days again from the start.
  p.days = static_cast<int>(p.start.daysTo(p.end));
  return p;
}

// Key code 8 is Backspace; every other non-digit becomes 0.
int DayFieldKey(int keyAscii) { return (keyAscii >= '0' && keyAscii <= '9') || keyAscii == 8 ? keyAscii : 0; }

bool DayFieldDropsKey(const QString& keyText) {
  if (keyText.size() != 1) return false;
  const QChar c = keyText.at(0);
  // Control characters (Backspace, Tab, Return, Escape, Delete) are keys
  // that edit or move, not characters typed into the field.
  if (c.unicode() < 0x20 || c.unicode() == 0x7f) return false;
  return DayFieldKey(c.unicode()) == 0;
}

QString DayFieldText(const QString& text, int maxDigits) {
  QString digits;
  for (QChar c : text)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
  return digits.left(maxDigits);
}

PlanFile SchedulePlanFile(const QString& courseId, const QString& courseTitle, const SchedulePlan& plan) {
  // The course id is stored upper-cased and the day count as a number string.
  return PlanFile{courseId.toUpper(),          courseTitle,
                  plan.type,                   QString::number(plan.days).trimmed(),
                  DateToStr(plan.start, kSlash), DateToStr(plan.end, kSlash)};
}

QString ScheduleMemo(const SchedulePlan& plan) {
  // The memo is days, start and end joined by "@", dates in the same "/" form as the file.
  return QString::number(plan.days).trimmed() + QStringLiteral("@") + DateToStr(plan.start, kSlash).trimmed() +
         QStringLiteral("@") + DateToStr(plan.end, kSlash).trimmed();
}

bool StoreSchedule(const QString& path, const QString& courseId, const QString& courseTitle,
                   const SchedulePlan& plan, const QString& pno, const PlanMemoRequest& request) {
  // A course without a plan file is not given one here.
  if (FileExists(path)) WritePlanFile(path, SchedulePlanFile(courseId, courseTitle, plan));
  // Without an account the server keeps no plan, and none comes back.
  if (pno.isEmpty()) return true;
  // The request is sent with "PUT", the memo, the account number and the course id; a reply
  // starting with "ERR" returns false.
  const QString reply = request(QStringLiteral("PUT"), ScheduleMemo(plan), pno, courseId);
  return !reply.startsWith(QLatin1String("ERR"));
}
