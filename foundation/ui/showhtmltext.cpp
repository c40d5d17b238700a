/*
 * Fills a browser pane with a text page. BuildHtmlTextPage wraps the text in the shared page
 * header and footer. ShowHtmlText writes that page into the pane while the pane is hidden, then
 * shows the pane again.
 */
#include "foundation/ui/showhtmltext.h"

#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "platform/pump.h"
#include "platform/web/browserpane.h"

QString BuildHtmlTextPage(const QString& sBgColor, const QString& sFontColor, const QString& sScroll,
                          const QString& sText) {
  const QString crlf = QStringLiteral("\r\n");
  QString page = GetHtmlHeadFoot(QStringLiteral("HEADER"), sBgColor);
  page += QStringLiteral("<body scroll='") + sScroll +
          QStringLiteral("' topmargin='5' leftmargin='5' rightmargin='5' bottommargin='5' "
                         "ONDRAGSTART='window.event.returnValue=false' "
                         "ONCONTEXTMENU='window.event.returnValue=false' "
                         "onSelectStart='event.returnValue=false'>") +
          crlf;
  page += QStringLiteral("<div align='left'>") + crlf;
  page += QStringLiteral("<table border='0' width='100%'>") + crlf;
  page += QStringLiteral("<td align='left' width='100%' style='font-family: Arial; color:") + sFontColor +
          QStringLiteral("; font-size: 15px;'>") + crlf;
  // sText is inserted as HTML, unchanged, and the colour and scroll values go straight into
  // attributes.
  page += sText;
  page += QStringLiteral("</td>") + crlf;
  page += QStringLiteral("</table>") + crlf;
  page += GetHtmlHeadFoot(QStringLiteral("FOOTER"), sBgColor);
  return page;
}

void ShowHtmlText(BrowserPane* oWeb, const QString& sBgColor, const QString& sFontColor, const QString& sScroll,
                  const QString& sText) {
  if (!oWeb) return;
  oWeb->hide();
  // Blanking the pane and pumping events first clears the old page before the new one is written.
  oWeb->Navigate(QStringLiteral("about:blank"));
  DoEvents();
  // Pictures in these texts are addressed under the work root.
  const QString base = gsTmpPath.isEmpty() ? QString() : gsTmpPath + QStringLiteral("/");
  // They reach the basic page set only.
  if (!gsTmpPath.isEmpty()) oWeb->setLocalRoots({gsTmpPath + QStringLiteral("/") + gsAppFolder + QStringLiteral("/") + gsBasicDir});
  oWeb->WriteHtml(BuildHtmlTextPage(sBgColor, sFontColor, sScroll, sText), base);
  // The pane is shown again only after WaitLoaded returns, with 10000 as its limit, so the page is
  // normally loaded by then.
  oWeb->WaitLoaded(10000);
  oWeb->show();
  DoEvents();
}
