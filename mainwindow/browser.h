#pragma once
// The browser pane type the main window uses for its page and hint panes.
#include "platform/web/browserpane.h"

#include <QString>

using MainBrowser = BrowserPane;

inline void NavigateBrowser(MainBrowser* pane, const QString& url) { pane->Navigate(url); }
