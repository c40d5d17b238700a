// Fuzz target for the learning plan: the plan file "<course>.ies" as it
// lies on disk and the plan memo the server answers, merged as a course
// load merges them.
#include "foundation/plan.h"
#include "tools/gizfuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString reply = fuzzinput::Reply(data, size);
  ParsePlanMemoReply(reply);
  ParsePlanMemoReply(QStringLiteral("OK#") + reply);
  const QString path = fuzzinput::WriteInput(QStringLiteral("FUZZ.ies"), data, size);
  const std::optional<PlanFile> local = ReadPlanFile(path);
  MergePlanMemo(reply, local, QStringLiteral("FUZZ"));
  MergePlanMemo(QStringLiteral("OK#0@@"), local, QStringLiteral("FUZZ"));
  MergePlanMemo(QStringLiteral("OK#40@2013/5/3@2013/6/11"), local, QStringLiteral("FUZZ"));
  return 0;
}
