#include "foundation/serverconfig.h"

#include "foundation/globals.h"
#include "foundation/settings.h"
#include "platform/files.h"

namespace {
QString WithSlash(QString url) {
  if (!url.isEmpty() && !url.endsWith('/')) url += '/';
  return url;
}
}  // namespace

QString ServerConfigPath() {
  const QString env = qEnvironmentVariable("LEXORIN_SERVERS");
  if (!env.isEmpty()) return env;
  return ProgramFolder() + "/servers.set";
}

ServerConfig LoadServerConfig() {
  const QString path = ServerConfigPath();
  auto get = [&](const char* key, const char* fallback) {
    QString v = SetFileValue(path, "R", QString::fromLatin1(key), QString());
    return v.isEmpty() ? QString::fromLatin1(fallback) : v;
  };
  ServerConfig c;
  c.defaultServer = WithSlash(get("default_server", "http://127.0.0.1:18080/"));
  c.orgServer = WithSlash(get("org_server", "http://127.0.0.1:18080/org/"));
  c.updateHost = get("update_host", "127.0.0.1:18080");
  c.webSite = WithSlash(get("web_site", "http://127.0.0.1:18080/web/"));
  return c;
}

QStringList KnownServerUrls() {
  // The file is read once: this is asked for every request a page makes.
  static const ServerConfig configured = LoadServerConfig();
  return {configured.defaultServer, configured.orgServer, configured.webSite, gsMainServerURL,
          gsDefaultServerURL,       gsClassServerURL,     gsOrgServerURL,     gsWebURL,
          gsWebEngineServer,        gsWebEngineURL};
}
