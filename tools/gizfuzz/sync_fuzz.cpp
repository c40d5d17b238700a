// Fuzz target for the sync replies: the record lists of both kinds and
// the progress list, plus the progress comparison at course load. Any
// bytes must be read or refused without a fault.
#include "foundation/courserequests.h"
#include "mainwindow/sync.h"
#include "tools/gizfuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString reply = fuzzinput::Reply(data, size);
  QString error;
  if (const auto records = ParseSyncRecords(reply, &error)) {
    for (const SyncRecord& r : *records)
      if (r.date.isEmpty()) __builtin_trap();  // a record always carries its date
  }
  ParseSyncProgress(reply, &error);
  const QStringList items = ProgressItems(reply);
  ProgressAgrees(items, {{QStringLiteral("E1Q1"), QStringLiteral("3")}, {QStringLiteral("E1Q2"), QStringLiteral("1")}});
  return 0;
}
