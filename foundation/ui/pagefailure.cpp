/*
 * Replaces a browser pane's own error page with the program's network message when a web page
 * cannot be reached. ShowNetworkMessageOnFailure listens to the pane page's loading changes, and
 * NoWayToServer sorts each failure by its error domain. On a match, NetworkMessagePage is written
 * into the pane on a later turn of the event loop, followed by the caller's callback.
 */
#include "foundation/ui/pagefailure.h"

#include "foundation/catalogue.h"
#include "foundation/htmltext.h"
#include "platform/trace.h"
#include "platform/web/browserpane.h"

#include <QPointer>
#include <QTimer>
#include <QWebEngineLoadingInfo>

namespace {
// The browser's code for a request that got no answer in time.
constexpr int kTimedOut = -7;

// Connection and DNS failures always count. In the internal domain only the timeout code counts.
// Any other failure leaves the browser's own page in place.
bool NoWayToServer(const QWebEngineLoadingInfo& info) {
  switch (info.errorDomain()) {
    case QWebEngineLoadingInfo::ConnectionErrorDomain:
    case QWebEngineLoadingInfo::DnsErrorDomain:
      return true;
    case QWebEngineLoadingInfo::InternalErrorDomain:
      return info.errorCode() == kTimedOut;
    default:
      return false;
  }
}
}  // namespace

QString NetworkMessagePage() {
  QString text = HtmlText(MessageText(QStringLiteral("1")));
  // Line breaks in the message text come as CRLF pairs and become <br> tags so that they show in
  // HTML.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
  return QStringLiteral(
             "<!DOCTYPE html><html><head><meta charset='utf-8'><style>"
             "html,body{height:100%;margin:0}"
             "body{display:flex;align-items:center;justify-content:center;background:#f4f7fb;"
             "font-family:sans-serif;font-size:15px;color:#244a73}"
             "p{max-width:80%;text-align:center;line-height:1.6}"
             "</style></head><body><p>") +
         text + QStringLiteral("</p></body></html>");
}

void ShowNetworkMessageOnFailure(BrowserPane* pane, std::function<void()> failed) {
  if (!pane || !pane->page()) return;
  QObject::connect(pane->page(), &QWebEnginePage::loadingChanged, pane,
                   [pane = QPointer<BrowserPane>(pane), failed](const QWebEngineLoadingInfo& info) {
                     if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus || !NoWayToServer(info)) return;
                     const QString scheme = info.url().scheme();
                     // Only web addresses count; a failed local or written page is left as it is.
                     if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return;
                     Trace("page unreachable " + info.url().toString(QUrl::RemoveQuery) + " " +
                           info.errorString());
                     // Outside the browser's own signal: writing starts a new load.
                     QTimer::singleShot(0, pane, [pane, failed] {
                       // The pane may have been destroyed by the time this runs; the QPointer is
                       // then null and nothing is written.
                       if (!pane) return;
                       pane->WriteHtml(NetworkMessagePage());
                       if (failed) failed();
                     });
                   });
}
