#pragma once
// The browser's own switches for what never passes the request gate
// (requestgate.h) because it is no request:
//  - WebRTC uses no UDP unless a proxy carries it;
//  - shared workers and WebTransport do not exist for any page;
//  - the browser resolves no host name but the servers' and those under
//    the configured servers' domains (every other name is "not found"
//    before any query leaves).
// They go on the browser's command line (QTWEBENGINE_CHROMIUM_FLAGS),
// which it reads once, when the first page is made.
#include <QByteArray>
#include <QString>
#include <QStringList>

// flags with the program's switches added last (the browser takes the last
// of repeated switches), replacing those an earlier call added. hosts: the
// host names the browser may resolve; domains: those whose every name it
// may resolve.
QByteArray HardenedBrowserFlags(const QByteArray& flags, const QStringList& hosts,
                                const QStringList& domains = {});

// The domain of a configured server's host, under which the maker runs the
// servers the program learns of later: the host's parent
// ("www.maker.example" gives "maker.example"), or the host itself when its
// parent is a public suffix ("maker.co.uk"). Empty for an address, a name
// of one label and a public suffix.
QString ServerDomain(const QString& host);

// Applies HardenedBrowserFlags to the environment with the hosts of the
// page servers and the domains of the configured ones (pageservers.h).
// Runs when the program starts (PrepareBrowser, browserpane.h) and again
// before each pane is made; once the browser runs, it changes nothing.
void HardenBrowserEngine();
