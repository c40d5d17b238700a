/*
 * Puts one interceptor on each guarded browser profile and decides every request it sees with
 * GateAllows. Gate::interceptRequest copies the engine's request details into a PageRequest, asks
 * GateAllows with the current PageServers() list, and blocks and traces the request when refused.
 * GuardProfile must run on a profile before its pages load, and installs both the gate and the
 * program's scheme. AllowShownOrigin feeds a process-wide set of origins that Reachable accepts
 * alongside the server list.
 */
#include "platform/web/requestgate.h"

#include "platform/pageservers.h"
#include "platform/trace.h"
#include "platform/web/pagescheme.h"

#include <QSet>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

namespace {

bool IsWeb(const QUrl& url) {
  const QString s = url.scheme().toLower();
  return s == u"http" || s == u"https";
}

// scheme://host:port, the port always written out.
QString OriginOf(const QUrl& url) {
  if (!IsWeb(url) || url.host().isEmpty()) return QString();
  const QString s = url.scheme().toLower();
  return s + QStringLiteral("://") + url.host().toLower() + u':' +
         QString::number(url.port(s == u"https" ? 443 : 80));
}

// One set for all profiles and panes. Origins are only ever added.
QSet<QString>& ShownOrigins() {
  static QSet<QString> origins;
  return origins;
}

bool Reachable(const QUrl& url, const QStringList& servers) {
  const QString origin = OriginOf(url);
  if (origin.isEmpty()) return false;
  if (ShownOrigins().contains(origin)) return true;
  for (const QString& s : servers)
    if (OriginOf(QUrl(s)) == origin) return true;
  return false;
}

class Gate : public QWebEngineUrlRequestInterceptor {
 public:
  using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    PageRequest r;
    r.url = info.requestUrl();
    r.initiator = info.initiator();
    r.firstParty = info.firstPartyUrl();
    const auto type = info.resourceType();
    r.mainFrame = type == QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
    r.webSocket = type == QWebEngineUrlRequestInfo::ResourceTypeWebSocket;
    r.lastingWorker = type == QWebEngineUrlRequestInfo::ResourceTypeSharedWorker ||
                      type == QWebEngineUrlRequestInfo::ResourceTypeServiceWorker;
    // The server list is fetched again for every request, so changes to it apply to the next
    // request.
    if (GateAllows(r, PageServers())) return;
    info.block(true);
    Trace(QStringLiteral("page request refused: %1 %2").arg(int(type)).arg(r.url.toString().left(200)));
  }
};

}  // namespace

bool GateAllows(const PageRequest& r, const QStringList& servers) {
  // Checked before the scheme, so not even the program's own scheme may start a WebSocket or a
  // lasting worker.
  if (r.webSocket || r.lastingWorker) return false;
  const QString scheme = r.url.scheme().toLower();
  if (scheme == QLatin1String(kPageScheme)) return true;
  // Carried by the page itself; nothing leaves.
  if (scheme == u"data" || scheme == u"blob" || r.url.toString() == u"about:blank") return true;
  if (!IsWeb(r.url) || !Reachable(r.url, servers)) return false;
  // A local page, a blank one or a foreign one never reaches a server,
  // not even one of ours; only the program or a page of ours does.
  if (!r.initiator.isEmpty() && !Reachable(r.initiator, servers)) return false;
  // A frame, picture or fetch must also sit under a top page whose origin is reachable.
  if (!r.mainFrame && !Reachable(r.firstParty, servers)) return false;
  return true;
}

void GuardProfile(QWebEngineProfile* profile) {
  static QSet<QWebEngineProfile*> guarded;
  if (guarded.contains(profile)) return;
  guarded.insert(profile);
  // The gate is given the profile as its parent, so it is deleted with the profile.
  profile->setUrlRequestInterceptor(new Gate(profile));
  InstallPageScheme(profile);
}

void AllowShownOrigin(const QUrl& url) {
  const QString origin = OriginOf(url);
  if (!origin.isEmpty()) ShownOrigins().insert(origin);
}
