#pragma once
// A page from the network that cannot be reached at all (no network,
// connection refused, no such host, no answer) shows the program's network
// message in its place, not the browser's own error page with its error
// code.
#include <QString>
#include <functional>

class BrowserPane;

// The page put in the pane's place: the network message, centred.
QString NetworkMessagePage();

// Watches pane from now on: each such failure of its main document puts
// NetworkMessagePage in the pane, then runs failed when given.
void ShowNetworkMessageOnFailure(BrowserPane* pane, std::function<void()> failed = {});
