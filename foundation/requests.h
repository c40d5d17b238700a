#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// The one request convention for the maker's server pages: a POST of
// "key=quillmarigold" and the page's fields in order, values sent as Big5
// bytes percent-encoded like any form post, the reply decoded from Big5.
// Every request has a connect and a total time-out; a request that fails
// or times out is a failed request.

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
};

// POSTs body to url with the two Content-Type headers of the convention.
ServerReply PostServerPage(const QString& url, const QByteArray& body, int connectTimeoutMs = 10000,
                           int totalTimeoutMs = 30000);
// POSTs BuildRequestBody(fields) to base + page.
ServerReply PostPage(const QString& baseUrl, const QString& page, const FormFields& fields);

// True when text (trimmed) reads as a date, such as the server's
// "2026/12/12 13:14:15" or "2026-12-12".
bool IsValidDateText(const QString& text);

// True when p_getconn.asp answers "ONLINE", one character and a date.
bool IsServerOnline();

// The newest version text of a product line from p_getversion.asp, as it
// came; kConnectFailed when the server is not online or the request fails.
QString GetLatestVersion(const QString& sType);
