// Fuzz target for the server's dates: the reply of the date page, the
// dates of sync records and every other date text the program turns into
// the stored form.
#include "foundation/requests.h"
#include "foundation/serverdate.h"
#include "mainwindow/sync.h"
#include "platform/db.h"
#include "tools/gizfuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (const QString& text : {fuzzinput::Reply(data, size), fuzzinput::Utf8(data, size)}) {
    if (const auto when = ParseServerDate(text))
      if (!when->isValid()) __builtin_trap();
    const QString sql = SyncDateToSql(text);
    // Whatever is accepted is in the stored form and reads back the same.
    if (!sql.isEmpty() && SyncDateToSql(sql) != sql) __builtin_trap();
    ToSqlDate(text);
    IsValidDateText(text);
  }
  return 0;
}
