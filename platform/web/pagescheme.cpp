/*
 * Serves the program's page scheme, whose host part names a grant: the folders its pages may read
 * and the pages the program wrote under it. RegisterPageScheme runs before the application object
 * exists, InstallPageScheme puts the handler on a profile, and GrantFolders, KeepWrittenPage and
 * RevokeGrant fill and empty the grant table the handler reads. A request is answered from a
 * written page with the same path first, otherwise from disk through ReadPageFile. The other
 * functions turn file: addresses into page addresses and back, also inside written html.
 */
#include "platform/web/pagescheme.h"

#include "platform/trace.h"
#include "platform/web/pagefile.h"
#include "platform/web/panepolicy.h"

#include <QBuffer>
#include <QDir>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

namespace {

// roots go to ReadPageFile; written pages are keyed by cleaned path, at most kWrittenPagesKept of
// them.
struct Grant {
  QStringList roots;
  QList<QPair<QString, QByteArray>> written;  // newest last
};

// One table for the whole program, shared by every profile's handler.
QHash<QString, Grant>& Grants() {
  static QHash<QString, Grant> grants;
  return grants;
}

class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

  void requestStarted(QWebEngineUrlRequestJob* job) override {
    const QUrl url = job->requestUrl();
    const QString grantName = url.host();
    const auto it = Grants().constFind(grantName);
    const QUrl from = job->initiator();
    // The program's own loads name no initiator; a page may use only its
    // own grant.
    const bool fromItsPage = from.isEmpty() || (from.scheme() == QLatin1String(kPageScheme) && from.host() == grantName);
    // Refused when the grant was never made or is revoked, when another origin asks, or for any
    // method but GET.
    if (it == Grants().constEnd() || !fromItsPage || job->requestMethod() != "GET") {
      Trace("page file refused: " + url.toString());
      job->fail(QWebEngineUrlRequestJob::RequestDenied);
      return;
    }
    const QString path = QDir::cleanPath(url.path(QUrl::FullyDecoded));
    // Written pages come before the disk, so a written page hides a file at the same path.
    for (const auto& page : it->written) {
      if (page.first != path) continue;
      auto* body = new QBuffer(job);
      body->setData(page.second);
      job->reply("text/html;charset=utf-8", body);
      return;
    }
    const PageFile file = ReadPageFile(path, it->roots);
    if (file.status != PageFileStatus::Read) {
      if (file.status == PageFileStatus::Refused) Trace("page file refused: " + path);
      // A missing file is not traced; only refusals are.
      job->fail(file.status == PageFileStatus::Missing ? QWebEngineUrlRequestJob::UrlNotFound
                                                       : QWebEngineUrlRequestJob::RequestDenied);
      return;
    }
    auto* body = new QBuffer(job);
    body->setData(file.bytes);
    job->reply(PageResourceType(path), body);
  }
};

}  // namespace

void RegisterPageScheme() {
  // A second call finds the scheme already registered and does nothing.
  if (QWebEngineUrlScheme::schemeByName(kPageScheme).name() == kPageScheme) return;
  QWebEngineUrlScheme scheme(kPageScheme);
  // A host part (the grant) makes each grant an origin of its own.
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Pages keep their own requests (XMLHttpRequest of their own files).
  // Not a local scheme: the browser would treat such pages as file: pages.
  scheme.setFlags(QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);
}

void InstallPageScheme(QWebEngineProfile* profile) {
  if (profile->urlSchemeHandler(kPageScheme)) return;
  profile->installUrlSchemeHandler(kPageScheme, new PageSchemeHandler(profile));
}

QString GrantFolders(const QStringList& roots) {
  QString name;
  // Two 64-bit random numbers as 32 hex digits after "g"; a name already in use is drawn again.
  do {
    name = QStringLiteral("g%1%2")
               .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'))
               .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
  } while (Grants().contains(name));
  Grants().insert(name, Grant{roots, {}});
  return name;
}

void RevokeGrant(const QString& grant) { Grants().remove(grant); }

void KeepWrittenPage(const QString& grant, const QString& path, const QByteArray& html) {
  const auto it = Grants().find(grant);
  if (it == Grants().end()) return;
  const QString clean = QDir::cleanPath(path);
  // Writing a path again moves it to the newest place; beyond the limit the oldest page is
  // dropped.
  it->written.removeIf([&](const auto& page) { return page.first == clean; });
  it->written.append({clean, html});
  while (it->written.size() > kWrittenPagesKept) it->written.removeFirst();
}

bool IsPageUrl(const QUrl& url) { return url.scheme() == QLatin1String(kPageScheme); }

QUrl PageUrlFor(const QString& grant, const QUrl& fileUrl) {
  QUrl out;
  out.setScheme(QString::fromLatin1(kPageScheme));
  out.setHost(grant);
  QString path = QDir::cleanPath(fileUrl.toLocalFile());
  if (fileUrl.path().endsWith(u'/') && !path.endsWith(u'/')) path += u'/';
  out.setPath(path);
  if (fileUrl.hasQuery()) out.setQuery(fileUrl.query(QUrl::FullyEncoded), QUrl::StrictMode);
  if (fileUrl.hasFragment()) out.setFragment(fileUrl.fragment(QUrl::FullyEncoded), QUrl::StrictMode);
  return out;
}

QUrl FileUrlFor(const QUrl& url) {
  if (!IsPageUrl(url)) return url;
  // The grant in the host is dropped; the path becomes the local file's path.
  QUrl out = QUrl::fromLocalFile(url.path(QUrl::FullyDecoded));
  if (url.hasQuery()) out.setQuery(url.query(QUrl::FullyEncoded), QUrl::StrictMode);
  if (url.hasFragment()) out.setFragment(url.fragment(QUrl::FullyEncoded), QUrl::StrictMode);
  return out;
}

QString WithPageAddresses(const QString& html, const QString& grant) {
  static const QRegularExpression kFileAddress(
      QStringLiteral(R"((\b(?:src|href|background|action|data|poster)\s*=\s*["']?|url\(\s*["']?)file://)"),
      QRegularExpression::CaseInsensitiveOption);
  QString out = html;
  out.replace(kFileAddress, QStringLiteral("\\1") + QLatin1String(kPageScheme) + QStringLiteral("://") + grant);
  return out;
}
