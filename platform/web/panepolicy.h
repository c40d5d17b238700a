#pragma once
// What a page shown in a browser pane may move to or frame. Decided from the
// address of the document (the page itself, or the base a written page was
// given; a local page by its file: address). What a local page really
// reads is decided again on the opened file (pagefile.h):
//
//  - a local page loads files below its local roots only: the
//    roots its pane names, else the page's own folder; and of those only
//    page resources (pages, styles, scripts, pictures, sound, fonts), so
//    no page ever reads a database, a settings, plan, version or text
//    file, whatever its folder. It never reaches the network.
//  - a remote page (http, https) reaches http and https only, never file:.
//  - a page with no address (about:blank, a written page without a base)
//    loads only what it carries itself (data:, blob:).
//
// Links may move a page only within the same rules. "cmd:" and "rem:"
// links never load anything: the pane hands them to its owner.
#include <QByteArray>
#include <QStringList>
#include <QUrl>

enum class PageKind { Blank, Local, Remote };

PageKind KindOfPage(const QUrl& document);

// The folders a local document may load from: roots when given, else the
// document's own folder. Folders are made canonical (links resolved).
QStringList LocalRootsFor(const QUrl& document, const QStringList& roots);

// True when path names a page resource by its ending (case-insensitive):
// htm/html, css, js, pictures, sound and fonts. Nothing else is ever read
// by a page from disk.
bool IsPageResource(const QString& path);
// The content type a page resource is served as; empty for any other file.
QByteArray PageResourceType(const QString& path);

// True when a document of kind may load resource (a picture, a style, a
// script, a fetch, a frame). localRoots as LocalRootsFor gives them.
bool MayLoad(PageKind kind, const QUrl& resource, const QStringList& localRoots);

// True when a page of kind may move itself (its main frame) to target.
bool MayNavigate(PageKind kind, const QUrl& target, const QStringList& localRoots);
