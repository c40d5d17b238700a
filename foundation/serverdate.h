#pragma once
// The date and time a server writes after "ONLINE": whatever its system
// locale makes of it. Numeric dates come year first ("2013/5/3",
// "2013-05-03") or month first ("5/3/2013"); a time may follow in 24-hour
// form or in 12-hour form with its half-day marker before or after it
// ("上午 08:30:00", "1:30:00 PM", "下午1:30"), seconds optional.
#include <QDateTime>
#include <QString>
#include <optional>

// The moment the text names; nullopt when it is no date (or names a day
// or time that does not exist).
std::optional<QDateTime> ParseServerDate(const QString& text);
