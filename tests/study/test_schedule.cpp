// The plan dialog's rules: box marks, choices, extension, texts and what
// is stored.
#include "dialogs/schedule.h"

#include <gtest/gtest.h>

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }
QDate D(int y, int m, int d) { return QDate(y, m, d); }

TEST(SchedulePlan, DaysMarkTheirBox) {
  struct Case {
    int days;
    int box;
    const char* limit;
  } cases[] = {{20, 0, ""}, {40, 1, ""}, {60, 2, ""}, {80, 3, ""}, {45, 4, "45"}, {6, 4, "6"}};
  for (const Case& c : cases) {
    const BoxMark m = MarkForDays(c.days);
    EXPECT_EQ(m.box, c.box) << c.days;
    EXPECT_EQ(m.limitText, QString(c.limit)) << c.days;
  }
  // 40 typed as a custom plan keeps the custom name but shows as box 1.
  const BoxChoice typed = ChooseBox(kCustomPlanBox, "40");
  ASSERT_TRUE(typed.messageId.isEmpty());
  const SchedulePlan plan = ApplyChoice({"NONE", 0, D(2026, 3, 1), D(2000, 1, 1)}, kCustomPlanBox, typed.days);
  EXPECT_EQ(plan.type, U("自訂期限型"));
  EXPECT_EQ(plan.days, 40);
  EXPECT_EQ(MarkForDays(plan.days).box, 1);
  EXPECT_TRUE(MarkForDays(plan.days).limitText.isEmpty());
}

TEST(SchedulePlan, ChoosingABox) {
  struct Case {
    int box;
    const char* limit;
    const char* message;
    int days;
  } cases[] = {
      {4, "", "2987", 0},   {4, "   ", "2987", 0}, {4, "5", "2988", 0}, {4, "0", "2988", 0},
      {4, "6", "", 6},      {4, " 120 ", "", 120}, {0, "", "", 20},    {3, "7", "", 80},
  };
  for (const Case& c : cases) {
    const BoxChoice r = ChooseBox(c.box, c.limit);
    EXPECT_EQ(r.messageId, QString(c.message)) << c.box << " '" << c.limit << "'";
    EXPECT_EQ(r.days, c.days) << c.box << " '" << c.limit << "'";
  }
  // A new plan counts from the existing start, never from today.
  const SchedulePlan p = ApplyChoice({U("勤奮好學型"), 40, D(2026, 1, 31), D(2026, 3, 12)}, 0, 20);
  EXPECT_EQ(p.type, U("日以繼夜型"));
  EXPECT_EQ(p.start, D(2026, 1, 31));
  EXPECT_EQ(p.end, D(2026, 2, 20));
}

TEST(SchedulePlan, Extending) {
  EXPECT_FALSE(ExtendDays(""));
  EXPECT_FALSE(ExtendDays("0"));
  EXPECT_EQ(ExtendDays("7"), 7);
  const SchedulePlan p = ExtendPlan({U("勤奮好學型"), 40, D(2026, 1, 1), D(2026, 2, 10)}, 25);
  EXPECT_EQ(p.end, D(2026, 3, 7));
  EXPECT_EQ(p.days, 65);  // counted again from the start, across February
  EXPECT_EQ(p.type, U("勤奮好學型"));
}

TEST(SchedulePlan, Texts) {
  const QDate end = D(2026, 4, 19);
  struct Case {
    QDate today;
    const char* text;
  } cases[] = {
      {end, "依進度，目前餘 0 日，尚有 12 題未完成"},
      {end.addDays(1), "依進度，目前已超過 1 日，尚有 12 題未完成"},
      {end.addDays(-3), "依進度，目前餘 3 日，尚有 12 題未完成"},
  };
  for (const Case& c : cases) EXPECT_EQ(ScheduleStatusText(c.today, end, 30, 18), U(c.text));
  EXPECT_EQ(ScheduleRangeText({U("勤奮好學型"), 40, D(2026, 3, 10), end}),
            U("起迄日期:【2026/3/10】至【2026/4/19】共40天"));
  EXPECT_EQ(ScheduleRangeText({"NONE", 0, {}, {}}), U("請您在下方選擇一項本課程的進度計劃"));
}

TEST(SchedulePlan, StoredLinesAndMemo) {
  const SchedulePlan p{U("自訂期限型"), 45, D(2026, 1, 5), D(2026, 2, 19)};
  const PlanFile f = SchedulePlanFile("eng101", U("英文句型入門"), p);
  EXPECT_EQ(QStringList({f.key, f.name, f.type, f.days, f.start, f.end}),
            QStringList({"ENG101", U("英文句型入門"), U("自訂期限型"), "45", "2026/1/5", "2026/2/19"}));
  EXPECT_EQ(ScheduleMemo(p), "45@2026/1/5@2026/2/19");
}

TEST(SchedulePlan, DayFields) {
  for (int key : std::initializer_list<int>{'0', '5', '9', 8}) EXPECT_EQ(DayFieldKey(key), key);
  for (int key : std::initializer_list<int>{'a', '-', ' ', '.', 13, 22}) EXPECT_EQ(DayFieldKey(key), 0) << key;
  EXPECT_EQ(DayFieldText(" 4 5x"), "45");
  EXPECT_EQ(DayFieldText("12345"), "123");
  EXPECT_EQ(DayFieldText(U("３0")), "0");  // full-width digits are not digits here
  EXPECT_EQ(DayFieldText("1079", 4), "1079");  // a stored plan longer than three digits
  // Key presses: only printable non-digits are dropped; Qt gives Delete,
  // Tab, Return, Escape and Backspace a control character as their text.
  const struct {
    QString text;
    bool dropped;
  } keys[] = {{"7", false}, {"a", true}, {"-", true}, {" ", true}, {U("３"), true}, {"\b", false},
              {"\t", false}, {"\r", false}, {"\x1b", false}, {"\x7f", false}, {"", false}};
  for (const auto& k : keys) EXPECT_EQ(DayFieldDropsKey(k.text), k.dropped) << k.text.toStdString();
}

}  // namespace
