#include "platform/web/engineflags.h"

#include "platform/pageservers.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QRegularExpression>
#include <QUrl>

namespace {

// Opens the program's own switches, so a later call finds and replaces
// them; the browser ignores it.
constexpr char kMark[] = "--lexorin-pane-switches";

// A host name in its ASCII form: letters, digits, hyphens, dots between
// labels. Anything else never reaches the rules.
bool IsHostName(const QString& host) {
  static const QRegularExpression re(QStringLiteral("^[a-z0-9-]+(\\.[a-z0-9-]+)*$"));
  return re.match(host).hasMatch();
}

// A public suffix is a domain no site may set a cookie for; the cookie jar
// knows the list.
class SuffixList : public QNetworkCookieJar {
 public:
  bool isPublicSuffix(const QString& domain) const {
    QNetworkCookie cookie("n", "v");
    cookie.setDomain(u'.' + domain);
    return !validateCookie(cookie, QUrl(QStringLiteral("http://a.") + domain + u'/'));
  }
};

bool IsOwnableDomain(const QString& domain) {
  return domain.count(u'.') >= 1 && !SuffixList().isPublicSuffix(domain);
}

}  // namespace

QString ServerDomain(const QString& host) {
  const QString h = host.trimmed().toLower();
  if (!IsHostName(h)) return QString();
  // A name ending in a number is an address to the browser ("10.1.2").
  static const QRegularExpression number(QStringLiteral("(^|\\.)([0-9]+|0x[0-9a-f]*)$"));
  if (number.match(h).hasMatch()) return QString();
  const qsizetype dot = h.indexOf(u'.');
  if (dot < 0) return QString();
  const QString parent = h.mid(dot + 1);
  if (IsOwnableDomain(parent)) return parent;
  return IsOwnableDomain(h) ? h : QString();
}

QByteArray HardenedBrowserFlags(const QByteArray& flags, const QStringList& hosts, const QStringList& domains) {
  QByteArray out = flags;
  const qsizetype mark = out.indexOf(kMark);
  if (mark >= 0) out.truncate(mark);
  out = out.trimmed();

  QByteArray rules = "MAP * ~NOTFOUND";
  QStringList seen;
  auto exclude = [&](const QString& pattern) {
    if (seen.contains(pattern)) return;
    seen << pattern;
    rules += ", EXCLUDE " + (pattern.contains(u':') ? "[" + pattern.toLatin1() + "]" : pattern.toLatin1());
  };
  for (const QString& h : hosts) {
    const QString host = h.trimmed().toLower();
    // A host name has no blank, comma or quote; anything else is no host.
    if (host.isEmpty() || host.contains(QRegularExpression(QStringLiteral("[\\s,\"]")))) continue;
    exclude(host);
  }
  for (const QString& d : domains) {
    const QString domain = d.trimmed().toLower();
    if (!IsHostName(domain)) continue;
    exclude(domain);
    exclude(QStringLiteral("*.") + domain);
  }
  if (!out.isEmpty()) out += ' ';
  out += kMark;
  out += " --force-webrtc-ip-handling-policy=disable_non_proxied_udp";
  out += " --disable-blink-features=SharedWorker,WebTransport";
  // Quoted: the browser splits its switches at blanks outside quotes.
  out += " \"--host-resolver-rules=" + rules + "\"";
  return out;
}

// The browser takes its names once, when it starts; the main server names
// the web engine and the news page only later (the engine anew whenever it
// stops answering). Rules cannot change once the browser runs, so a name
// looked up by the program and mapped to its address cannot be added, and
// starting the browser late would still miss an engine located again. The
// maker runs those servers under its own domains, the configured servers',
// so every name under them resolves. A page may have such a name looked up,
// but only by the maker's name servers; any other name stays unknown.
// (An organisation server's pages are never shown in a pane: the program
// alone talks to it.)
void HardenBrowserEngine() {
  QStringList hosts, domains;
  for (const QString& server : PageServers()) {
    const QString host = QUrl(server.trimmed()).host(QUrl::FullyEncoded);
    if (!host.isEmpty()) hosts << host;
  }
  for (const QString& server : ConfiguredServers()) {
    const QString domain = ServerDomain(QUrl(server.trimmed()).host(QUrl::FullyEncoded));
    if (!domain.isEmpty()) domains << domain;
  }
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", HardenedBrowserFlags(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), hosts, domains));
}
