// Fuzz target for the server's replies: the organisation lookup, the
// logins (organisation and import), the grammar engine, the course
// version, the program version, the news, the organisation's set work,
// the upload and the reset; and lxccert.set as it lies on disk.
#include "dialogs/orglogin.h"
#include "exercise/enginecheck.h"
#include "foundation/courserequests.h"
#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "foundation/newscheck.h"
#include "foundation/requests.h"
#include "foundation/startuplogic.h"
#include "foundation/uploadqueue.h"
#include "mainwindow/maintenance.h"
#include "mainwindow/progresspage.h"
#include "platform/big5.h"
#include "platform/files.h"
#include "tools/gizfuzz/fuzzinput.h"

namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

// The program's version replies: the decision and the order of versions.
void VersionReplies(const QString& reply) {
  const QString local = LocalVersionString();
  const QString half = reply.left(reply.size() / 2), rest = reply.mid(reply.size() / 2);
  const UpdateDecision d = DecideUpdate(half, rest, local);
  // An offer always names a version newer than the one installed.
  if (d.mode != UpdateMode::None &&
      !(IsVersionText(rest.trimmed()) && CompareVersions(rest.trimmed(), local) > 0) &&
      !(IsVersionText(half.trimmed()) && CompareVersions(half.trimmed(), local) > 0))
    __builtin_trap();
  if (CompareVersions(half, half) != 0 || Sign(CompareVersions(half, rest)) != -Sign(CompareVersions(rest, half)))
    __builtin_trap();
  GetVersionFlag(reply);
}

// A course version as the version file keeps it reads back the same.
void CourseVersionReply(const QString& reply) {
  IsVersionUnavailable(reply);
  const QString v = NormaliseCourseVersion(reply);
  const QStringList back = SplitLines(FromBig5(ToBig5(JoinLinesCrLf({v}))));
  if (NormaliseCourseVersion(back.value(0)) != v) __builtin_trap();
}

// The set work: its deadline lands in the progress page as text only.
void SetWorkReply(const QString& reply) {
  progresspage::WorkInputs in;
  in.work = progresspage::ParseSetWorkReply(reply);
  progresspage::InAssignedWork(in.work, QStringLiteral("E1U1"));
  const QString page = progresspage::FillWorkPage(QStringLiteral("##deadline##"), in);
  if (page.contains(u'<') || page.contains(u'"') || page.contains(u'\'')) __builtin_trap();
}

}  // namespace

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
  CourseVersionReply(reply);
  VersionReplies(reply);
  SetWorkReply(reply);
  SetWorkReply(QStringLiteral("OK_") + reply);
  const QString news = NewsAddressOfReply(reply);
  if (!news.isEmpty() && !IsWebAddress(news)) __builtin_trap();
  HttpResponse res;
  res.ok = true;
  res.status = 200;
  res.body = fuzzinput::Bytes(data, size);
  uploadqueue::JudgeUploadReply(res);
  ServerResetDone(reply);

  gsTmpPath = fuzzinput::WorkFolder();
  gsAppFolder = QStringLiteral("Lexorin");
  fuzzinput::WriteInput(QStringLiteral("Lexorin/lxccert.set"), data, size);
  orglogin::ReadOrgCert();
  return 0;
}
