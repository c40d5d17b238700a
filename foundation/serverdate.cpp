/*
 * Parses a server's locale-dependent date text into a QDateTime. Text with a 'T' goes to Qt's ISO
 * parser. Other text is cut at its first blank or Chinese half-day marker: ParseDay reads the day
 * and ParseTime reads the rest, turning 12-hour clocks into 24-hour ones. A day alone means
 * midnight, and any part that fails gives nullopt.
 */
#include "foundation/serverdate.h"

#include <QRegularExpression>

namespace {

enum class HalfDay { None, Am, Pm };

HalfDay HalfDayOf(const QString& marker) {
  // Uppercasing and dropping dots makes "a.m." and "p.m." read as "AM" and "PM".
  QString m = marker.toUpper();
  m.remove(u'.');
  if (m == QLatin1String("AM") || m == QStringLiteral("上午")) return HalfDay::Am;
  if (m == QLatin1String("PM") || m == QStringLiteral("下午")) return HalfDay::Pm;
  return HalfDay::None;
}

std::optional<QDate> ParseDay(const QString& day) {
  // The back-reference \2 demands the same separator twice, so "2013/05-03" matches neither form.
  static const QRegularExpression yearFirst(QStringLiteral("^(\\d{4})([/.-])(\\d{1,2})\\2(\\d{1,2})$"));
  static const QRegularExpression monthFirst(QStringLiteral("^(\\d{1,2})([/.-])(\\d{1,2})\\2(\\d{4})$"));
  QDate d;
  if (const auto m = yearFirst.match(day); m.hasMatch())
    d = QDate(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
  else if (const auto m2 = monthFirst.match(day); m2.hasMatch())
    d = QDate(m2.captured(4).toInt(), m2.captured(1).toInt(), m2.captured(3).toInt());
  // When neither form matched, d stays a null date; QDate also refuses days such as 2013/2/30.
  if (!d.isValid()) return std::nullopt;
  return d;
}

std::optional<QTime> ParseTime(const QString& text) {
  // The marker may stand before or after the clock, with or without a blank.
  static const QRegularExpression re(QStringLiteral(
      "^(?:(上午|下午|[AaPp]\\.?[Mm]\\.?)\\s*)?(\\d{1,2}):(\\d{2})(?::(\\d{2}))?(?:\\s*(上午|下午|[AaPp]\\.?[Mm]\\.?))?$"));
  const auto m = re.match(text);
  if (!m.hasMatch()) return std::nullopt;
  // A marker on both sides of the clock is refused.
  if (!m.captured(1).isEmpty() && !m.captured(5).isEmpty()) return std::nullopt;
  const HalfDay half = HalfDayOf(m.captured(1).isEmpty() ? m.captured(5) : m.captured(1));
  int h = m.captured(2).toInt();
  const int min = m.captured(3).toInt();
  const int sec = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
  if (half != HalfDay::None) {
    // "12:30 AM" gives 0:30, "1:30 PM" gives 13:30, and "13:00 PM" is refused.
    if (h < 1 || h > 12) return std::nullopt;
    if (half == HalfDay::Am && h == 12) h = 0;
    if (half == HalfDay::Pm && h != 12) h += 12;
  }
  const QTime t(h, min, sec);
  if (!t.isValid()) return std::nullopt;
  return t;
}

}  // namespace

std::optional<QDateTime> ParseServerDate(const QString& text) {
  QString t = text.simplified();
  if (t.isEmpty()) return std::nullopt;
  // ISO form: "2013-05-03T08:30:00".
  if (t.contains(u'T')) {
    const QDateTime iso = QDateTime::fromString(t, Qt::ISODate);
    if (iso.isValid()) return iso;
    return std::nullopt;
  }
  const qsizetype blank = t.indexOf(u' ');
  // A marker written against the date ("2013/5/3上午08:30") gets its blank.
  qsizetype cut = blank;
  for (const QString& marker : {QStringLiteral("上午"), QStringLiteral("下午")}) {
    const qsizetype at = t.indexOf(marker);
    // A marker counts only after position 0 and before the first blank: in "2013/5/3上午08:30" the
    // cut falls at the marker.
    if (at > 0 && (cut < 0 || at < cut)) cut = at;
  }
  const auto day = ParseDay(cut < 0 ? t : t.left(cut).trimmed());
  if (!day) return std::nullopt;
  // A day without a time means midnight of that day.
  if (cut < 0) return QDateTime(*day, QTime(0, 0));
  const auto time = ParseTime(t.mid(cut).trimmed());
  if (!time) return std::nullopt;
  return QDateTime(*day, *time);
}
