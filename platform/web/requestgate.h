#pragma once
// The one gate every request of every pane passes: the main document,
// frames, pictures, scripts, fetches, dedicated workers, WebSocket,
// prefetch, whatever made it. It sits on the browser profile all panes
// share, so no request escapes it for lack of a page (shared and service
// workers have none). What it lets through:
//  - the program's own scheme (pagescheme.h), whose handler decides;
//  - http and https to the servers pages may reach (pageservers.h, and
//    the addresses the program itself showed in a pane), when no local or
//    foreign page asked for it;
//  - nothing else: no file:, no WebSocket, no worker a page keeps running
//    beyond its document (shared or service workers).
// The browser's own switches (engineflags.h) close what does not pass
// through requests at all.
#include <QStringList>
#include <QUrl>

class QWebEngineProfile;

struct PageRequest {
  QUrl url;
  QUrl initiator;   // origin that asked; empty when the program asked
  QUrl firstParty;  // the page at the top of the pane
  bool mainFrame = false;
  bool webSocket = false;
  bool lastingWorker = false;  // main script of a shared or service worker
};

// servers: base URLs of the servers pages may reach.
bool GateAllows(const PageRequest& request, const QStringList& servers);

// Puts the gate and the program's scheme on profile; again does nothing.
void GuardProfile(QWebEngineProfile* profile);

// The program shows a page from url in a pane: its origin may be reached.
void AllowShownOrigin(const QUrl& url);
