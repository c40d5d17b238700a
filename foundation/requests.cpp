#include "foundation/requests.h"

#include "foundation/globals.h"
#include "platform/big5.h"
#include "platform/http.h"

#include <QDateTime>
#include <QStringList>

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
  req.headers = {{"Content-Type", "application/x-www-form-urlencoded"}, {"Content-Type", "text/xml; charset=big5"}};
  req.connectTimeoutMs = connectTimeoutMs;
  req.totalTimeoutMs = totalTimeoutMs;
  HttpResponse res = Http().send(req);
  ServerReply reply;
  if (!res.ok) return reply;
  reply.ok = true;
  reply.text = Bytes2Bstr(res.body);
  return reply;
}

ServerReply PostPage(const QString& baseUrl, const QString& page, const FormFields& fields) {
  return PostServerPage(baseUrl + page, BuildRequestBody(fields));
}

bool IsValidDateText(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return false;
  static const QStringList formats = {
      "yyyy/M/d H:mm:ss", "yyyy/M/d H:mm", "yyyy/M/d", "yyyy-M-d H:mm:ss", "yyyy-M-d H:mm",
      "yyyy-M-d",         "yyyy-MM-ddTHH:mm:ss", "M/d/yyyy H:mm:ss", "M/d/yyyy"};
  for (const QString& f : formats) {
    if (QDateTime::fromString(t, f).isValid()) return true;
    if (QDate::fromString(t, f).isValid()) return true;
  }
  return false;
}

bool IsServerOnline() {
  ServerReply r = PostPage(gsMainServerURL, QStringLiteral("p_getconn.asp"), {});
  if (!r.ok || !r.text.startsWith(QLatin1String("ONLINE"))) return false;
  return IsValidDateText(r.text.mid(7));
}

QString GetLatestVersion(const QString& sType) {
  if (!IsServerOnline()) return kConnectFailed;
  ServerReply r = PostPage(gsMainServerURL, QStringLiteral("p_getversion.asp"), {{"type", sType}});
  if (!r.ok) return kConnectFailed;
  return r.text;
}
