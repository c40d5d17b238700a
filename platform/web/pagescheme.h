#pragma once
// Local pages are never shown as file: pages: a pane shows them through
// the program's own scheme, "lexorin://<grant>/<absolute path>", whose
// handler is the only way any page, frame or worker reads from disk
// (pagefile.h). A grant names the folders one pane's page may read. Its
// name is unguessable, and a request counts only when the program makes it
// or a page of the same grant does, so no other page can borrow it.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

class QWebEngineProfile;

inline constexpr char kPageScheme[] = "lexorin";

// Must run before the application object is made (PrepareBrowser in
// browserpane.h does it); calling it again does nothing.
void RegisterPageScheme();
// Makes profile answer the scheme; calling it again does nothing.
void InstallPageScheme(QWebEngineProfile* profile);

// A new grant for the folders roots; returns its name.
QString GrantFolders(const QStringList& roots);
void RevokeGrant(const QString& grant);
// Keeps html as the page at path (absolute) of grant, for pages the program
// writes rather than reads from disk. A grant keeps its last few
// (kWrittenPagesKept).
inline constexpr int kWrittenPagesKept = 8;
void KeepWrittenPage(const QString& grant, const QString& path, const QByteArray& html);

bool IsPageUrl(const QUrl& url);
// The grant's address for a file: address; query and fragment are kept.
QUrl PageUrlFor(const QString& grant, const QUrl& fileUrl);
// The file: address a page address stands for; any other address as it is.
QUrl FileUrlFor(const QUrl& url);
// Written html with the file: addresses of its attributes and style
// addresses (src='file:///...', url(file:///...)) given as the grant's.
QString WithPageAddresses(const QString& html, const QString& grant);
