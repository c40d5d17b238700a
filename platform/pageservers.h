#pragma once
// The maker's servers whose pages the browser panes may show and reach,
// and the only host names the browser resolves. The program's shared state
// knows them; it hands them over through a source, so the browser layer
// needs no part of that state.
#include <QStringList>
#include <functional>

// Gives base URLs ("http://host:port/path/"); asked whenever a page makes a
// request, so it must be cheap. Entries that are no web address are
// ignored.
using PageServerSource = std::function<QStringList()>;
void SetPageServerSource(PageServerSource source);
QStringList PageServers();
