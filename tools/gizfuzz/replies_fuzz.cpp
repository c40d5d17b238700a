// Fuzz target for the replies of the organisation lookup, the logins
// (organisation and import), the grammar engine and the course version,
// and for lxccert.set as it lies on disk.
#include "dialogs/orglogin.h"
#include "exercise/enginecheck.h"
#include "foundation/courserequests.h"
#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "tools/gizfuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString reply = fuzzinput::Reply(data, size);
  orglogin::ReadServerReply(reply);
  orglogin::ReadLoginReply(reply);
  orglogin::ReadImportReply(reply);
  const enginecheck::EngineAnswer a = enginecheck::ParseEngineReply(reply);
  // An answer always names a class the records know.
  if (a.answered && a.cls != QLatin1String("0") && a.cls != QLatin1String("1") && a.cls != QLatin1String("2"))
    __builtin_trap();
  GetEngineErrCode(reply);
  IsVersionUnavailable(reply);
  NormaliseCourseVersion(reply);

  gsTmpPath = fuzzinput::WorkFolder();
  gsAppFolder = QStringLiteral("Lexorin");
  fuzzinput::WriteInput(QStringLiteral("Lexorin/lxccert.set"), data, size);
  orglogin::ReadOrgCert();
  return 0;
}
