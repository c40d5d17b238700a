#pragma once
// The course's learning plan: the plan file "<course id>.ies" in the work
// folder (six lines: course key, course name, plan type name, days, start
// date, end date) and its merge with the plan memo kept on the server
// ("<days>@<start>@<end>").
#include <QString>
#include <functional>
#include <optional>

struct PlanFile {
  QString key;    // line 1: course key (not relied on)
  QString name;   // line 2: course name
  QString type;   // line 3: "NONE" or a plan type name
  QString days;   // line 4: decimal days
  QString start;  // line 5: "2013/5/3"
  QString end;    // line 6: "2013/6/11"
};

// "<gsTmpPath>/<gsAppFolder>/<courseId>.ies"
QString PlanFilePath(const QString& courseId);
// Reads the six lines; nullopt when the file is missing or shorter.
std::optional<PlanFile> ReadPlanFile(const QString& path);
// Writes the six lines (CR LF, Big5) through a temporary file and a rename.
bool WritePlanFile(const QString& path, const PlanFile& plan);

// True when lines 3 to 6 hold a plan: "NONE" (or empty) or a plan type
// name, whole days from 0 to 32767, two year/month/day dates. Anything
// else is a damaged file.
bool PlanFileUsable(const PlanFile& plan);

// The notice that a course's plan file was missing or damaged and made
// afresh.
inline const QString kPlanFileRebuilt = QStringLiteral("2975");

enum class PlanRepair { Intact, Rebuilt, Failed };
// Makes the plan file of an installed course (its folder holds
// "Lexorin.mdb") usable again: a damaged one is set aside
// ("<name>.damaged-<time>", never deleted) and a fresh one without a plan
// takes its place, named after the course database's root unit (the code
// when that cannot be read). The plan comes back from the server's memo at
// the next merge. Intact when the file was usable or there is no course.
PlanRepair RepairPlanFile(const QString& courseId);

// Plan type name for a number of days: 20, 40, 60, 80 have their own
// names, any other number is the custom plan.
QString PlanTypeName(int days);

// Writes the plan file of gsCourseId from the run-time plan
// (gsCourseRootId, gsCourseTitle, gsScheduleType, giScheduleDays,
// gdScheduleStart, gdScheduleEnd).
bool WriteScheduleSetFile();

// The server's memo as read from a GET reply.
struct PlanMemo {
  int days = 0;   // 0: the server holds no plan
  QString start;  // as sent, trimmed (empty when days is 0 and none sent)
  QString end;
};
// Parses a GET reply. Only "OK#<days>@<start>@<end>" with a whole number
// of days (0 to 32767) and, when days is not 0, two valid year/month/day
// dates counts; "OK#0" alone is "no plan". Anything else (the connection
// failure text, "OK#" alone, days that are not a number) is nullopt.
std::optional<PlanMemo> ParsePlanMemoReply(const QString& reply);

// What a merge decides, computed without touching anything.
struct PlanMerge {
  bool valid = false;             // false: change nothing at all
  QString type;                   // run-time plan type after the merge
  int days = 0;                   // run-time plan days after the merge
  std::optional<QString> putMemo;  // memo to send up (local custom plan)
  std::optional<PlanFile> newFile;  // plan file to write (server plan wins)
  std::optional<QString> courseTitle;  // course name kept from the file
};
PlanMerge MergePlanMemo(const QString& reply, const std::optional<PlanFile>& local, const QString& courseId);

// The plan memo request: act "GET" or "PUT", memo, account, course.
using PlanMemoRequest =
    std::function<QString(const QString& act, const QString& memo, const QString& pno, const QString& courseId)>;

// Merges the server memo of gsCourseId with its plan file: a server plan
// replaces the file, a local plan is sent up when the server has none.
// An unusable reply changes neither the file nor the run-time plan.
// Returns the merge that was applied.
PlanMerge SyncSchedule(const PlanMemoRequest& request);
