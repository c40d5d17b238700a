/*
 * Asks the main server for publisher news and shows the page it names when that address differs
 * from the one kept under "publisher" in setup.set. NewsAddressForSetting gives the one form used
 * both to store an address and to compare with it, so a recorded page is not shown again.
 */
#include "foundation/newscheck.h"

#include "foundation/appforms.h"
#include "foundation/globals.h"
#include "foundation/msgbox.h"
#include "foundation/requests.h"
#include "foundation/settings.h"
#include "platform/trace.h"

QString NewsAddressForSetting(const QString& url) { return url.trimmed(); }

bool RecordNewsAddress(const QString& url) {
  bool ok = false;
  SetFileValue(gsSetupSetFile, QStringLiteral("W"), QStringLiteral("publisher"), NewsAddressForSetting(url), &ok);
  return ok;
}

QString NewsAddressOfReply(const QString& reply) {
  if (!reply.startsWith(QLatin1String("OK_"))) return QString();
  QString url = reply;
  url.remove(QStringLiteral("OK_"));
  url = url.trimmed();
  // Only a web page is shown; any other address counts as no news.
  return IsWebAddress(url) ? url : QString();
}

QString CheckPublisherNews() {
  ServerReply r;
  {
    // Nothing else is on the screen yet: a slow answer gets a notice.
    ProgressNoticeAfter notice(QStringLiteral("10001"), 300);
    r = PostPage(gsMainServerURL, QStringLiteral("p_publisher_news.asp"), {{"softcode", gsSoftCode}});
  }
  // A failed post gives an empty answer; a reply not starting "OK_" is passed back as it is, and
  // nothing is shown.
  if (!r.ok) return QString();
  if (!r.text.startsWith(QLatin1String("OK_"))) return r.text;
  const QString url = NewsAddressOfReply(r.text);
  const QString last = SetFileValue(gsSetupSetFile, QStringLiteral("R"), QStringLiteral("publisher"), QString());
  if (!url.isEmpty() && NewsAddressForSetting(url) != last) {
    Trace("news " + url);
    if (RegisteredForms().showNews) RegisteredForms().showNews(url);
  }
  return r.text;
}
