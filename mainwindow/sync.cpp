#include "mainwindow/sync.h"

#include "foundation/courserequests.h"
#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "foundation/requests.h"
#include "platform/clock.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/pump.h"
#include "platform/trace.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringList>

namespace {
bool g_reloadAfterSync = false;
bool g_syncRunning = false;
const QString kRecordSep = QStringLiteral("<@>");
const QChar kRightQuote(0x2019);

void SetError(QString* error, const QString& text) {
  if (error) *error = text;
}
}  // namespace

namespace {
// The form nearly every record carries, "2013/5/3 10:11:12" (or with "-",
// or without the time), read without the pattern below: a sync of tens of
// thousands of records would spend much of its time in it. Anything else
// is left to the pattern.
bool PlainDateToSql(QStringView t, QString* out) {
  const qsizetype n = t.size();
  qsizetype i = 0;
  auto number = [&](int maxDigits, int* v) {
    const qsizetype start = i;
    *v = 0;
    while (i < n && i - start < maxDigits && t[i] >= QLatin1Char('0') && t[i] <= QLatin1Char('9'))
      *v = *v * 10 + (t[i++].unicode() - '0');
    return i > start;
  };
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  if (!number(4, &y) || i != 4 || i >= n || (t[i] != QLatin1Char('/') && t[i] != QLatin1Char('-'))) return false;
  const QChar sep = t[i++];
  if (!number(2, &mo) || i >= n || t[i] != sep) return false;
  ++i;
  if (!number(2, &d)) return false;
  if (i < n) {
    if (t[i] != QLatin1Char(' ')) return false;
    while (i < n && t[i] == QLatin1Char(' ')) ++i;
    if (!number(2, &h) || i >= n || t[i] != QLatin1Char(':')) return false;
    ++i;
    if (!number(2, &mi)) return false;
    if (i < n && t[i] == QLatin1Char(':')) {
      ++i;
      if (!number(2, &sec)) return false;
    }
  }
  if (i != n || !QDate::isValid(y, mo, d) || !QTime::isValid(h, mi, sec)) return false;
  *out = QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, sec);
  return true;
}
}  // namespace

QString SyncDateToSql(const QString& text) {
  QString plain;
  if (PlainDateToSql(QStringView(text).trimmed(), &plain)) return plain;
  // Year, month, day joined by "/" or "-", then optionally a time of day,
  // with or without seconds, in 24-hour form or marked morning/afternoon
  // ("AM"/"PM", "上午"/"下午") before or after it.
  static const QRegularExpression re(QStringLiteral(
      "^(\\d{4})[/-](\\d{1,2})[/-](\\d{1,2})(?:[ T]+(上午|下午|AM|PM)?\\s*(\\d{1,2}):(\\d{1,2})(?::(\\d{1,2}))?"
      "\\s*(上午|下午|AM|PM)?)?$"),
                                     QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = re.match(text.trimmed());
  if (!m.hasMatch()) return QString();
  const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  int hour = m.captured(5).toInt();
  const QString half = (m.captured(4) + m.captured(8)).toUpper();
  if (!half.isEmpty()) {
    if (hour < 1 || hour > 12) return QString();
    const bool pm = half == QLatin1String("PM") || half == QStringLiteral("下午");
    hour = hour % 12 + (pm ? 12 : 0);
  }
  const QTime t(hour, m.captured(6).toInt(), m.captured(7).toInt());
  if (!d.isValid() || !t.isValid()) return QString();
  return SqlDate(QDateTime(d, t));
}

namespace {
// An "ERR..." text is the server's refusal, not a list.
bool IsErrorReply(const QString& reply) { return reply.trimmed().startsWith(QLatin1String("ERR")); }
}  // namespace

std::optional<QList<SyncRecord>> ParseSyncRecords(const QString& reply, QString* error) {
  if (IsErrorReply(reply)) {
    SetError(error, QStringLiteral("the server refused: ") + reply.trimmed().left(40));
    return std::nullopt;
  }
  QString text = reply;
  text.replace('\'', kRightQuote);  // stored data relies on this form
  QList<SyncRecord> out;
  int skipped = 0;
  for (const QString& rec : text.split(kRecordSep)) {
    // The first empty record ends the list; a trailing "<@>" with a line
    // break or blanks after it is such an end too.
    if (rec.trimmed().isEmpty()) break;
    // Fields: two from the front, the date from the back, the sentence is
    // all that lies between, "#" included.
    const qsizetype a = rec.indexOf('#');
    const qsizetype b = a < 0 ? -1 : rec.indexOf('#', a + 1);
    const qsizetype z = rec.lastIndexOf('#');
    if (a < 0 || b < 0 || z <= b) {
      ++skipped;  // fewer than four fields: nothing to store
      continue;
    }
    SyncRecord r;
    r.field0 = rec.left(a).trimmed();
    r.field1 = rec.mid(a + 1, b - a - 1).trimmed();
    r.sentence = rec.mid(b + 1, z - b - 1);
    r.date = SyncDateToSql(rec.mid(z + 1));
    if (r.date.isEmpty()) {
      SetError(error, QStringLiteral("record without a valid date"));
      return std::nullopt;
    }
    out.append(r);
  }
  // Text in which not one record can be read is some other page (an error
  // page, a proxy's notice), not an empty list: taking it as one would
  // delete every local record.
  if (out.isEmpty() && skipped > 0) {
    SetError(error, QStringLiteral("reply holds no record"));
    return std::nullopt;
  }
  if (skipped > 0) Trace(QStringLiteral("sync skipped %1 short records").arg(skipped));
  return out;
}

std::optional<QList<QPair<QString, QChar>>> ParseSyncProgress(const QString& reply, QString* error) {
  if (IsErrorReply(reply)) {
    SetError(error, QStringLiteral("the server refused: ") + reply.trimmed().left(40));
    return std::nullopt;
  }
  QList<QPair<QString, QChar>> out;
  int items = 0;
  for (const QString& raw : reply.split(',')) {
    const QString item = raw.trimmed();
    if (item.isEmpty()) break;  // the first empty item ends the list
    const qsizetype colon = item.lastIndexOf(':');
    const QString id = colon > 0 ? item.left(colon).trimmed() : QString();
    const QString state = colon > 0 ? item.mid(colon + 1).trimmed() : QString();
    if (id.isEmpty() || state.size() != 1) continue;  // not an item at all
    ++items;
    // Any state but 2 and 3 leaves the unit open ("1"), as every unit is
    // before the list is applied.
    if (state[0] < QChar('1') || state[0] > QChar('3')) continue;
    out.append({id, state[0]});
  }
  if (items == 0 && !reply.trimmed().isEmpty()) {
    SetError(error, QStringLiteral("progress reply holds no item"));
    return std::nullopt;
  }
  return out;
}

std::optional<SyncData> FetchSyncData(QString* error) {
  auto fetch = [&](const FormFields& fields, const char* what) -> std::optional<QString> {
    const ServerReply r = PostPage(gsMainServerURL, QStringLiteral("p_all_sync_client.asp"), fields);
    DoEvents();
    if (!r.ok) {
      SetError(error, QStringLiteral("no reply for ") + QLatin1String(what));
      return std::nullopt;
    }
    return r.text;
  };
  const auto ok = fetch({{"softcode", gsSoftCode},
                         {"tp", "ok"},
                         {"courseId", gsCourseId},
                         {"pno", gsPno},
                         {"frompno", gsFromPno}},
                        "sentence records");
  if (!ok) return std::nullopt;
  const auto err = fetch({{"softcode", gsSoftCode}, {"tp", "err"}, {"courseId", gsCourseId}, {"pno", gsPno}},
                         "error records");
  if (!err) return std::nullopt;
  const ServerReply progress = PostServerPage(ProgressRequestUrl(), QByteArray());
  DoEvents();
  if (!progress.ok) {
    SetError(error, QStringLiteral("no reply for the progress list"));
    return std::nullopt;
  }

  SyncData data;
  auto sentences = ParseSyncRecords(*ok, error);
  if (!sentences) return std::nullopt;
  auto errors = ParseSyncRecords(*err, error);
  if (!errors) return std::nullopt;
  auto items = ParseSyncProgress(progress.text, error);
  if (!items) return std::nullopt;
  data.sentences = std::move(*sentences);
  data.errors = std::move(*errors);
  data.progress = std::move(*items);
  return data;
}

bool ApplySyncData(const QString& connUser, const QString& connCourse, const SyncData& data, QString* error,
                   bool rebuildMistakes) {
  const QString userPath = DbPathFromConnString(connUser);
  const QString coursePath = DbPathFromConnString(connCourse);
  // ATTACH would create a missing file: both must already be there.
  if (!FileExists(userPath) || !FileExists(coursePath)) {
    SetError(error, QStringLiteral("database missing"));
    return false;
  }
  QString err;
  std::unique_ptr<Database> db = Database::Open(userPath, &err);
  if (!db || !db->exec(QStringLiteral("ATTACH DATABASE ? AS crs"), {coursePath}, &err)) {
    SetError(error, err);
    return false;
  }
  // One transaction over both files: the records and the unit states
  // change together or not at all.
  Transaction tx(*db);
  if (!tx.active()) {
    SetError(error, db->lastError());
    return false;
  }
  auto run = [&](const QString& sql, const SqlParams& params = {}) {
    if (!db->exec(sql, params, &err)) {
      Trace("sync statement failed: " + err);
      return false;
    }
    return true;
  };
  if (!run(QStringLiteral("delete from main.errsentence")) || !run(QStringLiteral("delete from main.UserSntn")))
    return SetError(error, err), false;
  // One prepared statement per table and one moment for all the ids: a
  // statement prepared and a local time taken per row would cost more
  // than the rows themselves.
  const QDateTime now = Now();
  auto insertAll = [&](const QString& sql, const QList<SyncRecord>& records, bool errors) {
    Statement st(*db, sql);
    if (!st.ok()) {
      err = st.error();
      return false;
    }
    for (const SyncRecord& r : records) {
      st.reset();
      const SqlParams params = errors ? SqlParams{GetUniqueNoAt(now), r.sentence, r.field0, r.date}
                                      : SqlParams{GetUniqueNoAt(now), r.field1, r.sentence, r.date};
      if (st.bind(params)) st.next();
      if (!st.done()) {
        err = st.error();
        Trace("sync statement failed: " + err);
        return false;
      }
    }
    return true;
  };
  if (!insertAll(QStringLiteral("insert into main.UserSntn values (?, ?, ?, ?)"), data.sentences, false))
    return SetError(error, err), false;
  DoEvents();
  if (!insertAll(QStringLiteral("insert into main.errsentence values (?, ?, ?, ?, 'Y')"), data.errors, true))
    return SetError(error, err), false;
  if (rebuildMistakes && (!run(QStringLiteral("delete from main.mistakes")) ||
                          !run(QStringLiteral("insert into main.mistakes select errcode, count(*) from main.errsentence "
                                              "group by errcode"))))
    return SetError(error, err), false;
  DoEvents();
  if (!run(QStringLiteral("update crs.unittree set VISITED = '1'"))) return SetError(error, err), false;
  // Units by state, a batch of ids per statement.
  constexpr int kBatch = 200;
  for (const QChar state : {QChar('2'), QChar('3')}) {
    QStringList ids;
    for (const auto& item : data.progress)
      if (item.second == state) ids.append(item.first);
    for (int i = 0; i < ids.size(); i += kBatch) {
      const QStringList part = ids.mid(i, kBatch);
      SqlParams params{QString(state)};
      QStringList marks;
      for (const QString& id : part) {
        params.append(id);
        marks.append(QStringLiteral("?"));
      }
      if (!run("update crs.unittree set VISITED = ? where UNITID in (" + marks.join(',') + ")", params))
        return SetError(error, err), false;
    }
  }
  if (!tx.commit()) {
    SetError(error, db->lastError());
    return false;
  }
  return true;
}

void MarkReloadAfterSync() { g_reloadAfterSync = true; }
bool TakeReloadAfterSyncMark() {
  const bool v = g_reloadAfterSync;
  g_reloadAfterSync = false;
  return v;
}
bool SyncRunning() { return g_syncRunning; }
void SetSyncRunning(bool on) { g_syncRunning = on; }
