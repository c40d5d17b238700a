#pragma once
// The course catalogue's plain logic: its address, the links on its page,
// the package addresses, the plan lines a reinstall carries over, and the
// progress bar's arithmetic.
#include <QString>
#include <QStringList>
#include <optional>

// A link the catalogue page may hold.
struct CatalogueLink {
  enum class Kind {
    NotCommand,  // an ordinary address: the browser goes there
    Ignored,     // "cmd:" with no usable course code: cancelled, nothing done
    Install,     // "cmd:<code>"
    Reinstall,   // "cmd:re:<code>"
  };
  Kind kind = Kind::NotCommand;
  QString code;
};

// The prefix is compared case-sensitively ("CMD:" is not ours). The
// address is percent-decoded first and the code trimmed; a code is taken
// only when it is made of letters, digits, "_" and "-" (so no path can
// come through it).
CatalogueLink ParseCatalogueLink(const QString& url);
bool IsCourseCode(const QString& code);

// <gsClassServerURL><gsSoftCode>_download/default.asp?regId=..&c=..&app=..&v=..
// with every value percent-encoded.
QString CatalogueUrl(const QString& uniqueNo);
// <gsClassServerURL><gsSoftCode>_download/<code>.giz
QString PackageUrl(const QString& code);
// <gsTmpPath>/<code>.giz
QString LocalPackagePath(const QString& code);

// One download: the address, the local file, and whether to drop the
// address from a download cache first.
struct DownloadJob {
  QString url;
  QString file;
  bool dropCache = true;
};

// The plan lines 3 to 6 carried over a (re)installation.
struct PlanCarry {
  QString type = QStringLiteral("NONE");
  QString days = QStringLiteral("0");
  QString start = QStringLiteral("2000/1/1");
  QString end = QStringLiteral("2000/1/1");
};
// Lines 3 to 6 of an existing plan file; defaults for a missing file. A
// shorter file keeps the defaults for the lines it lacks.
PlanCarry ReadPlanCarry(const QString& iesPath);
// The six lines written after an install: course code and name from the
// plan file now present (else the code from the link and "Unknow"), then
// the carried lines.
QStringList PlanLinesAfterInstall(const QString& iesPath, const QString& code, const PlanCarry& carry);

// The bar for bytes in of total, in twips of a frame frameWidthTw wide;
// nothing when the values make no sense (negative, more than the total,
// or no total).
struct ProgressStep {
  int percent = 0;
  int widthTw = 0;
};
std::optional<ProgressStep> ProgressFor(qint64 bytesIn, qint64 total, int frameWidthTw);
// The shine's next left edge (twips): 200 further, back to -shineWidth
// once it reached the frame's width.
int NextShineLeft(int leftTw, int shineWidthTw, int frameWidthTw);
