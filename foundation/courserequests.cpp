#include "foundation/courserequests.h"

#include "foundation/coursepaths.h"
#include "foundation/globals.h"
#include "foundation/plan.h"
#include "foundation/msgbox.h"
#include "platform/big5.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/trace.h"

#include <QFileInfo>
#include <QSet>

namespace {
QString WorkFolder() { return gsTmpPath + "/" + gsAppFolder; }
// A version file holds one short line (read within kOneLineFileLimit).
constexpr int kVersionMaxChars = 64;

// Whether the last text of bytes is followed by CR LF, as the file is
// written (blanks before the line end are read as ever).
bool VersionLineEnded(const QByteArray& bytes) {
  qsizetype end = bytes.size();
  while (end > 0 && (bytes.at(end - 1) == '\r' || bytes.at(end - 1) == '\n' || bytes.at(end - 1) == ' ')) --end;
  while (end < bytes.size() && bytes.at(end) == ' ') ++end;
  return bytes.mid(end, 2) == "\r\n";
}
}  // namespace

QString GetCourseInfo(const QString& sCourseId) {
  return PostPageOnline(QStringLiteral("p_getcourse.asp"), {{"courseId", sCourseId}});
}

QString GetCourseVersion(const QString& sCourseId) {
  return PostPageOnline(QStringLiteral("p_all_getcoursever.asp"), {{"softcode", gsSoftCode}, {"courseId", sCourseId}});
}

QString CourseVersionFile(const QString& courseId) { return CourseVersionPath(courseId); }

bool IsVersionUnavailable(const QString& reply) {
  const QString t = reply.trimmed();
  return t.isEmpty() || t == kConnectFailed || t.startsWith(QLatin1String("ERR"));
}

QString NormaliseCourseVersion(const QString& reply) {
  // Only what the one-line Big5 version file can hold back: its first
  // line, trimmed, with every character Big5 lacks as the file stores it.
  qsizetype end = 0;
  while (end < reply.size() && reply.at(end) != QLatin1Char('\r') && reply.at(end) != QLatin1Char('\n')) ++end;
  const QString line = reply.left(end).trimmed();
  return FromBig5(ToBig5(line)).trimmed();
}

QString ReadCourseVersionFile(const QString& path, bool* damaged) {
  *damaged = false;
  const QFileInfo fi(path);
  if (!fi.exists() && !fi.isSymLink()) return QString();
  QByteArray bytes;
  if (!fi.isFile() || fi.size() > kOneLineFileLimit || !ReadAllBytes(path, &bytes, kOneLineFileLimit)) {
    *damaged = true;
    return QString();
  }
  for (const char c : std::as_const(bytes))
    if (static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n') *damaged = true;
  QStringList lines = SplitLines(FromBig5(bytes));
  lines.removeAll(QString());
  const QString version = lines.value(0).trimmed();
  if (lines.size() > 1 || version.size() > kVersionMaxChars || version.contains(QChar::ReplacementCharacter))
    *damaged = true;
  // The line is written whole with its CR LF: one without it was cut
  // short ("1." of "1.0") and names no version, or a course in step
  // would be sent to the catalogue at every start.
  if (!version.isEmpty() && !VersionLineEnded(bytes)) *damaged = true;
  return *damaged ? QString() : NormaliseCourseVersion(version);
}

bool CheckCourseVersion(const QString& vCourseId) {
  const QString id = vCourseId;
  if (!FolderExists(WorkFolder())) MakeFolder(WorkFolder());
  // A version the file cannot hold as it came (blanks around it, a second
  // line, a character Big5 lacks) would be written and then never match
  // the line read back: compare and record it normalised.
  const QString ver = NormaliseCourseVersion(GetCourseVersion(id));
  const QString file = CourseVersionFile(id);
  if (IsVersionUnavailable(ver)) {
    // Offline or no answer: keep whatever version was accepted before.
    Trace("course version unavailable " + id);
    return true;
  }
  // An empty or unreadable file names no version: record the server's. A
  // damaged one is set aside first: it names no version either, and the
  // course must not be downloaded again for it.
  bool damaged = false;
  const QString stored = ReadCourseVersionFile(file, &damaged);
  if (damaged) {
    QString keptAs;
    MoveAside(file, QStringLiteral("damaged"), &keptAs);
    Trace("course version file damaged, kept as " + keptAs);
  }
  if (!stored.isEmpty()) {
    if (stored == ver) return true;
    Trace("course version changed " + id);
    MessageBoxWait(QStringLiteral("2974"), 1, QStringLiteral("OK"), QStringLiteral("1"));
    return false;
  }
  const QString folder = QFileInfo(file).absolutePath();
  if (!FolderExists(folder)) MakeFolder(folder);
  WriteTextLines(file, {ver});
  return true;
}

QStringList ProgressItems(const QString& reply) {
  QStringList items;
  QSet<QString> seen;
  for (const QString& raw : reply.split(QLatin1Char(','))) {
    const QString item = raw.trimmed();
    if (item.isEmpty() || seen.contains(item)) continue;
    seen.insert(item);
    items << item;
  }
  return items;
}

bool ProgressAgrees(const QStringList& items, const QList<QPair<QString, QString>>& localUnits) {
  QSet<QString> named;  // units the list names
  QSet<QString> exact;  // "unit:state" as listed
  for (const QString& item : items) {
    const qsizetype colon = item.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) continue;
    named.insert(item.left(colon).trimmed());
    exact.insert(item.left(colon).trimmed() + ":" + item.mid(colon + 1).trimmed());
  }
  for (const auto& [unitRaw, visitedRaw] : localUnits) {
    const QString u = unitRaw.trimmed();
    const QString v = visitedRaw.trimmed();
    if (named.contains(u) && !exact.contains(u + ":" + v)) return false;
  }
  return true;
}

QString ProgressRequestUrl() {
  // The base ends in "/" and the page starts with one: the path holds two.
  QString url = gsMainServerURL + "/p_all_getprogress.asp?";
  url += "key=" + QString::fromLatin1(FormEncode(kAccessKey));
  url += "&softcode=" + QString::fromLatin1(FormEncode(gsSoftCode));
  url += "&pno=" + QString::fromLatin1(FormEncode(gsPno));
  url += "&courseid=" + QString::fromLatin1(FormEncode(gsCourseId));
  return url;
}

bool IsProgressSynced(bool* failed) {
  if (failed) *failed = false;
  const ServerReply r = PostServerPage(ProgressRequestUrl(), QByteArray());
  if (!r.ok) {
    if (failed) *failed = true;
    Trace(QStringLiteral("progress unavailable"));
    return true;
  }
  const QStringList items = ProgressItems(r.text);
  if (items.isEmpty()) return true;

  Recordset rs = Recordset::Open(gsConnCourse, QStringLiteral("select * from unittree where isexercise = '1' order by unitid"));
  if (!rs.ok()) {
    if (failed) *failed = true;
    return true;
  }
  QList<QPair<QString, QString>> units;
  for (; !rs.EOF_(); rs.MoveNext()) units.append({rs.Field(QStringLiteral("unitid")), rs.Field(QStringLiteral("visited"))});
  return ProgressAgrees(items, units);
}

FormFields ResetFields(const QString& sType, const QString& sPno, const QString& sCourseId) {
  return {{"softcode", gsSoftCode}, {"courseId", sCourseId}, {"tp", sType}, {"pno", sPno}};
}

QString ResetProgressOnServer(const QString& sType, const QString& sPno, const QString& sCourseId) {
  return PostPageOnline(kResetPage, ResetFields(sType, sPno, sCourseId));
}

FormFields MemoFields(const QString& sAct, const QString& sMemo, const QString& sPno, const QString& sCourseId) {
  return {{"softcode", gsSoftCode}, {"courseId", sCourseId}, {"pno", sPno}, {"act", sAct}, {"setmemo", sMemo}};
}

QString SetMemoOnServer(const QString& sAct, const QString& sMemo, const QString& sPno, const QString& sCourseId) {
  return PostPageOnline(kMemoPage, MemoFields(sAct, sMemo, sPno, sCourseId));
}

QString GetSetWork(const QString& sCourseId, const QString& sRegId) {
  return PostPageOnline(QStringLiteral("p_getsetwork.asp"), {{"courseId", sCourseId}, {"regid", sRegId}});
}

QString ReadIesFile(const QString& vName) {
  QStringList lines;
  if (!ReadTextLines(PlanFilePath(vName), &lines, kSettingsFileLimit)) return QString();
  return lines.value(1);
}
