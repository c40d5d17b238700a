/*
 * Reads, checks, repairs and writes a course's six-line plan file, and merges it with the plan
 * memo the server holds. RepairPlanFile replaces an unusable file with one holding no plan.
 * SyncSchedule fetches the memo through a caller-given request and lets MergePlanMemo decide
 * without side effects. It then applies that decision to the file, the server memo and the globals
 * gsScheduleType, giScheduleDays and gsCourseTitle.
 */
#include "foundation/plan.h"

#include "foundation/coursedb.h"
#include "foundation/coursepaths.h"
#include "foundation/filetable.h"
#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "platform/files.h"
#include "platform/trace.h"

#include <QDate>
#include <QFileInfo>
#include <QStringList>

QString PlanFilePath(const QString& courseId) {
  const QString work = gsTmpPath + "/" + gsAppFolder;
  return work + "/" + FindEntryNoCase(work, courseId + ".ies");
}

std::optional<PlanFile> ReadPlanFile(const QString& path) {
  QStringList lines;
  // Lines past the sixth are ignored. A missing or unreadable file, or one with fewer than six
  // lines, gives nullopt rather than a partial plan.
  if (!FileExists(path) || !ReadTextLines(path, &lines, FileLimit(FileId::PlanFile)) || lines.size() < 6) return std::nullopt;
  return PlanFile{lines[0], lines[1], lines[2], lines[3], lines[4], lines[5]};
}

bool WritePlanFile(const QString& path, const PlanFile& p) {
  return WriteTextLines(path, {p.key, p.name, p.type, p.days, p.start, p.end});
}

// Only the exact counts 20, 40, 60 and 80 get their own names; 0, negatives and every other count
// get the custom name.
QString PlanTypeName(int days) {
  switch (days) {
    case 20: return QStringLiteral("日以繼夜型");
    case 40: return QStringLiteral("勤奮好學型");
    case 60: return QStringLiteral("按步就班型");
    case 80: return QStringLiteral("優閒達陣型");
    default: return QStringLiteral("自訂期限型");
  }
}

bool WriteScheduleSetFile() {
  const PlanFile p{gsCourseRootId,
                   gsCourseTitle,
                   gsScheduleType,
                   QString::number(giScheduleDays),
                   DateToStr(gdScheduleStart.date(), "/"),
                   DateToStr(gdScheduleEnd.date(), "/")};
  return WritePlanFile(PlanFilePath(gsCourseId), p);
}

namespace {
bool IsPlanDate(const QString& text) { return QDate::fromString(text, QStringLiteral("yyyy/M/d")).isValid(); }

std::optional<int> PlanDays(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  if (!ok || n < 0 || n > 32767) return std::nullopt;
  return n;
}
}  // namespace

// kTypes is built on the first call. An empty type line counts like "NONE", and one bad line among
// type, days, start and end makes the whole file unusable.
bool PlanFileUsable(const PlanFile& p) {
  static const QStringList kTypes = {QString(),       QStringLiteral("NONE"), PlanTypeName(20), PlanTypeName(40),
                                     PlanTypeName(60), PlanTypeName(80),       PlanTypeName(0)};
  return kTypes.contains(p.type.trimmed()) && PlanDays(p.days) && IsPlanDate(p.start.trimmed()) && IsPlanDate(p.end.trimmed());
}

// Without the course database, nothing is touched. Any existing entry at the path, even a dangling
// symlink, is moved aside before the rewrite, and a failed move stops before writing. The fresh
// file's NONE, 0 days and 2000/1/1 dates pass PlanFileUsable.
PlanRepair RepairPlanFile(const QString& courseId) {
  const QString db = CourseFolderPath(courseId) + QStringLiteral("/Lexorin.mdb");
  if (!QFileInfo(db).isFile()) return PlanRepair::Intact;
  const QString path = PlanFilePath(courseId);
  if (const auto plan = ReadPlanFile(path); plan && PlanFileUsable(*plan)) return PlanRepair::Intact;
  QString keptAs;
  if ((QFileInfo::exists(path) || QFileInfo(path).isSymLink()) && !MoveAside(path, QStringLiteral("damaged"), &keptAs))
    return PlanRepair::Failed;
  const QString code = courseId.toUpper();
  QString title = CourseTitleFromDatabase(db);
  if (title.isEmpty()) title = code;
  if (!WritePlanFile(path, {code, title, QStringLiteral("NONE"), QStringLiteral("0"), QStringLiteral("2000/1/1"),
                            QStringLiteral("2000/1/1")}))
    return PlanRepair::Failed;
  Trace("plan file rebuilt " + code + (keptAs.isEmpty() ? QString() : ", damaged file kept as " + keptAs));
  return PlanRepair::Rebuilt;
}

// f.value gives empty text for absent fields, so "OK#0" is accepted with empty dates while "OK#"
// fails on its empty days. "OK#40@2013/5/3" fails for want of an end date.
std::optional<PlanMemo> ParsePlanMemoReply(const QString& reply) {
  if (!reply.startsWith(QLatin1String("OK#"))) return std::nullopt;
  const QStringList f = reply.mid(3).split('@');
  const auto days = PlanDays(f.value(0));
  if (!days) return std::nullopt;
  PlanMemo m;
  m.days = *days;
  m.start = f.value(1).trimmed();
  m.end = f.value(2).trimmed();
  if (m.days == 0) return m;  // no plan on the server; dates are not used
  if (f.size() < 3 || !IsPlanDate(m.start) || !IsPlanDate(m.end)) return std::nullopt;
  return m;
}

// With server days 0, a local plan whose days are numeric and not "0" is proposed for upload, and
// its type and days are adopted. Otherwise a new file built from the server's days and dates is
// proposed, keeping the local course name.
PlanMerge MergePlanMemo(const QString& reply, const std::optional<PlanFile>& local, const QString& courseId) {
  PlanMerge r;
  const auto memo = ParsePlanMemoReply(reply);
  if (!memo) return r;
  r.valid = true;
  r.days = memo->days;
  r.type = PlanTypeName(memo->days);
  if (!local) return r;
  if (memo->days == 0) {
    // The server has no plan: a plan made on this computer goes up.
    // A local file whose days are not a number is not sent.
    const QString days = local->days.trimmed();
    const auto localDays = PlanDays(days);
    if (days != QLatin1String("0") && localDays) {
      r.putMemo = days + "@" + local->start + "@" + local->end;
      r.type = local->type;
      r.days = *localDays;
    }
    return r;
  }
  // The server's plan wins over the local one.
  r.courseTitle = local->name;
  r.newFile = PlanFile{courseId.toUpper(), local->name, r.type, QString::number(memo->days), memo->start, memo->end};
  return r;
}

PlanMerge SyncSchedule(const PlanMemoRequest& request) {
  const QString reply = request(QStringLiteral("GET"), QString(), gsPno, gsCourseId);
  const QString path = PlanFilePath(gsCourseId);
  PlanMerge m = MergePlanMemo(reply, ReadPlanFile(path), gsCourseId);
  if (!m.valid) {
    Trace("plan memo unusable, plan kept");
    return m;
  }
  if (m.putMemo) request(QStringLiteral("PUT"), *m.putMemo, gsPno, gsCourseId);  // reply not read: retried next load
  if (m.newFile) {
    if (!WritePlanFile(path, *m.newFile)) {
      // The file stays as it was; keep the run-time plan in step with it.
      m.valid = false;
      return m;
    }
    // The title changes only after the write succeeds, so the file and the globals agree.
    gsCourseTitle = *m.courseTitle;
  }
  // This runs for every valid merge; with no local file, type and days come from the server alone.
  gsScheduleType = m.type;
  giScheduleDays = m.days;
  return m;
}
