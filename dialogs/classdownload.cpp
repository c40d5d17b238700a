/*
 * Checks catalogue links and builds the class server's addresses from the learner's globals,
 * carries a learning plan's settings across a course install, and works out the download bar's
 * steps. ParseCatalogueLink lets a code through only after IsCourseCode accepts it, so PackageUrl
 * and LocalPackagePath only ever see such codes. ReadPlanCarry takes the old plan file's third to
 * sixth lines before the install, and PlanLinesAfterInstall puts them after the new file's key and
 * name.
 */
#include "dialogs/classdownload.h"

#include "foundation/globals.h"
#include "platform/files.h"

#include <QUrl>
#include <algorithm>
#include <cmath>

// Accepts 1 to 64 ASCII letters, digits, "_" or "-", so a code containing "/" or "." is refused.
bool IsCourseCode(const QString& code) {
  if (code.isEmpty() || code.size() > 64) return false;
  return std::all_of(code.begin(), code.end(), [](QChar c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

CatalogueLink ParseCatalogueLink(const QString& url) {
  CatalogueLink link;
  // The link is decoded first, so "cmd%3Are%3AENG101" reads as "cmd:re:ENG101" and gives Reinstall
  // with the code "ENG101".
  const QString text = QUrl::fromPercentEncoding(url.toUtf8());
  if (!text.startsWith(QLatin1String("cmd:"))) return link;
  QString code;
  if (text.startsWith(QLatin1String("cmd:re:"))) {
    link.kind = CatalogueLink::Kind::Reinstall;
    code = text.mid(7).trimmed();
  } else {
    link.kind = CatalogueLink::Kind::Install;
    code = text.mid(4).trimmed();
  }
  // A bad code gives Ignored with an empty code, whichever kind was chosen above.
  if (!IsCourseCode(code)) return {CatalogueLink::Kind::Ignored, QString()};
  link.code = code;
  return link;
}

namespace {
// Each value is percent-encoded so that an "&" or "=" in it cannot split the query.
QString Enc(const QString& v) { return QString::fromLatin1(QUrl::toPercentEncoding(v)); }
QString DownloadBase() { return gsClassServerURL + gsSoftCode + QStringLiteral("_download/"); }
}  // namespace

QString CatalogueUrl(const QString& uniqueNo) {
  return DownloadBase() + QStringLiteral("default.asp?regId=") + Enc(gsPno) + QStringLiteral("&c=") +
         Enc(gsInstalledCourseIds) + QStringLiteral("&app=") + Enc(gsApp) + QStringLiteral("&v=") + Enc(uniqueNo);
}

QString PackageUrl(const QString& code) { return DownloadBase() + code + QStringLiteral(".giz"); }

QString LocalPackagePath(const QString& code) { return gsTmpPath + "/" + code + QStringLiteral(".giz"); }

PlanCarry ReadPlanCarry(const QString& iesPath) {
  PlanCarry carry;
  QStringList lines;
  if (!FileExists(iesPath) || !ReadTextLines(iesPath, &lines, kSettingsFileLimit)) return carry;
  // A line the file lacks leaves that field empty.
  if (lines.size() > 2) carry.type = lines.at(2);
  if (lines.size() > 3) carry.days = lines.at(3);
  if (lines.size() > 4) carry.start = lines.at(4);
  if (lines.size() > 5) carry.end = lines.at(5);
  return carry;
}

QStringList PlanLinesAfterInstall(const QString& iesPath, const QString& code, const PlanCarry& carry) {
  // The fallbacks "Unknow" and the code stay unless the installed file gives a non-empty first
  // line or a second line.
  QString key = code, name = QStringLiteral("Unknow");
  QStringList lines;
  if (FileExists(iesPath) && ReadTextLines(iesPath, &lines, kSettingsFileLimit)) {
    if (lines.size() > 0 && !lines.at(0).isEmpty()) key = lines.at(0);
    if (lines.size() > 1) name = lines.at(1);
  }
  return {key, name, carry.type, carry.days, carry.start, carry.end};
}

std::optional<ProgressStep> ProgressFor(qint64 bytesIn, qint64 total, int frameWidthTw) {
  if (total <= 0 || bytesIn < 0 || bytesIn > total) return std::nullopt;
  // Half to even, as the display has always rounded.
  ProgressStep s;
  // For example, 1 of 8 bytes is 12.5%, shown as 12; with a 1000-twip frame the width is 125, and
  // at 8 of 8 it is capped at 970.
  s.percent = static_cast<int>(std::nearbyint(static_cast<double>(bytesIn) / static_cast<double>(total) * 100.0));
  s.widthTw = static_cast<int>(
      std::nearbyint(static_cast<double>(frameWidthTw) / static_cast<double>(total) * static_cast<double>(bytesIn)));
  // The bar never fills the last 30 twips of its frame.
  if (s.widthTw >= frameWidthTw - 30) s.widthTw = frameWidthTw - 30;
  return s;
}

int NextShineLeft(int leftTw, int shineWidthTw, int frameWidthTw) {
  // For example, with a 1000-twip frame and a 300-twip shine, 800 steps to 1000 and so restarts at
  // -300, just left of the frame.
  const int next = leftTw + 200;
  return next >= frameWidthTw ? -shineWidthTw : next;
}
