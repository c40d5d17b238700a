// The progress report: its figures from a fixed clock, the organisation's
// work reply, the rows and pages from a small course, and the rebuild
// rule of the main window's command.
#include "foundation/dbconn.h"
#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "foundation/requests.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/progresspage.h"
#include "platform/big5.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/pump.h"
#include "platform/web/browserpane.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <gtest/gtest.h>

using namespace progresspage;

namespace {

// A fixed noon clock passed as "now", so elapsed days never depend on when the test runs. A plan
// starting at midnight on 2026/11/24 has run 18.5 days by it.
const QDateTime kNow(QDate(2026, 12, 12), QTime(12, 0, 0));

// Each case runs ComputePlanFigures with open, with-errors and done counts in c1, c2, c3 (the
// order CountStates fills them). Expected is total / days × elapsed days, rounded half to even,
// and lost is expected − c3. For example, (50+10+40) / 20 × 10.5 = 52.5 gives 52, and 52 − 40
// gives 12 behind.
TEST(ProgressFigures, PlanTable) {
  struct Case {
    const char* name;
    qint64 c1, c2, c3;
    int days;
    QDateTime start;
    // A positive lost means behind the plan and a negative one means ahead; expected always stays
    // within 0 … total.
    qint64 expected, lost;
  };
  // No days (0 or negative), no start, a start after now, or a plan already past its days all make
  // expected the whole total. With 80+0+20 that gives 100 expected and lost 100 − 20 = 80.
  const Case cases[] = {
      // 100 / 20 x 10.5 = 52.5, ties to even.
      {"worked example, behind", 50, 10, 40, 20, kNow.addSecs(-qint64(10.5 * 86400)), 52, 12},
      {"worked example, ahead", 30, 10, 60, 20, kNow.addSecs(-qint64(10.5 * 86400)), 52, -8},
      {"53.5 rounds up to even", 7, 0, 100, 2, kNow.addDays(-1), 54, -46},
      {"plan ended yesterday", 80, 0, 20, 20, kNow.addDays(-21), 100, 80},
      {"plan of 0 days", 80, 0, 20, 0, kNow.addDays(-3), 100, 80},
      {"negative days", 80, 0, 20, -5, kNow.addDays(-3), 100, 80},
      {"start in the future", 80, 0, 20, 20, kNow.addDays(2), 100, 80},
      {"no start date", 80, 0, 20, 20, QDateTime(), 100, 80},
      {"started right now", 80, 0, 20, 20, kNow, 0, -20},
      {"empty course", 0, 0, 0, 20, kNow.addDays(-3), 0, 0},
      {"beyond 16 bits", 40000, 0, 30000, 10, kNow.addDays(-5), 35000, 5000},
  };
  // Besides the table values, every case must keep expected between 0 and the total the figures
  // report.
  for (const Case& c : cases) {
    const PlanFigures f = ComputePlanFigures(c.c1, c.c2, c.c3, c.days, c.start, kNow);
    EXPECT_EQ(f.expected, c.expected) << c.name;
    EXPECT_EQ(f.lost, c.lost) << c.name;
    EXPECT_GE(f.expected, 0) << c.name;
    EXPECT_LE(f.expected, f.total) << c.name;
  }
  // A positive lost takes the behind wording. Zero and negative take the ahead wording with the
  // magnitude, so −8 shows 8.
  EXPECT_EQ(LostText(12), QString::fromUtf8("進度落後 12 題"));
  EXPECT_EQ(LostText(-8), QString::fromUtf8("進度超前 8 題"));
  EXPECT_EQ(LostText(0), QString::fromUtf8("進度超前 0 題"));
}

// Number texts use comma groups and a point with one fixed decimal. PercentText gives 100 × a / b,
// so 40/52 = 76.92 becomes 76.9, and a zero divisor gives 0.0 rather than failing.
TEST(ProgressFigures, NumberFormatsAreFixed) {
  EXPECT_EQ(FormatWhole(1234), "1,234");
  EXPECT_EQ(FormatWhole(0), "0");
  EXPECT_EQ(FormatOneDecimal(12.5), "12.5");
  EXPECT_EQ(FormatOneDecimal(0), "0.0");
  EXPECT_EQ(FormatOneDecimal(1234.56), "1,234.6");
  EXPECT_EQ(PercentText(40, 52), "76.9");
  EXPECT_EQ(PercentText(0, 52), "0.0");
  EXPECT_EQ(PercentText(5, 0), "0.0");
  EXPECT_EQ(RoundHalfEven(52.5), 52);
  EXPECT_EQ(RoundHalfEven(53.5), 54);
  EXPECT_EQ(BarWidth(1, 8), 12);  // 12.5 -> 12
  EXPECT_EQ(BarWidth(3, 8), 38);  // 37.5 -> 38
  // BarWidth is 100 × part / whole, rounded half to even; an empty whole gives a zero width.
  EXPECT_EQ(BarWidth(0, 0), 0);
}

TEST(ProgressFigures, EndDays) {
  // The last day ends at 23:59:59: a plan ending today still has 0 days.
  EXPECT_EQ(EndDaysText(QDateTime(kNow.date(), QTime()), kNow), QString::fromUtf8("<font color='#0000FF'>尚有 0 日</font>"));
  // A past end shows red with the days already passed, counted by calendar date.
  EXPECT_EQ(EndDaysText(QDateTime(kNow.date().addDays(-1), QTime()), kNow),
            QString::fromUtf8("<font color='#FF0000'>已超過 1 日</font>"));
  // A future end shows blue with the days left: 12/22 against 12/12 gives 10.
  EXPECT_EQ(EndDaysText(QDateTime(kNow.date().addDays(10), QTime()), kNow),
            QString::fromUtf8("<font color='#0000FF'>尚有 10 日</font>"));
  // A missing end date yields no text at all.
  EXPECT_TRUE(EndDaysText(QDateTime(), kNow).isEmpty());
}

// Replies have the form OK_deadline#count#unit|unit. Fields are trimmed and empty unit ids
// dropped. Anything without OK_, or with no unit left, parses as unassigned with deadline "---"
// and count 0.
TEST(ProgressWork, ReplyTable) {
  struct Case {
    const char* reply;
    bool assigned;
    const char* deadline;
    qint64 count;
    QStringList units;
  };
  const Case cases[] = {
      {"OK_2027/1/31#4#E1U1|E1U2", true, "2027/1/31", 4, {"E1U1", "E1U2"}},
      {"OK_ 2027/1/31 # 4 # E1U1 | | E1U2 ", true, "2027/1/31", 4, {"E1U1", "E1U2"}},
      {"OK_", false, "---", 0, {}},
      {"OK_2027/1/31#4", false, "---", 0, {}},
      {"OK_2027/1/31#4#", false, "---", 0, {}},
      {"OK_2027/1/31#4#||", false, "---", 0, {}},
      {"ERR_NO_WORK", false, "---", 0, {}},
      {"ERR_CONNECT_FAILED", false, "---", 0, {}},
      {"", false, "---", 0, {}},
  };
  for (const Case& c : cases) {
    const SetWork w = ParseSetWorkReply(QString::fromUtf8(c.reply));
    EXPECT_EQ(w.assigned, c.assigned) << c.reply;
    EXPECT_EQ(w.deadlineText, c.deadline) << c.reply;
    EXPECT_EQ(w.assignedCount, c.count) << c.reply;
    EXPECT_EQ(w.units, c.units) << c.reply;
  }
  // The deadline text is also parsed into a date, which the page and schedule use.
  const SetWork w = ParseSetWorkReply("OK_2027/1/31#4#U1|U2");
  EXPECT_EQ(w.deadline.date(), QDate(2027, 1, 31));
  EXPECT_TRUE(InAssignedWork(w, "U1"));
  EXPECT_FALSE(InAssignedWork(w, "U10")) << "an id is matched whole";
  EXPECT_FALSE(InAssignedWork(w, "U"));
  // An unassigned SetWork accepts every unit, so the whole course is reported.
  EXPECT_TRUE(InAssignedWork(ParseSetWorkReply("ERR_NO_WORK"), "U10")) << "no assignment: the whole course";
}

// A course: root R0001 with unit U1 (two exercises, both done), U2 (no
// exercises, with a sub-unit U21 of three exercises: one done, one with
// errors, one open), and U10 (one open exercise).
struct ProgressCourse : ::testing::Test {
  // The temporary work folder that holds the course folder and the basic templates.
  testenv::WorkRoot root;
  QString basic;
  // Course C01 gets a unit tree where isexercise '1' marks exercises and VISITED is 1 open, 2 with
  // errors, 3 done. The two page templates are copied from the source tree into basic.
  void SetUp() override {
    gsCourseId = "C01";
    const QString folder = root.work() + "/C01";
    QDir().mkpath(folder);
    basic = root.work() + "/basic";
    QDir().mkpath(basic);
    for (const char* f : {"study.tmp.htm", "studyLXC.tmp.htm"})
      QFile::copy(QStringLiteral(LEXORIN_BASIC_SOURCE "/") + f, basic + "/" + f);
    // Root and unit rows carry VISITED '1' like open exercises, so any count has to filter on
    // isexercise.
    Database::Create(folder + "/Lexorin.mdb")
        ->execScript(
            "CREATE TABLE unittree (UNITID TEXT COLLATE NOCASE, PARENT TEXT COLLATE NOCASE, TEXT TEXT, "
            "  isexercise TEXT, teachnotes TEXT, VISITED TEXT);"
            "INSERT INTO unittree VALUES ('R0001', '', 'Course', '0', '', '1');"
            "INSERT INTO unittree VALUES ('U1', 'R0001', 'Unit <1>', '0', '', '1');"
            "INSERT INTO unittree VALUES ('Q1', 'U1', 'q', '1', '', '3');"
            "INSERT INTO unittree VALUES ('Q2', 'U1', 'q', '1', '', '3');"
            "INSERT INTO unittree VALUES ('U2', 'R0001', 'Unit 2', '0', '', '1');"
            "INSERT INTO unittree VALUES ('U21', 'U2', 'Unit 2.1', '0', '', '1');"
            "INSERT INTO unittree VALUES ('Q3', 'U21', 'q', '1', '', '3');"
            "INSERT INTO unittree VALUES ('Q4', 'U21', 'q', '1', '', '2');"
            "INSERT INTO unittree VALUES ('Q5', 'U21', 'q', '1', '', '1');"
            "INSERT INTO unittree VALUES ('U10', 'R0001', 'Unit 10', '0', '', '1');"
            "INSERT INTO unittree VALUES ('Q6', 'U10', 'q', '1', '', '1');");
    // An empty error-sentence table next to the course, for code that opens the user database.
    Database::Create(folder + "/userData.mdb")
        ->execScript("CREATE TABLE errsentence (id TEXT, sentence TEXT, errcode TEXT COLLATE NOCASE, date TEXT);");
    // Called last, once gsCourseId and both database files exist; the tests then reach the course
    // through gsConnCourse.
    SetConnStrings();
  }
  // The rows of the page, one string per <TR ...> ... </TR>.
  static QStringList Rows(const QString& html) {
    QStringList rows;
    qsizetype at = 0;
    // Each row string runs from its opening tag up to, but not including, "</TR>". The search
    // resumes at that closing tag, so the next row is found after it.
    while ((at = html.indexOf("<TR vAlign=center", at)) >= 0) {
      const qsizetype end = html.indexOf("</TR>", at);
      rows << html.mid(at, end - at);
      at = end;
    }
    return rows;
  }
};

// Without an assignment BuildRows gives one row per unit and none for the root R0001.
TEST_F(ProgressCourse, RowsOfUnits) {
  const QStringList rows = Rows(BuildRows(gsConnCourse));
  // Unit ids compare as text, so U10 sorts before U2.
  ASSERT_EQ(rows.size(), 4);  // U1, U10, U2, U21 (ordered by UNITID, depth first)
  // A unit all done: one done part of 100 pixels and "100%"; first row white.
  EXPECT_TRUE(rows[0].startsWith("<TR vAlign=center bgColor=#FFFFFF>"));
  // The title "Unit <1>" is HTML-escaped in the row.
  EXPECT_TRUE(rows[0].contains("&nbsp;Unit &lt;1&gt;</font>"));
  EXPECT_TRUE(rows[0].contains("<IMG height=20 src='LN_Left.bmp'><IMG height=20 src='LN_1.bmp' width=100>"
                               "<IMG height=20 src='LN_CUT.bmp'><IMG height=20 src='LN_RIGHT.bmp'></TD>"));
  EXPECT_TRUE(rows[0].contains("<FONT Color='#0000FF'>100%</FONT>"));
  // Row colours alternate, white first and then #CDDBC6.
  EXPECT_TRUE(rows[1].startsWith("<TR vAlign=center bgColor=#CDDBC6>"));
  // A unit without exercises: navy text and one cell spanning the rest.
  EXPECT_TRUE(rows[2].contains("<font color='#000080'>&nbsp;Unit 2</font>"));
  // The span of 7 fills the counts and bar columns, so no bar images appear.
  EXPECT_TRUE(rows[2].contains("<TD colspan=7 class=style8 height=32></TD>"));
  EXPECT_FALSE(rows[2].contains("LN_"));
  // Three exercises: one done, one with errors, one open (33 each).
  EXPECT_TRUE(rows[3].contains("<TD class=style8 width=60 height=22>3</TD>\r\n"
                               "   <TD class=style8 width=60 height=22>1</TD>\r\n"
                               "   <TD class=style8 width=60 height=22>1</TD>\r\n"
                               "   <TD class=style8 width=60 height=22>1</TD>"));
  // Each part is 100 × 1/3 = 33.3, giving 33 pixels. The bar runs done, with errors, cut marker,
  // then open.
  EXPECT_TRUE(rows[3].contains("src='LN_1.bmp' width=33><IMG height=20 src='LN_2.bmp' width=33>"
                               "<IMG height=20 src='LN_CUT.bmp'><IMG height=20 src='LN_0.bmp' width=33>"));
  // Rows show a whole-number percent, done over total: 1 of 3 is 33%.
  EXPECT_TRUE(rows[3].contains(">33%</FONT>"));
}

// With an assignment, units outside it get "---" in place of a bar. Counts cover only exercises
// whose parent is an assigned unit.
TEST_F(ProgressCourse, WorkRowsAndCounts) {
  const SetWork work = ParseSetWorkReply("OK_2027/1/31#3#U21");
  const QStringList rows = Rows(BuildRows(gsConnCourse, &work));
  ASSERT_EQ(rows.size(), 4);
  EXPECT_TRUE(rows[0].contains("<TD class=style8 align=left>---</TD>")) << "U1 is not assigned";
  EXPECT_TRUE(rows[1].contains("<TD class=style8 align=left>---</TD>")) << "U10 is not assigned";
  EXPECT_TRUE(rows[3].contains("LN_1.bmp")) << "U21 is assigned";
  qint64 c1 = 0, c2 = 0, c3 = 0;
  ASSERT_TRUE(CountStates(gsConnCourse, &work, &c1, &c2, &c3));
  // U21 holds Q3 done, Q4 with errors and Q5 open, so one of each.
  EXPECT_EQ(QList<qint64>({c1, c2, c3}), QList<qint64>({1, 1, 1}));
  // "U1" never counts the children of "U10"; quotes stay data.
  const SetWork tricky = ParseSetWorkReply("OK_2027/1/31#3#U1|x' or '1'='1");
  ASSERT_TRUE(CountStates(gsConnCourse, &tricky, &c1, &c2, &c3));
  // Only U1's two done exercises count. The id carrying quotes matches no unit and adds nothing.
  EXPECT_EQ(QList<qint64>({c1, c2, c3}), QList<qint64>({0, 0, 2}));
  // The whole course counts its six exercises, never the root or unit
  // rows (their state is "1" too).
  const SetWork none = ParseSetWorkReply("ERR_NO_WORK");
  ASSERT_TRUE(CountStates(gsConnCourse, &none, &c1, &c2, &c3));
  // Q5 and Q6 are open, Q4 has errors and Q1–Q3 are done, giving {2, 1, 3}.
  EXPECT_EQ(QList<qint64>({c1, c2, c3}), QList<qint64>({2, 1, 3}));
  // An assigned unit whose children are sub-units counts no exercise.
  const SetWork parentOnly = ParseSetWorkReply("OK_2027/1/31#3#U2");
  ASSERT_TRUE(CountStates(gsConnCourse, &parentOnly, &c1, &c2, &c3));
  EXPECT_EQ(QList<qint64>({c1, c2, c3}), QList<qint64>({0, 0, 0}));
}

TEST_F(ProgressCourse, PagesFromTheTemplates) {
  PlanInputs in;
  in.scheduleType = QString::fromUtf8("日以繼夜型");
  in.scheduleDays = 20;
  in.start = QDateTime(QDate(2026, 11, 24), QTime());
  in.end = QDateTime(QDate(2026, 12, 20), QTime());
  in.now = kNow;
  // A null assignment counts the whole course, {2, 1, 3}, into the plan inputs.
  CountStates(gsConnCourse, nullptr, &in.c1, &in.c2, &in.c3);
  in.rows = BuildRows(gsConnCourse);
  const QString tmpl = ReadBig5File2(basic + "/study.tmp.htm");
  const QString plan = FillPlanPage(tmpl, in);
  // Any "##" left would mean a template placeholder was not filled.
  EXPECT_FALSE(plan.contains("##")) << plan.toStdString();
  EXPECT_TRUE(plan.contains(QString::fromUtf8("日以繼夜型（20日完成）")));
  EXPECT_TRUE(plan.contains("2026/11/24"));
  // An end of 12/20 against the 12/12 clock leaves 8 days.
  EXPECT_TRUE(plan.contains(QString::fromUtf8("尚有 8 日")));
  // 6 exercises, 18.5 days of 20: 5.55 -> 6 expected, 3 done.
  EXPECT_TRUE(plan.contains(QString::fromUtf8("6<br><font color='#008800'>(總題數 6)</font>")));
  EXPECT_TRUE(plan.contains(QString::fromUtf8("進度落後 3 題")));
  // The lateness wording must appear once, not doubled.
  EXPECT_FALSE(plan.contains(QString::fromUtf8("進度落後 進度")));
  // 3 done of 6 exercises gives 50.0%.
  EXPECT_TRUE(plan.contains("50.0%"));
  // U1's row, all done, is embedded in the filled page.
  EXPECT_TRUE(plan.contains("LN_1.bmp' width=100>"));

  // No plan (the plan dialog closed at first start): no dates, no
  // lateness, the rate against the whole course.
  for (const char* type : {"NONE", ""}) {
    PlanInputs none = in;
    none.scheduleType = QString::fromUtf8(type);
    none.scheduleDays = 0;
    none.start = QDateTime();
    none.end = QDateTime(QDate(2000, 1, 1), QTime(23, 59, 59));
    const QString page = FillPlanPage(tmpl, none);
    SCOPED_TRACE(type);
    EXPECT_FALSE(page.contains("##")) << page.toStdString();
    EXPECT_TRUE(page.contains(QString::fromUtf8("尚未設定學習計畫")));
    for (const char* absent : {"NONE", "2000/1/1", "已超過", "尚有", "進度落後", "進度超前", "日完成"})
      EXPECT_FALSE(page.contains(QString::fromUtf8(absent))) << absent;
    // With no plan the expected figure shows "---" beside the total.
    EXPECT_TRUE(page.contains(QString::fromUtf8("---<br><font color='#008800'>(總題數 6)</font>")));
    EXPECT_TRUE(page.contains("50.0%"));
  }

  WorkInputs w;
  w.work = ParseSetWorkReply("OK_2027/1/31#3#U21");
  w.now = kNow;
  CountStates(gsConnCourse, &w.work, &w.c1, &w.c2, &w.c3);
  w.rows = BuildRows(gsConnCourse, &w.work);
  // The work template fills from the assignment: only U21's rows and its three exercises.
  const QString work = FillWorkPage(ReadBig5File2(basic + "/studyLXC.tmp.htm"), w);
  EXPECT_FALSE(work.contains("##")) << work.toStdString();
  EXPECT_TRUE(work.contains("2027/1/31"));
  // The total shown is the three exercises under U21, not the six of the course.
  EXPECT_TRUE(work.contains(QString::fromUtf8("3<br><font color='#008800'>(總題數 3)</font>")));
  // 1 done of 3 gives 33.3% to one decimal.
  EXPECT_TRUE(work.contains("33.3%"));
}

// A unit title and a plan name holding markup and quotes show as text in
// the page as the browser shows it.
TEST_F(ProgressCourse, HostileUnitTitleShowsAsText) {
  // A title with markup, single and double quotes and non-ASCII text, stored verbatim through a
  // bound parameter.
  const QString hostile = QString::fromUtf8("<img src=x onerror=\"document.title='pwned'\">it's \"單元\"");
  ExecuteSql(gsConnCourse, "update unittree set TEXT = ? where UNITID = 'U1'", {hostile});
  PlanInputs in;
  in.scheduleType = "<b id='plan'>x</b>";
  in.scheduleDays = 20;
  in.start = QDateTime(QDate(2026, 12, 1), QTime());
  in.end = QDateTime(QDate(2026, 12, 20), QTime());
  in.now = kNow;
  in.rows = BuildRows(gsConnCourse);
  // The page is written in Big5 and loaded from file in a real browser pane, so the check covers
  // what the browser renders.
  WriteBig5File(basic + "/study.htm", FillPlanPage(ReadBig5File2(basic + "/study.tmp.htm"), in));
  BrowserPane pane;
  pane.resize(600, 400);
  pane.show();
  pane.Navigate(QUrl::fromLocalFile(basic + "/study.htm").toString());
  ASSERT_TRUE(pane.WaitLoaded());
  // Gives any script that the page might run time to act before the checks.
  PumpFor(300);
  EXPECT_NE(pane.RunScript("document.title").toString(), "pwned");
  // Neither the title's image nor the plan name's bold element became a real element.
  EXPECT_EQ(pane.RunScript("document.querySelectorAll('img[src=x], #plan').length").toInt(), 0);
  // The title's text, quotes included, appears literally in the page text.
  EXPECT_TRUE(pane.RunScript("document.body.textContent.indexOf(" + QString("'it\\'s \"") + QString::fromUtf8("單元") +
                             "\"') >= 0").toBool());
}

// The plan globals are set around the real current time: two days in, eight to go.
TEST_F(ProgressCourse, TheCommandRebuildsOnlyWhenDirty) {
  gsEdition = "LXR";
  gsScheduleType = QString::fromUtf8("自訂型");
  giScheduleDays = 10;
  gdScheduleStart = QDateTime::currentDateTime().addDays(-2);
  gdScheduleEnd = QDateTime::currentDateTime().addDays(8);
  gbMainLoaded = true;
  auto* f = new frmMain();
  f->show();
  DoEvents();
  const QString page = basic + "/study.htm";
  gbProgressDirty = true;
  // With the flag set, command 0 builds study.htm from the template and shows it.
  f->picMenus_Click(0);
  ASSERT_TRUE(QFileInfo::exists(page));
  // A successful build clears the flag, and the window ends enabled.
  EXPECT_FALSE(gbProgressDirty);
  EXPECT_TRUE(f->isEnabled());
  EXPECT_EQ(f->infoMenuTag(2), "CLICK");
  EXPECT_TRUE(f->lastPageUrl().endsWith("/basic/study.htm")) << f->lastPageUrl().toStdString();
  const QString first = FromBig5(testenv::ReadFile(page));
  EXPECT_TRUE(first.contains(QString::fromUtf8("自訂型（10日完成）")));

  // Records change behind the page's back: not rebuilt until dirty.
  ExecuteSql(gsConnCourse, "update unittree set VISITED = '3' where UNITID = 'Q6'");
  // With the flag clear the command shows the old page and leaves the file untouched.
  f->picMenus_Click(0);
  EXPECT_EQ(FromBig5(testenv::ReadFile(page)), first);
  gbProgressDirty = true;
  f->picMenus_Click(0);
  // Once marked dirty, the rebuilt page reflects Q6 now being done.
  EXPECT_NE(FromBig5(testenv::ReadFile(page)), first);

  // A page that cannot be built (template gone) still ends with the
  // window enabled; the flag stays set for the next try.
  QFile::remove(basic + "/study.tmp.htm");
  gbProgressDirty = true;
  f->picMenus_Click(0);
  // A failed build leaves the flag set, so the next command tries again.
  EXPECT_TRUE(gbProgressDirty);
  EXPECT_TRUE(f->isEnabled());
  // Unload, then DoEvents to let the close run before the next test.
  f->Unload();
  DoEvents();
}

TEST_F(ProgressCourse, WorkCommandOnTheStandIn) {
  testenv::LocalService svc;
  root.pointServersAt(svc.baseUrl());
  gsEdition = "LXC";
  gsPno = "demo01";
  // Registers an assignment for user demo01 on course C01 at the local service before the window
  // opens.
  ASSERT_EQ(PostPage(svc.baseUrl(), "_admin/setwork",
                     {{"regid", "demo01"}, {"courseId", "C01"}, {"deadline", "2027/2/28"}, {"assigned", "3"},
                      {"units", "U21"}})
                .text,
            "OK");
  gbMainLoaded = true;
  auto* f = new frmMain();
  f->show();
  DoEvents();
  gbProgressDirty = true;
  // The command fetches the assignment from the service and builds the work page from it.
  f->picMenus_Click(0);
  const QString page = FromBig5(testenv::ReadFile(basic + "/study.htm"));
  EXPECT_TRUE(page.contains("2027/2/28"));
  // The fetched deadline is also written into gdScheduleEnd.
  EXPECT_EQ(gdScheduleEnd.date(), QDate(2027, 2, 28));
  EXPECT_EQ(f->progressWorkUnits, "U21");
  // U21 holds 1 done of 3 exercises, giving 33.3%.
  EXPECT_TRUE(page.contains("33.3%"));
  f->Unload();
  DoEvents();
}

}  // namespace
