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
};

QString ServerConfigPath();
// Values missing from the file fall back to a local stand-in address.
ServerConfig LoadServerConfig();

// Every server base URL the program knows now: the configured ones and
// those its shared state holds (the organisation server of the login, the
// located web engine). The browser panes reach these and no other host.
QStringList KnownServerUrls();
