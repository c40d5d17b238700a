/*
 * Sends form posts to the server pages and decodes their replies. BuildRequestBody and FormEncode
 * make the Big5, percent-encoded body, and PostServerPage sends it with the module's default
 * time-outs. It turns the response into a ServerReply whose text Bytes2Bstr decodes. The online
 * checks and the version and web engine lookups build on these. RefreshWebEngineUrl loops until an
 * engine answers or the learner quits through ImmediateExit, which a hook can replace.
 */
#include "foundation/requests.h"

#include "foundation/globals.h"
#include "foundation/msgbox.h"
#include "foundation/serverdate.h"
#include "platform/big5.h"
#include "platform/http.h"
#include "platform/requestwait.h"
#include "platform/trace.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QStringList>
#include <QUrl>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr int kDefaultConnectMs = 10000;
constexpr int kDefaultTotalMs = 30000;
// These are module-wide defaults that PostServerPage reads whenever a caller passes no time-out of
// its own.
int g_connectMs = kDefaultConnectMs;
int g_totalMs = kDefaultTotalMs;
std::function<void()> g_exitHook;
// Tries of locator and engine check before the learner is asked.
constexpr int kEngineTries = 10;
}  // namespace

void SetRequestTimeouts(int connectTimeoutMs, int totalTimeoutMs) {
  g_connectMs = connectTimeoutMs > 0 ? connectTimeoutMs : kDefaultConnectMs;
  g_totalMs = totalTimeoutMs > 0 ? totalTimeoutMs : kDefaultTotalMs;
}
int RequestConnectTimeoutMs() { return g_connectMs; }
int RequestTotalTimeoutMs() { return g_totalMs; }

// A byte below 0x80 maps straight to a character. A lead byte joins the next byte: 0xA4 then 0x40
// gives 164*256+64 = 42048 for Big5CodeToChar, and i skips past the trail.
QString Bytes2Bstr(const QByteArray& bytes) {
  QString out;
  out.reserve(bytes.size());
  const qsizetype n = bytes.size();
  for (qsizetype i = 0; i < n; ++i) {
    const unsigned char b = static_cast<unsigned char>(bytes.at(i));
    if (b < 0x80) {
      out += QChar(b);
    } else {
      if (i + 1 >= n) break;  // lone lead byte at the end
      const unsigned char t = static_cast<unsigned char>(bytes.at(i + 1));
      out += Big5CodeToChar(b * 256u + t);
      ++i;
    }
  }
  return out;
}

// Only letters, digits and - _ . ~ * pass unchanged. Every other byte, including Big5 bytes,
// becomes %XX in upper-case hex: a space (0x20) gives "%20" and 0xA4 gives "%A4".
QByteArray FormEncode(const QString& value) {
  static const char* hex = "0123456789ABCDEF";
  const QByteArray raw = ToBig5(value);
  QByteArray out;
  out.reserve(raw.size() * 3);
  for (char c : raw) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_' ||
        u == '.' || u == '~' || u == '*') {
      out.append(c);
    } else {
      out.append('%');
      out.append(hex[u >> 4]);
      out.append(hex[u & 0xF]);
    }
  }
  return out;
}

QByteArray BuildRequestBody(const FormFields& fields) {
  // The access key always comes first, so a request with no fields is the key alone. Field names
  // go in as Latin-1 without encoding; only the values are encoded.
  QByteArray body = "key=" + kAccessKey.toLatin1();
  for (const auto& f : fields) {
    body += '&';
    body += f.first.toLatin1();
    body += '=';
    body += FormEncode(f.second);
  }
  return body;
}

ServerReply PostServerPage(const QString& url, const QByteArray& body, int connectTimeoutMs, int totalTimeoutMs) {
  HttpRequest req;
  req.url = url;
  req.body = body;
  // One Content-Type: the body is a form, its values Big5 bytes.
  req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}};
  req.connectTimeoutMs = connectTimeoutMs > 0 ? connectTimeoutMs : g_connectMs;
  req.totalTimeoutMs = totalTimeoutMs > 0 ? totalTimeoutMs : g_totalMs;
  const HttpResponse res = SendWaiting(SharedHttp(), req);
  ServerReply reply;
  if (!res.ok) {
    // A failure that names no reason still reports Other, so None stays reserved for error
    // statuses.
    reply.failure = res.failure == HttpResponse::Failure::None ? HttpResponse::Failure::Other : res.failure;
    return reply;
  }
  // A fake client may leave the status at 0; only a real error status fails.
  if (res.status != 0 && (res.status < 200 || res.status > 299)) return reply;
  reply.ok = true;
  reply.text = Bytes2Bstr(res.body);
  return reply;
}

ServerReply PostPage(const QString& baseUrl, const QString& page, const FormFields& fields) {
  return PostServerPage(baseUrl + page, BuildRequestBody(fields));
}

bool IsValidDateText(const QString& text) { return ParseServerDate(text).has_value(); }

bool IsWebAddress(const QString& text) {
  const QUrl url(text.trimmed(), QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

bool IsServerOnline() {
  ServerReply r = PostPage(gsMainServerURL, QStringLiteral("p_getconn.asp"), {});
  if (!r.ok || !r.text.startsWith(QLatin1String("ONLINE"))) return false;
  // The date starts seven characters in, after "ONLINE" and one more character, as in "ONLINE
  // 2026/12/12 13:14:15".
  return IsValidDateText(r.text.mid(7));
}

QString PostPageOnline(const QString& page, const FormFields& fields) {
  if (!IsServerOnline()) return kConnectFailed;
  const ServerReply r = PostPage(gsMainServerURL, page, fields);
  return r.ok ? r.text : kConnectFailed;
}

QString GetLatestVersion(const QString& sType) {
  return PostPageOnline(QStringLiteral("p_getversion.asp"), {{"type", sType}});
}

bool IsWebEngineOnline(bool refresh) {
  if (refresh) RefreshWebEngineUrl();
  return WebEngineAnswers();
}

bool WebEngineAnswers(int timeoutMs, ServerReply* reply) {
  if (reply) *reply = ServerReply{};
  if (gsWebEngineURL.isEmpty()) return false;
  const ServerReply r = PostServerPage(gsWebEngineURL + QStringLiteral("p_passWebEngine_conn.asp"),
                                       BuildRequestBody({}), timeoutMs, timeoutMs);
  if (reply) *reply = r;
  return r.ok && r.text.startsWith(QLatin1String("ONLINE"));
}

QString GetWebEngineUrl(const QString& baseUrl, int timeoutMs, ServerReply* reply) {
  const ServerReply r = PostServerPage(baseUrl + QStringLiteral("p_all_webengine_get.asp"), BuildRequestBody({}),
                                       timeoutMs, timeoutMs);
  if (reply) *reply = r;
  // Only "OK_" and an address is an answer; a bare "OK" names no engine.
  if (!r.ok || !r.text.startsWith(QLatin1String("OK_"))) return QString();
  QString url = r.text;
  // This strips every "OK_" in the text, not only the leading one, before the trim and the address
  // check.
  url.remove(QStringLiteral("OK_"));
  url = url.trimmed();
  return IsWebAddress(url) ? url : QString();
}

void RefreshWebEngineUrl() {
  int tries = 0;
  QElapsedTimer round;
  round.start();
  for (;;) {
    gsWebEngineURL = GetWebEngineUrl(gsWebEngineServer);
    ++tries;
    // Success needs an address from the locator and an answer from the engine there. A failed
    // check still leaves that address in gsWebEngineURL.
    if (!gsWebEngineURL.isEmpty() && IsWebEngineOnline(false)) return;
    // Ten tries against a silent server would hold the window for minutes:
    // once the failed tries of a round have taken as long as one request
    // may, the learner is asked at once.
    if (tries < kEngineTries && round.elapsed() < RequestTotalTimeoutMs()) continue;
    Trace(QStringLiteral("web engine not found"));
    const QString answer =
        MessageBoxWait(QStringLiteral("16001"), 2, QStringLiteral("OK_CANCEL"), QStringLiteral("2"));
    if (answer != QLatin1String("OK")) {
      ImmediateExit();
      return;  // reached only when a test replaced the exit
    }
    // OK starts a fresh round: the try count and the round's clock begin again.
    tries = 0;
    round.restart();
  }
}

void SetImmediateExitHook(std::function<void()> hook) { g_exitHook = std::move(hook); }

// With a hook set, only the hook runs and control returns to the caller. Otherwise C streams are
// flushed first, because _Exit skips atexit handlers and static destructors; the process then ends
// with status 0.
void ImmediateExit() {
  if (g_exitHook) {
    g_exitHook();
    return;
  }
  Trace(QStringLiteral("immediate exit"));
  std::fflush(nullptr);
  std::_Exit(0);
}
