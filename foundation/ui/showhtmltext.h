#pragma once
#include <QString>

class BrowserPane;

// The text page that ShowHtmlText writes: the page frame, a body with no
// drag, context menu or selection, and sText in one cell.
QString BuildHtmlTextPage(const QString& sBgColor, const QString& sFontColor, const QString& sScroll,
                          const QString& sText);

// Fills oWeb with a text page: the pane is emptied and hidden, the page
// written and loaded, then the pane is shown again.
void ShowHtmlText(BrowserPane* oWeb, const QString& sBgColor, const QString& sFontColor, const QString& sScroll,
                  const QString& sText);
