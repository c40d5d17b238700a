#pragma once
// The browser's own switches for what never passes the request gate
// (requestgate.h) because it is no request:
//  - WebRTC uses no UDP unless a proxy carries it;
//  - shared workers and WebTransport do not exist for any page;
//  - the browser resolves no host name but the servers' (every other name
//    is "not found" before any query leaves).
// They go on the browser's command line (QTWEBENGINE_CHROMIUM_FLAGS),
// which it reads once, when the first page is made.
#include <QByteArray>
#include <QStringList>

// flags with the program's switches added last (the browser takes the last
// of repeated switches), replacing those an earlier call added. hosts: the
// host names the browser may resolve.
QByteArray HardenedBrowserFlags(const QByteArray& flags, const QStringList& hosts);

// Applies HardenedBrowserFlags to the environment with the hosts of the
// page servers (pageservers.h). Runs when the program starts and again
// before each pane is made; once the browser runs, it changes nothing.
void HardenBrowserEngine();
