/*
 * Turns the updater's command-line words into one start record. The mode word's first three
 * letters pick a product row, and the whole word must be that code plus "_updater" or
 * "_reinstaller". The code and the mode then choose the download URL and the file name under the
 * temporary path. Each URL ends with a number from a process-wide counter, and a file-size helper
 * reports -1 for anything that is not an existing file.
 */
#include "updater/updaterstart.h"

#include "platform/clock.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace {
struct ProductRow {
  const char* code;
  const char* name;
  const char* productCode;
};
// The installer product codes mark which install an uninstall may remove;
// the engine has none because it is never reinstalled on its own.
const ProductRow kProducts[] = {
    {"syq", "引擎", ""},
    {"vam", "Parlavo ", "{1F0C6B7E-52A4-4C3B-8E91-3D7A0B6C4E21}"},
    {"tvn", "Tavelin ", "{6A2D9E43-0B7F-4E15-A3C8-91F4D2E7B650}"},
    {"mrl", "Mondrel", "{B83E1C05-7D62-4A9F-8C14-E6057A3B9D12}"},
    {"vsl", "Vocastrel", "{3C94F7A1-E258-4B06-9D3E-5A71C8B2F043}"},
    {"snb", "Sonabric", "{D05B28E6-4F13-47CA-B6E9-2C8D7F1A0E94}"},
    {"lxr", "Lexorin", "{7E2B5C10-3A41-4D8E-9B61-0F4C2A7D1E35}"},
};

// GetUniqueNo and ResetUniqueNoCounter share this counter; the function-local static starts at
// zero on first use.
int& Counter() {
  static int counter = 0;
  return counter;
}
}  // namespace

Product LookUpProduct(const QString& code) {
  for (const ProductRow& r : kProducts)
    if (code == QLatin1String(r.code))
      return {code, QString::fromUtf8(r.name), QString::fromLatin1(r.productCode)};
  // The caller treats an unknown code's empty name as a refusal.
  return {code, QString(), QString()};
}

QStringList SplitCommandLine(const QString& line) {
  static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
  // Runs of spaces or tabs count as one break, and edge blanks give no empty word, so "
  // lxr_updater\thost " yields two words.
  return line.split(blanks, Qt::SkipEmptyParts);
}

UpdaterStart ParseUpdaterCommandLine(const QStringList& words, const QString& tmpPath) {
  UpdaterStart s;
  QStringList w;
  for (const QString& x : words)
    if (!x.trimmed().isEmpty()) w << x.trimmed();
  if (w.isEmpty()) return s;
  s.cmdMode = w[0];
  const QString code = s.cmdMode.left(3);
  const Product p = LookUpProduct(code);
  // The mode word names the download's file and its request: only a
  // product of the table with one of the two modes is taken; anything else
  // ("../updater", "lxr_updater/../x", "abc_updater") is refused.
  if (p.name.isEmpty() || (s.cmdMode != code + "_updater" && s.cmdMode != code + "_reinstaller")) return s;
  s.run = true;
  s.serverURL = w.size() < 2 ? QString::fromLatin1(kDefaultUpdateServerURL) : "http://" + w[1] + "/";
  s.productName = p.name;
  s.productCode = p.productCode;
  s.title = s.productName + QStringLiteral("線上更新");

  const QString base = s.serverURL + "updater.asp?updater=" + s.cmdMode;
  const bool update = s.cmdMode.contains(QLatin1String("updater"));
  const bool reinstall = !update && s.cmdMode.contains(QLatin1String("reinstaller"));
  // The engine always gets the updater download, vam has its own file names, and other codes get
  // names like "lxr_setup.exe".
  if (code == QLatin1String("syq")) {
    s.downloadURL = base + "&act=updater&v=" + GetUniqueNo();
    s.downloadFile = tmpPath + "/synteq.exe";
  } else if (code == QLatin1String("vam")) {
    if (update) {
      s.downloadURL = base + "&act=updater&v=" + GetUniqueNo();
      s.downloadFile = tmpPath + "/vammain.exe";
    } else if (reinstall) {
      s.downloadURL = base + "&act=installer&v=" + GetUniqueNo();
      s.downloadFile = tmpPath + "/setup.exe";
    }
  } else if (update) {
    s.downloadURL = base + "&act=updater&v=" + GetUniqueNo();
    s.downloadFile = tmpPath + "/" + code + "main.exe";
  } else if (reinstall) {
    s.downloadURL = base + "&act=installer&v=" + GetUniqueNo();
    s.downloadFile = tmpPath + "/" + code + "_setup.exe";
  }
  return s;
}

QString GetUniqueNo() {
  const QDateTime epoch(QDate(2006, 1, 1), QTime(0, 0, 0), Qt::LocalTime);
  const qint64 seconds = epoch.secsTo(Now());
  int& c = Counter();
  c += 1;
  // After 12799 the count wraps to 1, so it always fits in five digits.
  if (c >= 12800) c = 1;
  // For example, 100 seconds and count 7 give "10000007".
  return QString::number(seconds) + QStringLiteral("%1").arg(c, 5, 10, QLatin1Char('0'));
}

void ResetUniqueNoCounter() { Counter() = 0; }

qint64 GetFileSize(const QString& path) {
  QFileInfo fi(path);
  // Missing paths and directories give -1, unlike an empty file's 0.
  if (!fi.exists() || !fi.isFile()) return -1;
  return fi.size();
}

