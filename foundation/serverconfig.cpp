/*
 * Turns the servers settings file into a ServerConfig, checking each address and filling in
 * missing ones from the main server's layout. ReadEntries rejects a file that is missing, too
 * large, unreadable or holds control characters, then parses its Big5 key=value lines.
 * LoadServerConfig keeps only the first problem it finds. Configured loads the file once per
 * process, and the two URL lists read from that single result.
 */
#include "foundation/serverconfig.h"

#include "foundation/filetable.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "platform/big5.h"
#include "platform/files.h"

#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUrl>

namespace {
QString WithSlash(QString url) {
  // An empty address stays empty, so callers that test isEmpty still see it as missing.
  if (!url.isEmpty() && !url.endsWith('/')) url += '/';
  return url;
}

bool IsServerUrl(const QString& text) {
  // StrictMode refuses malformed text rather than repairing it; only http or https with a host and
  // no user info, query or fragment passes.
  const QUrl url(text, QUrl::StrictMode);
  return url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty() &&
         url.userInfo().isEmpty() && !url.hasQuery() && !url.hasFragment();
}

bool IsHostAndPort(const QString& text) {
  // Letters, digits, dots and hyphens, then an optional port of one to five digits; the port's
  // numeric range is not checked.
  static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9.-]+(:[0-9]{1,5})?$"));
  return re.match(text).hasMatch();
}

// The file's entries, or why it is no servers file.
QString ReadEntries(const QString& path, QHash<QString, QString>* values) {
  const QFileInfo fi(path);
  if (!fi.exists()) return QStringLiteral("missing");
  if (!fi.isFile() || fi.size() > FileLimit(FileId::ServerSettings)) return QStringLiteral("not a small file");
  QByteArray bytes;
  if (!ReadAllBytes(path, &bytes, FileLimit(FileId::ServerSettings))) return QStringLiteral("unreadable");
  for (const char c : bytes)
    if (static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n' && c != '\t') return QStringLiteral("not text");
  for (const SettingsEntry& e : ParseSettingsLines(SplitLines(FromBig5(bytes)))) {
    if (values->contains(e.key)) continue;  // the first one counts, as for every settings file
    values->insert(e.key, DecodeSettingValue(e.value));
  }
  return QString();
}
}  // namespace

QString ServerConfigPath() {
  const QString env = qEnvironmentVariable("LEXORIN_SERVERS");
  if (!env.isEmpty()) return env;
  return ProgramFolder() + "/servers.set";
}

ServerConfig LoadServerConfig() {
  ServerConfig c;
  QHash<QString, QString> values;
  c.problem = ReadEntries(ServerConfigPath(), &values);
  // A value that fails its check reads as empty; its complaint is recorded only when no earlier
  // problem was.
  auto get = [&](const char* key, bool url) {
    const QString v = values.value(QString::fromLatin1(key));
    if (!v.isEmpty() && (url ? IsServerUrl(v) : IsHostAndPort(v))) return v;
    if (!v.isEmpty() && c.problem.isEmpty()) c.problem = QStringLiteral("%1 is no address").arg(QLatin1String(key));
    return QString();
  };
  // Without a main server there is no server to guess: the program runs
  // offline. The other addresses default to the main server's layout.
  c.defaultServer = WithSlash(get("default_server", true));
  if (c.defaultServer.isEmpty()) {
    if (c.problem.isEmpty()) c.problem = QStringLiteral("no main server");
    return c;
  }
  const QUrl main(c.defaultServer);
  c.orgServer = WithSlash(get("org_server", true));
  if (c.orgServer.isEmpty()) c.orgServer = c.defaultServer + "org/";
  c.updateHost = get("update_host", false);
  if (c.updateHost.isEmpty()) c.updateHost = main.host() + (main.port() > 0 ? ":" + QString::number(main.port()) : QString());
  c.webSite = WithSlash(get("web_site", true));
  if (c.webSite.isEmpty()) c.webSite = c.defaultServer + "web/";
  return c;
}

namespace {
// The file is read once: the servers are asked for every request a page
// makes.
const ServerConfig& Configured() {
  // The static is built on first use only, so changes to the file take effect at the next start.
  static const ServerConfig configured = LoadServerConfig();
  return configured;
}
}  // namespace

QStringList ConfiguredServerUrls() {
  const ServerConfig& c = Configured();
  // When no main server was configured, all three entries are empty strings.
  return {c.defaultServer, c.orgServer, c.webSite};
}

QStringList KnownServerUrls() {
  return ConfiguredServerUrls() + QStringList{gsMainServerURL, gsDefaultServerURL, gsClassServerURL, gsOrgServerURL,
                                              gsWebURL,        gsWebEngineServer,  gsWebEngineURL};
}
