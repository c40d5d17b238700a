// Fuzz target for the small files of an installed course and of the work
// folder, read at every start and course load: node.set (the node to
// reopen), <CODE>.ver (the course version), <CODE>.ies (the plan and the
// course's name in the course list) and verify.set (the work folder's
// stamp). Any bytes are read as the program reads them; what the program
// writes back from them reads back the same.
#include "dialogs/courselist.h"
#include "foundation/courserequests.h"
#include "foundation/globals.h"
#include "foundation/plan.h"
#include "foundation/workfolders.h"
#include "mainwindow/unittree.h"
#include "platform/files.h"
#include "tools/gizfuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  gsTmpPath = fuzzinput::WorkFolder();
  gsAppFolder = QStringLiteral("Lexorin");

  const QString node = fuzzinput::WriteInput(QStringLiteral("Lexorin/FUZZ/node.set"), data, size);
  const QString key = ReadNodeSet(node);
  // A key read is one line; written back it reads back the same, unless
  // it holds a double quote (no key of a tree does) or a byte that was no
  // Big5 character.
  if (key.contains(u'\n')) __builtin_trap();
  if (!key.contains(u'"') && !key.contains(QChar(0xFFFD)) && WriteNodeSet(node, key) && ReadNodeSet(node) != key)
    __builtin_trap();

  // The version file as the course load reads it: a damaged one names no
  // version, and a version read, written back as the load writes it,
  // reads back the same.
  const QString ver = fuzzinput::WriteInput(QStringLiteral("Lexorin/FUZZ/FUZZ.ver"), data, size);
  bool damaged = false;
  const QString version = ReadCourseVersionFile(ver, &damaged);
  if (damaged && !version.isEmpty()) __builtin_trap();
  if (NormaliseCourseVersion(version) != version) __builtin_trap();
  IsVersionUnavailable(version);
  if (!version.isEmpty() && WriteTextLines(ver, {version})) {
    bool again = true;
    if (ReadCourseVersionFile(ver, &again) != version || again) __builtin_trap();
  }

  const QString ies = fuzzinput::WriteInput(QStringLiteral("Lexorin/FUZZ.ies"), data, size);
  ReadIesFile(QStringLiteral("FUZZ"));
  if (const std::optional<PlanFile> plan = ReadPlanFile(ies)) {
    for (const char* edition : {"LXR", "TVN"})
      CourseRowText(QString::fromLatin1(edition), plan->name, plan->type, plan->days, plan->start, plan->end);
  }

  const QString stamp = fuzzinput::WriteInput(QStringLiteral("Lexorin/verify.set"), data, size);
  const WorkStampState state = ReadWorkStamp(stamp);
  if ((state == WorkStampState::Current) != (ReadFirstLine(stamp) == kWorkStamp)) __builtin_trap();
  return 0;
}
