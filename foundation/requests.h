#pragma once
#include "platform/http.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

// The one request convention for the maker's server pages: a POST of
// "key=quillmarigold" and the page's fields in order, values sent as Big5
// bytes percent-encoded like any form post, the reply decoded from Big5.
// Every request has a connect and a total time-out; a request that fails
// or times out is a failed request. Requests from the window thread run on
// a worker while the window keeps painting (platform/requestwait.h).

inline const QString kConnectFailed = QStringLiteral("ERR_CONNECT_FAILED");
inline const QString kAccessKey = QStringLiteral("quillmarigold");

using FormFields = QList<QPair<QString, QString>>;

// Reply bytes to text: bytes below 0x80 are characters, a byte of 0x80 or
// above leads a two-byte Big5 character. A lone lead byte at the end is
// dropped; nothing past the reply is ever read.
QString Bytes2Bstr(const QByteArray& bytes);

// A value as Big5 bytes, percent-encoded (a blank becomes "%20").
QByteArray FormEncode(const QString& value);
// "key=quillmarigold" followed by "&name=value" for each field, in order.
QByteArray BuildRequestBody(const FormFields& fields);

struct ServerReply {
  bool ok = false;  // false: no connection, time-out or transport error
  QString text;     // decoded reply when ok
  // Why a request failed; None for an error status.
  HttpResponse::Failure failure = HttpResponse::Failure::None;
  // No way to the server at all: refused, no route, no such host.
  bool unreachable() const { return failure == HttpResponse::Failure::Unreachable; }
  bool cancelled() const { return failure == HttpResponse::Failure::Cancelled; }
};

// The time-outs every request uses unless a caller passes its own. Tests
// shorten them; non-positive values restore 10 s to connect, 30 s in all.
void SetRequestTimeouts(int connectTimeoutMs, int totalTimeoutMs);
int RequestConnectTimeoutMs();
int RequestTotalTimeoutMs();

// POSTs body to url with the two Content-Type headers of the convention.
// A transport failure, a time-out or an HTTP status outside 2xx (an error
// page is no reply of the page) is a failed request. Time-outs of 0 take
// the current defaults.
ServerReply PostServerPage(const QString& url, const QByteArray& body, int connectTimeoutMs = 0,
                           int totalTimeoutMs = 0);
// POSTs BuildRequestBody(fields) to base + page.
ServerReply PostPage(const QString& baseUrl, const QString& page, const FormFields& fields);

// True when text reads as a date in one of the forms servers send
// ("2026/12/12 13:14:15", "2013/5/3 上午 08:30:00", "5/3/2013 8:30:00 AM";
// see serverdate.h).
bool IsValidDateText(const QString& text);

// True when text is an http or https address with a host: the only kind
// of server address (news page, web engine) the program goes to.
bool IsWebAddress(const QString& text);

// True when p_getconn.asp answers "ONLINE", one character and a date.
bool IsServerOnline();

// Online check first: kConnectFailed without sending the page when the
// server is not online; a request that then fails also gives
// kConnectFailed, so callers have one path for "no connection".
QString PostPageOnline(const QString& page, const FormFields& fields);

// The newest version text of a product line from p_getversion.asp, as it
// came; kConnectFailed when the server is not online or the request fails.
QString GetLatestVersion(const QString& sType);

// The web engine answers p_passWebEngine_conn.asp with "ONLINE...". With
// refresh, the engine address is looked up again first.
bool IsWebEngineOnline(bool refresh);
// The connection check alone, on gsWebEngineURL; timeoutMs > 0 bounds it
// (connect and whole request), otherwise the usual time-outs apply. The
// exchange itself lands in *reply when given.
bool WebEngineAnswers(int timeoutMs = 0, ServerReply* reply = nullptr);

// The engine base URL from the locator page on baseUrl: the reply with
// every "OK_" removed and trimmed when it begins with "OK_"; empty for a
// bare "OK", an "ERR..." reply, an address that is not http or https, any
// other reply or a failed request.
// timeoutMs > 0 bounds the request; the exchange lands in *reply when
// given.
QString GetWebEngineUrl(const QString& baseUrl, int timeoutMs = 0, ServerReply* reply = nullptr);

// Finds a working web engine: ten tries of locator and engine check, then
// asks the learner (message "16001"); OK gives ten more tries, any other
// answer ends the program at once through the program-end hook. When the
// failed tries of a round take as long as one request may (a silent
// server), the learner is asked before the tenth try.
void RefreshWebEngineUrl();

// How the program ends at once (no clean-up, no message). The default
// flushes output and exits the process; tests install their own. nullptr
// restores the default.
void SetImmediateExitHook(std::function<void()> hook);
void ImmediateExit();
