#pragma once
#include <QString>
#include <QStringList>

// Where the maker's service lives. Read from the key=value file
// "servers.set" in the program folder (or the file named by the
// environment variable LEXORIN_SERVERS):
//   default_server = http://host:port/     base URL of the main server
//   org_server     = http://host:port/     organisation lookup server
//   update_host    = host:port             update server (bare host)
//   web_site       = http://host:port/     web site with the manuals
struct ServerConfig {
  QString defaultServer;
  QString orgServer;
  QString updateHost;
  QString webSite;
  // What is wrong with the file (missing, unreadable, not key=value text,
  // no main server, an address that is none); empty when nothing.
  QString problem;
};

QString ServerConfigPath();
// Without a usable default_server every address stays empty (no server is
// guessed); the others, when missing or no address, follow the main
// server's layout ("org/", "web/", its host and port).
ServerConfig LoadServerConfig();

// The notice when the server cannot be reached and the file above is
// damaged: reinstalling the program brings it back.
inline const QString kServerSettingsDamaged = QStringLiteral("2980");

// Every server base URL the program knows now: the configured ones and
// those its shared state holds (the organisation server of the login, the
// located web engine). The browser panes reach these and no other host.
QStringList KnownServerUrls();
