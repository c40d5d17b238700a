#include "foundation/newscheck.h"

#include "foundation/appforms.h"
#include "foundation/globals.h"
#include "foundation/requests.h"
#include "foundation/settings.h"

QString CheckPublisherNews() {
  const ServerReply r = PostPage(gsMainServerURL, QStringLiteral("p_publisher_news.asp"), {{"softcode", gsSoftCode}});
  if (!r.ok) return QString();
  if (!r.text.startsWith(QLatin1String("OK_"))) return r.text;
  QString url = r.text;
  url.remove(QStringLiteral("OK_"));
  const QString last = SetFileValue(gsSetupSetFile, QStringLiteral("R"), QStringLiteral("publisher"), QString());
  if (url != last && RegisteredForms().showNews) RegisteredForms().showNews(url);
  return r.text;
}
