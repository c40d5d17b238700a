#include "foundation/helpers.h"

#include "platform/big5.h"
#include "platform/clock.h"
#include "platform/fileversion.h"
#include "platform/shell.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QHash>
#include <atomic>
#include <mutex>
#include <random>

// --- Sentences -----------------------------------------------------------

// Word ends are the blank and the marks that the sentence forms separate
// from words: , ; ? and also . and !. Model answers end with "." or "!",
// so a word standing just before that final mark ("I can swim.") must
// count as a whole word, or an interchangeable word at the end of a
// sentence would never be replaced. The apostrophe is not a word end:
// "can" in "can’t" must stay untouched.
bool IsWordEndChar(QChar c) {
  switch (c.unicode()) {
    case ' ':
    case ',':
    case ';':
    case '?':
    case '.':
    case '!':
      return true;
    default:
      return false;
  }
}

// The word must also begin at a word boundary: otherwise a one-letter word
// such as "a" would be found at the end of "Santa" and replaced there.
bool IsWordAt(const QString& sText, int iPos, const QString& sWord) {
  if (iPos < 1 || sWord.isEmpty()) return false;
  const qsizetype start = iPos - 1;
  const qsizetype end = start + sWord.size();
  if (end > sText.size()) return false;
  if (QStringView(sText).mid(start, sWord.size()) != sWord) return false;
  if (start > 0 && !IsWordEndChar(sText.at(start - 1))) return false;
  return end == sText.size() || IsWordEndChar(sText.at(end));
}

QString ReplaceAt(const QString& sText, int iPos, const QString& sOld, const QString& sNew) {
  const qsizetype start = qMax(iPos, 1) - 1;
  return sText.left(start) + sNew + sText.mid(start + sOld.size());
}

namespace {
// Blanks only, as the callers' texts are padded with blanks.
QString TrimBlanks(const QString& s) {
  qsizetype b = 0, e = s.size();
  while (b < e && s.at(b) == u' ') ++b;
  while (e > b && s.at(e - 1) == u' ') --e;
  return s.mid(b, e - b);
}
}  // namespace

QString GetEngineErrCode(const QString& sResult) {
  QString s = sResult;
  s.remove(u'!');
  const qsizetype hash = s.indexOf(u'#');
  if (hash >= 0) s.truncate(hash);
  return TrimBlanks(s).left(6);
}

// --- Pages and text ------------------------------------------------------

QString GetHtmlHeadFoot(const QString& sPart, const QString& sBgColor) {
  const QString crlf = QStringLiteral("\r\n");
  if (sPart == QLatin1String("HEADER")) {
    const QString bg = sBgColor.isEmpty() ? QStringLiteral("#BBD1FF") : sBgColor;
    return QStringLiteral("<html>") + crlf + QStringLiteral("<head>") + crlf +
           QStringLiteral("<meta http-equiv='Content-Type' content='text/html; charset=big5'>") + crlf +
           QStringLiteral("<title></title>") + crlf + QStringLiteral("</head>") + crlf + QStringLiteral("<style>") +
           crlf + QStringLiteral("body {") + crlf + QStringLiteral("   border-style:none; background-color: ") + bg +
           QStringLiteral(";") + crlf + QStringLiteral("}") + crlf + QStringLiteral("</style>") + crlf;
  }
  if (sPart == QLatin1String("FOOTER")) return QStringLiteral("</body>") + crlf + QStringLiteral("</html>") + crlf;
  return QString();
}

QString DateToStr(const QDate& dDate, const QString& sSep) {
  return QString::number(dDate.year()) + sSep + QString::number(dDate.month()) + sSep + QString::number(dDate.day());
}

QString DateToStr(const QDateTime& dDate, const QString& sSep) { return DateToStr(dDate.date(), sSep); }

// The five digits are a random start, drawn once per process from a
// properly seeded generator, plus a count of the numbers already given
// for that second. Re-seeding from the clock on every call (as a
// one-second timer would) hands out the same digits to every call within
// the same second. When a second has given all its 99999 numbers, the
// next call takes the following second: the seconds part runs ahead of the
// clock for a moment instead of the digits wrapping onto a number already
// given. Two runs still start at unrelated places.
QString GetUniqueNoAt(const QDateTime& now) {
  static const quint32 start = [] {
    std::random_device rd;
    std::mt19937 gen(rd() ^ static_cast<unsigned>(QDateTime::currentMSecsSinceEpoch()));
    return static_cast<quint32>(std::uniform_int_distribution<int>(0, 99998)(gen));
  }();
  static std::mutex mutex;
  static QHash<qint64, quint32> given;  // numbers given per second
  constexpr quint32 kPerSecond = 99999;

  // Seconds between two local wall-clock times, as the calendar counts
  // them (daylight-saving shifts do not enter).
  const QDateTime epoch(QDate(2006, 1, 1), QTime(0, 0, 0), Qt::UTC);
  const QDateTime wall(now.date(), now.time(), Qt::UTC);
  qint64 secs = epoch.secsTo(wall);

  quint32 n = 0;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (given.size() > 100000) {
      // Seconds long past are not asked for again; keep the table small.
      for (auto it = given.begin(); it != given.end();)
        it = it.key() < secs - 86400 ? given.erase(it) : std::next(it);
    }
    quint32* used = &given[secs];
    while (*used >= kPerSecond) used = &given[++secs];
    n = (start + (*used)++) % kPerSecond + 1;
  }
  return QString::number(secs) + QStringLiteral("%1").arg(n, 5, 10, QLatin1Char('0'));
}

QString GetUniqueNo() { return GetUniqueNoAt(Now()); }

// --- Key filters ---------------------------------------------------------

namespace {
bool IsLetter(int k) { return (k >= 65 && k <= 90) || (k >= 97 && k <= 122); }
bool IsDigit(int k) { return k >= 48 && k <= 57; }
int CaseLetter(int k, const QString& sCase) {
  if (sCase == QLatin1String("UPPER") && k >= 97) return k - 32;
  if (sCase == QLatin1String("LOWER") && k <= 90) return k + 32;
  return k;
}
}  // namespace

int FilterKeyCase(int iKeyAscii, const QString& sCase, bool bAllowSpace) {
  const int k = iKeyAscii;
  if (k == 13 || k == 8 || k == 22 || IsDigit(k)) return k;
  if (k == 45 || k == 32) return bAllowSpace ? k : 0;
  if (IsLetter(k)) return CaseLetter(k, sCase);
  return 0;
}

int FilterKeyAccount(int iKeyAscii, const QString& sCase, bool bAllowSpace) {
  const int k = iKeyAscii;
  if (k == 13 || k == 8 || k == 22 || IsDigit(k) || k == 45 || k == 46 || k == 95) return k;
  if (k == 32) return bAllowSpace ? k : 0;
  if (IsLetter(k)) return CaseLetter(k, sCase);
  return 0;
}

int IsInputKeyCode(int KeyCode) {
  switch (KeyCode) {
    case 8: case 13: case 32: case 33: case 35: case 36: case 37: case 39: case 46:
    case 186: case 188: case 189: case 190: case 191: case 222:
      return KeyCode;
    default:
      break;
  }
  if (IsDigit(KeyCode) || IsLetter(KeyCode)) return KeyCode;
  return 0;
}

bool IsValidEmail(const QString& sEmail) {
  if (sEmail.size() < 6) return false;
  if (!sEmail.contains(u'@') || !sEmail.contains(u'.')) return false;
  const QChar first = sEmail.front(), last = sEmail.back();
  if (first == u'@' || first == u'.' || last == u'@' || last == u'.') return false;
  return true;
}

// --- Files ---------------------------------------------------------------

QString ReadBig5File(const QString& sFile) {
  QByteArray bytes;
  if (!ReadAllBytes(sFile, &bytes, kListFileLimit)) return QString();
  return FromBig5(bytes.mid(2));
}

QString ReadBig5File2(const QString& sFile) { return ReadBig5File(sFile); }

bool WriteBig5File(const QString& sFile, const QString& sText) { return WriteAllBytesAtomic(sFile, ToBig5(sText)); }

QString GetFileVersion(const QString& sFile) {
  if (!FileExists(sFile)) return QString();
  return ReadFileVersionStamp(sFile);
}

// --- Windows, browser, processes ----------------------------------------

void CenterForm(QWidget* frm) {
  if (!frm) return;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect s = screen->geometry();
  frm->move(s.x() + (s.width() - frm->width()) / 2, s.y() + (s.height() - frm->height()) / 2);
}

void OpenUrlInIE(const QString& sUrl) { (void)Shell().openUrl(sUrl); }

bool KillProcess(long long pid, int /*exitCode*/) { return KillProcess(pid); }
