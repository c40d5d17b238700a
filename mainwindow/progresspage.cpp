/*
 * Builds the HTML of the progress page from the course's unittree table: totals of exercises by
 * VISITED state, one table row per unit, and the template's ##…## markers filled in. BuildRows
 * finds the root rows, reads the tree once with ReadTree, and walks it depth-first through
 * ChildRows, which formats each unit with UnitRow. CountStates counts exercises in states 1, 2 and
 * 3 across the course or an assigned set of units; state 3 counts as done. FillPlanPage and
 * FillWorkPage then substitute those figures, formatted with a fixed locale, into a plan template
 * or an assigned-work template.
 */
#include "mainwindow/progresspage.h"

#include "foundation/helpers.h"
#include "foundation/htmltext.h"
#include "platform/db.h"
#include "platform/pump.h"

#include <QHash>
#include <QLocale>
#include <QVector>
#include <memory>
#include <QSet>
#include <cmath>

namespace progresspage {
namespace {

// Every generated row line ends with CRLF.
const QString kCrLf = QStringLiteral("\r\n");

// A fixed locale: digit grouping with "," and "." as the decimal point,
// whatever the machine's own settings are.
const QLocale& Fixed() {
  static const QLocale l(QLocale::English, QLocale::UnitedStates);
  return l;
}

// ok is only ever set to false, never back to true, so a caller starts it at true and can share it
// across several counts. An empty result counts as 0.
qint64 CountOf(const QString& conn, const QString& sql, const SqlParams& params, bool* ok) {
  Recordset rs = Recordset::Open(conn, sql, params);
  if (!rs.ok()) {
    if (ok) *ok = false;
    return 0;
  }
  return rs.EOF_() ? 0 : rs.Field(0).toLongLong();
}

// Days (with fraction) from a to b.
double DaysBetween(const QDateTime& a, const QDateTime& b) {
  // Negative when b is earlier than a. Example: 36 hours apart gives 1.5.
  return static_cast<double>(a.msecsTo(b)) / (24.0 * 3600.0 * 1000.0);
}

// The unit tree read whole: one statement for every row, children listed
// under their parent in UNITID order, and each parent's counts added up on
// the way. Parent links match as "PARENT = ?" did on the course's NOCASE
// columns: ASCII letters without regard to case, a NULL parent never.
struct Tree {
  struct Row {
    QString id;  // UNITID, trimmed
    QString text;
    bool unit = false;  // isexercise "0"
  };
  QVector<Row> rows;
  QHash<QString, QVector<int>> children;  // NoCaseKey(PARENT) -> rows
  QHash<QString, UnitCounts> counts;      // NoCaseKey(PARENT) -> direct children
  bool ok = false;
};

Tree ReadTree(const QString& conn) {
  Tree t;
  std::shared_ptr<Database> db = Database::Shared(conn);
  if (!db) return t;
  Statement st(*db, QStringLiteral("select * from unittree order by UNITID"), true);
  if (!st.ok()) return t;
  // Columns are found by name without regard to case, and the first match wins. A missing column
  // stays -1, and col() then yields an empty string. Without isexercise no row is a unit, so the
  // tree has no rows.
  int cId = -1, cParent = -1, cText = -1, cEx = -1, cVisited = -1;
  for (int i = 0; i < st.columnCount(); ++i) {
    const QString n = st.columnName(i);
    auto is = [&](const char* name) { return n.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("UNITID") && cId < 0) cId = i;
    if (is("PARENT") && cParent < 0) cParent = i;
    if (is("TEXT") && cText < 0) cText = i;
    if (is("isexercise") && cEx < 0) cEx = i;
    if (is("VISITED") && cVisited < 0) cVisited = i;
  }
  auto col = [&](int i) { return i < 0 ? QString() : st.text(i); };
  while (st.next()) {
    const QString ex = col(cEx);
    // Only units get rows: an exercise only counts for its parent.
    const bool unit = ex.trimmed() == QLatin1String("0");
    // Rows with a NULL parent or no PARENT column add no child link and no counts.
    if (cParent >= 0 && !st.isNull(cParent)) {
      const QString key = NoCaseKey(st.text(cParent));
      // The index is taken before the row is appended below. Both steps happen only for units, so
      // the index is exactly the row's future position in rows.
      if (unit) t.children[key].append(static_cast<int>(t.rows.size()));
      UnitCounts& c = t.counts[key];
      // "= '1'" on a NOCASE column: the text itself, digits have no case.
      // The row's figures are of exercises, as its count is: a sub-unit is
      // no exercise of its own.
      if (ex == QLatin1String("1")) {
        ++c.ex;
        const QString v = col(cVisited);
        if (v == QLatin1String("1"))
          ++c.c1;
        else if (v == QLatin1String("2"))
          ++c.c2;
        else if (v == QLatin1String("3"))
          ++c.c3;
      }
    }
    if (unit) t.rows.append(Tree::Row{col(cId).trimmed(), col(cText), true});
  }
  // ok reports whether stepping ran to the end. BuildRows drops a partly read tree entirely.
  t.ok = st.done();
  return t;
}

// The rows of the children of parentId, recursively. seen guards against
// a tree whose parent links loop.
void ChildRows(const Tree& tree, const QString& parentId, const SetWork* work, int* rowNo, QString* out,
               QSet<QString>* seen, ThrottledPump& pump) {
  const auto kids = tree.children.constFind(NoCaseKey(parentId));
  if (kids == tree.children.constEnd()) return;
  for (int index : *kids) {
    pump();
    const Tree::Row& r = tree.rows.at(index);
    if (!r.unit) continue;
    // Ids are remembered in lower case. A unit reached a second time, through a loop or a second
    // parent, is skipped, so it prints at most once.
    if (seen->contains(r.id.toLower())) continue;
    seen->insert(r.id.toLower());
    ++*rowNo;
    // A unit with no direct children gets default UnitCounts, which show as a row without figures.
    const UnitCounts counts = tree.counts.value(NoCaseKey(r.id));
    if (work)
      *out += UnitRow(*rowNo, r.text, counts, RowMode::Work, InAssignedWork(*work, r.id));
    else
      *out += UnitRow(*rowNo, r.text, counts);
    // Depth-first: each unit's own children follow it before its next sibling. The running rowNo
    // alternates the row colours.
    ChildRows(tree, r.id, work, rowNo, out, seen, pump);
  }
}

const QString kNoPlan = QStringLiteral("尚未設定學習計畫");
const QString kNoValue = QStringLiteral("---");

// Without a plan there are no dates, no expected count and no lateness:
// the page says so and measures the done exercises against the course.
QString FillNoPlanPage(QString t, const PlanInputs& in) {
  // Negative counts are clamped to 0, as in ComputePlanFigures.
  const qint64 total = std::max<qint64>(0, in.c1) + std::max<qint64>(0, in.c2) + std::max<qint64>(0, in.c3);
  const qint64 done = std::max<qint64>(0, in.c3);
  t.replace(QStringLiteral("##scheduleType##"), kNoPlan);
  t.replace(QStringLiteral("##dayStart##"), kNoValue);
  t.replace(QStringLiteral("##dayEnd##"), kNoValue);
  t.replace(QStringLiteral("##endDays##"), QString());
  t.replace(QStringLiteral("進度落後 ##rec_lost## 題"), QStringLiteral("##rec_lost##"));
  t.replace(QStringLiteral("##today##"), DateToStr(in.now, QStringLiteral("/")));
  t.replace(QStringLiteral("##rec_all##"), kNoValue + QStringLiteral("<br><font color='#008800'>(總題數 ") +
                                               FormatWhole(total) + QStringLiteral(")</font>"));
  t.replace(QStringLiteral("##rec_finish##"), FormatWhole(done));
  // Without a plan, the percentage is done against every exercise in the course.
  t.replace(QStringLiteral("##rec_percent##"), PercentText(done, total));
  t.replace(QStringLiteral("##rec_lost##"), kNoPlan);
  t.replace(QStringLiteral("##elements##"), in.rows);
  return t;
}

}  // namespace

qint64 RoundHalfEven(double v) {
  if (!std::isfinite(v)) return 0;
  // With the default rounding mode, 2.5 gives 2 and 3.5 gives 4. Infinities and NaN give 0.
  return static_cast<qint64>(std::nearbyint(v));  // the default rounding mode is to nearest, ties to even
}

QString FormatWhole(qint64 v) {
  // Below 1,000 there is nothing to group: the digits alone, as the
  // locale writes them, without its cost for every cell of every row.
  if (v >= 0 && v < 1000) return QString::number(v);
  // Example: 1234567 gives "1,234,567". Negative numbers also go through the locale.
  return Fixed().toString(v);
}

QString FormatOneDecimal(double v) {
  if (!std::isfinite(v)) v = 0;
  // Round half away from zero at one decimal first, so 0.05 gives "0.1".
  const double r = std::round(v * 10.0) / 10.0;
  return Fixed().toString(r, 'f', 1);
}

qint64 ExpectedCount(qint64 total, int planDays, const QDateTime& start, const QDateTime& now) {
  if (total <= 0) return 0;
  // With no plan length, an invalid start or a start still in the future, the whole total is
  // expected.
  if (planDays <= 0 || !start.isValid() || start > now) return total;
  const double elapsed = std::max(0.0, DaysBetween(start, now));
  if (elapsed > planDays) return total;
  // Example: 120 exercises over 30 days, 7.5 days in, gives 120/30*7.5 = 30. Once elapsed days
  // exceed the plan, the full total is expected.
  const qint64 expected = RoundHalfEven(static_cast<double>(total) / planDays * elapsed);
  return std::clamp<qint64>(expected, 0, total);
}

PlanFigures ComputePlanFigures(qint64 c1, qint64 c2, qint64 c3, int planDays, const QDateTime& start,
                               const QDateTime& now) {
  PlanFigures f;
  f.total = std::max<qint64>(0, c1) + std::max<qint64>(0, c2) + std::max<qint64>(0, c3);
  f.done = std::max<qint64>(0, c3);
  f.expected = ExpectedCount(f.total, planDays, start, now);
  // Negative when the learner is ahead of the expected count.
  f.lost = f.expected - f.done;
  return f;
}

QString EndDaysText(const QDateTime& end, const QDateTime& now) {
  if (!end.isValid()) return QString();
  // The end counts as the last second of its day, in the same time spec. Example: at 10:00 on the
  // end day, 13:59:59 remain, about 0.58 days, which rounds to 1.
  const QDateTime last(end.date(), QTime(23, 59, 59), end.timeSpec());
  if (last < now)
    return QStringLiteral("<font color='#FF0000'>已超過 ") + FormatWhole(RoundHalfEven(DaysBetween(last, now))) +
           QStringLiteral(" 日</font>");
  return QStringLiteral("<font color='#0000FF'>尚有 ") + FormatWhole(RoundHalfEven(DaysBetween(now, last))) +
         QStringLiteral(" 日</font>");
}

QString LostText(qint64 lost) {
  // Any lost value below 1, including 0, uses the first phrase with the negated count, so exactly
  // on schedule prints 0.
  if (lost < 1) return QStringLiteral("進度超前 ") + FormatWhole(-lost) + QStringLiteral(" 題");
  return QStringLiteral("進度落後 ") + FormatWhole(lost) + QStringLiteral(" 題");
}

QString PercentText(qint64 done, qint64 base) {
  // Either zero gives "0.0", which also keeps a zero base from dividing.
  if (done == 0 || base == 0) return FormatOneDecimal(0);
  return FormatOneDecimal(static_cast<double>(done) / static_cast<double>(base) * 100.0);
}

// Expects "OK_" followed by deadline#count#units, with units separated by "|". With any other
// prefix, fewer than three fields or no non-blank unit, the result stays unassigned with "---" as
// the deadline.
SetWork ParseSetWorkReply(const QString& reply) {
  SetWork w;
  w.deadlineText = QStringLiteral("---");
  if (!reply.startsWith(QLatin1String("OK_"))) return w;
  const QStringList parts = reply.mid(3).trimmed().split(u'#');
  if (parts.size() < 3) return w;
  QStringList units;
  for (const QString& item : parts.at(2).split(u'|')) {
    const QString t = item.trimmed();
    if (!t.isEmpty()) units << t;
  }
  if (units.isEmpty()) return w;
  w.assigned = true;
  w.units = units;
  // unitList keeps the whole field as received, blank items included; units holds only the
  // trimmed, non-blank ones.
  w.unitList = parts.at(2).trimmed();
  bool ok = false;
  // A count that does not parse reads as 0, and a negative one is raised to 0.
  w.assignedCount = std::max<qint64>(0, parts.at(1).trimmed().toLongLong(&ok));
  const QString sqlDate = ToSqlDate(parts.at(0));
  if (!sqlDate.isEmpty()) {
    w.deadline = QDateTime::fromString(sqlDate, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    w.deadlineText = DateToStr(w.deadline, QStringLiteral("/"));
  } else {
    // A deadline the program cannot read is shown as it came.
    const QString raw = parts.at(0).trimmed();
    w.deadlineText = raw.isEmpty() ? QStringLiteral("---") : HtmlText(raw);
  }
  return w;
}

bool InAssignedWork(const SetWork& work, const QString& unitId) {
  // Without an assignment every unit counts as in the work.
  if (!work.assigned) return true;
  for (const QString& u : work.units)
    if (u.compare(unitId.trimmed(), Qt::CaseInsensitive) == 0) return true;
  return false;
}

int BarWidth(qint64 part, qint64 sum) {
  if (part <= 0 || sum <= 0) return 0;
  // Rounds half to even. Example: 1 of 3 gives 33, and 1 of 8 (12.5) gives 12.
  return static_cast<int>(RoundHalfEven(static_cast<double>(part) / static_cast<double>(sum) * 100.0));
}

QString UnitRow(int rowNo, const QString& text, const UnitCounts& c, RowMode mode, bool inWork) {
  const qint64 sum = c.c1 + c.c2 + c.c3;
  // Rows without exercises, such as units holding only sub-units, get navy text.
  const QString colour = c.ex <= 0 ? QStringLiteral("#000080") : QStringLiteral("#000000");
  QString s;
  s += (rowNo % 2 == 1 ? QStringLiteral("<TR vAlign=center bgColor=#FFFFFF>")
                       : QStringLiteral("<TR vAlign=center bgColor=#CDDBC6>")) +
       kCrLf;
  s += QStringLiteral("   <DIV class=style8 align=center></DIV>") + kCrLf;
  s += QStringLiteral("   <TD class=style8 width=300 height=22 align=left><font color='") + colour +
       QStringLiteral("'>&nbsp;") + HtmlText(text) + QStringLiteral("</font></TD>") + kCrLf;
  // A row without exercises gets one spanning cell instead of counts, bar and percent.
  if (c.ex < 1) {
    s += QStringLiteral("   <TD colspan=7 class=style8 height=32></TD>") + kCrLf;
  } else {
    // Cells in order: total, then states 3, 2 and 1.
    for (qint64 n : {sum, c.c3, c.c2, c.c1})
      s += QStringLiteral("   <TD class=style8 width=60 height=22>") + FormatWhole(n) + QStringLiteral("</TD>") +
           kCrLf;
    // In work mode, a unit outside the assignment shows placeholders instead of a bar and a
    // percentage.
    if (mode == RowMode::Work && !inWork) {
      s += QStringLiteral("   <TD class=style8 align=left>---</TD>") + kCrLf;
      s += QStringLiteral("   <TD class=style8 width=120 height=32>---</TD>") + kCrLf;
    } else {
      QString bar = QStringLiteral("   <TD class=style8 align=left><IMG height=20 src='LN_Left.bmp'>");
      if (c.c3 > 0) bar += QStringLiteral("<IMG height=20 src='LN_1.bmp' width=%1>").arg(BarWidth(c.c3, sum));
      if (c.c2 > 0) bar += QStringLiteral("<IMG height=20 src='LN_2.bmp' width=%1>").arg(BarWidth(c.c2, sum));
      bar += QStringLiteral("<IMG height=20 src='LN_CUT.bmp'>");
      if (c.c1 > 0) bar += QStringLiteral("<IMG height=20 src='LN_0.bmp' width=%1>").arg(BarWidth(c.c1, sum));
      bar += QStringLiteral("<IMG height=20 src='LN_RIGHT.bmp'></TD>");
      s += bar + kCrLf;
      // std::round rounds halves away from zero: 1 of 8 shows 13% here while its bar is 12 wide.
      const qint64 pct = (c.c3 == 0 || sum == 0)
                             ? 0
                             : static_cast<qint64>(std::round(static_cast<double>(c.c3) / sum * 100.0));
      s += QStringLiteral("   <TD class=style8 width=120 height=32><FONT Color='#0000FF'>") + FormatWhole(pct) +
           QStringLiteral("%</FONT></TD>") + kCrLf;
    }
  }
  s += QStringLiteral("<DIV></DIV></TR>") + kCrLf;
  return s;
}

QString BuildRows(const QString& connCourse, const SetWork* work) {
  QString out;
  int rowNo = 0;
  QSet<QString> seen;
  // Window events are pumped while the rows are built, as often as a
  // repaint needs, not at every row.
  ThrottledPump pump;
  // Roots are the rows whose UNITID ends in "0001". If there are none, the page gets no rows and
  // the tree is not read at all.
  Recordset roots = Recordset::Open(connCourse, QStringLiteral("select * from unittree where UNITID like '%0001'"));
  if (!roots.ok() || roots.EOF_()) return out;
  const Tree tree = ReadTree(connCourse);
  if (!tree.ok) return out;
  // Reserves about 640 characters per unit row up front.
  out.reserve(tree.rows.size() * 640);
  for (; !roots.EOF_(); roots.MoveNext()) {
    pump();
    const QString id = roots.Field(QStringLiteral("UNITID")).trimmed();
    // Each root is marked seen, so it never prints as a child; roots get no row of their own.
    seen.insert(id.toLower());
    ChildRows(tree, id, work, &rowNo, &out, &seen, pump);
  }
  return out;
}

bool CountStates(const QString& connCourse, const SetWork* work, qint64* c1, qint64* c2, qint64* c3) {
  bool ok = true;
  QString where;
  SqlParams unitParams;
  // With an assignment, each unit adds an "or parent = ?" term, and its parameter goes after the
  // state parameter in the same order as the terms.
  if (work && work->assigned) {
    QStringList terms;
    for (const QString& u : work->units) {
      terms << QStringLiteral(" parent = ?");
      unitParams << u;
    }
    where = QStringLiteral(" and (") + terms.join(QStringLiteral(" or ")) + QStringLiteral(")");
  }
  qint64* outs[3] = {c1, c2, c3};
  // A failed count is 0 and sets ok to false, but the other counts still run.
  for (int i = 0; i < 3; ++i) {
    SqlParams params{QString::number(i + 1)};
    params += unitParams;
    // Exercises only: the course's root and its units carry a state too,
    // but no one answers them.
    *outs[i] = CountOf(connCourse,
                       QStringLiteral("select count(*) from unittree where VISITED = ? and isexercise = '1' ") + where,
                       params, &ok);
  }
  return ok;
}

bool HasPlan(const QString& scheduleType) {
  // A blank type or exactly "NONE" after trimming means there is no plan.
  return !scheduleType.trimmed().isEmpty() && scheduleType.trimmed() != QLatin1String("NONE");
}

QString FillPlanPage(const QString& tmpl, const PlanInputs& in) {
  QString t = tmpl;
  if (!HasPlan(in.scheduleType)) return FillNoPlanPage(t, in);
  const PlanFigures f = ComputePlanFigures(in.c1, in.c2, in.c3, in.scheduleDays, in.start, in.now);
  t.replace(QStringLiteral("##scheduleType##"),
            HtmlText(in.scheduleType) + QStringLiteral("（") + QString::number(in.scheduleDays) + QStringLiteral("日完成）"));
  t.replace(QStringLiteral("##dayStart##"), in.start.isValid() ? DateToStr(in.start, QStringLiteral("/")) : QString());
  t.replace(QStringLiteral("##dayEnd##"), in.end.isValid() ? DateToStr(in.end, QStringLiteral("/")) : QString());
  t.replace(QStringLiteral("##endDays##"), EndDaysText(in.end, in.now));
  // The template words the phrase for the behind case; the replacement
  // says itself whether the learner is behind or ahead.
  t.replace(QStringLiteral("進度落後 ##rec_lost## 題"), QStringLiteral("##rec_lost##"));
  t.replace(QStringLiteral("##today##"), DateToStr(in.now, QStringLiteral("/")));
  t.replace(QStringLiteral("##rec_all##"), FormatWhole(f.expected) +
                                               QStringLiteral("<br><font color='#008800'>(總題數 ") +
                                               FormatWhole(f.total) + QStringLiteral(")</font>"));
  t.replace(QStringLiteral("##rec_finish##"), FormatWhole(f.done));
  // The percentage is measured against the expected count, not the total. Example: 45 done of 30
  // expected gives "150.0".
  t.replace(QStringLiteral("##rec_percent##"), PercentText(f.done, f.expected));
  t.replace(QStringLiteral("##rec_lost##"), LostText(f.lost));
  t.replace(QStringLiteral("##elements##"), in.rows);
  return t;
}

// Counts are not clamped here. Without an assignment the assigned figure is 0, so the percentage
// reads "0.0". The totals come from CountStates limited to the assigned units.
QString FillWorkPage(const QString& tmpl, const WorkInputs& in) {
  QString t = tmpl;
  const qint64 total = in.c1 + in.c2 + in.c3;
  const qint64 done = in.c3;
  const qint64 assigned = in.work.assigned ? in.work.assignedCount : 0;
  t.replace(QStringLiteral("##today##"), DateToStr(in.now, QStringLiteral("/")));
  t.replace(QStringLiteral("##rec_all##"), FormatWhole(assigned) +
                                               QStringLiteral("<br><font color='#008800'>(總題數 ") +
                                               FormatWhole(total) + QStringLiteral(")</font>"));
  t.replace(QStringLiteral("##rec_finish##"), FormatWhole(done));
  t.replace(QStringLiteral("##rec_percent##"), PercentText(done, assigned));
  t.replace(QStringLiteral("##deadline##"), in.work.deadlineText);
  t.replace(QStringLiteral("##elements##"), in.rows);
  return t;
}

}  // namespace progresspage
