/*
 * Builds the general message window in fixed pixels. It has a 520 by 380 skin background drawn to
 * that size, a title label, a close picture at the top right and a browser pane below.
 * BuildGeneralPage makes the page that goes into that pane.
 */
#include "foundation/ui/frmGeneralForm.h"

#include "foundation/appforms.h"
#include "foundation/helpers.h"
#include "foundation/skinpaint.h"
#include "platform/twips.h"
#include "platform/web/browserpane.h"

namespace {
constexpr int kWidthPx = 520;
constexpr int kHeightPx = 380;
}  // namespace

QString BuildGeneralPage(const QString& pFontStyle, const QString& pHtml) {
  const QString div = pFontStyle == QLatin1String("1")
                          ? QStringLiteral("<div style='font-family: Arial; font-weight: bold; font-size: 18px; "
                                           "color: #0052CC; line-height:200%;'>")
                          : QStringLiteral("<div style='font-family: Arial; font-size: 15px; color: #0052CC; "
                                           "line-height:200%;'>");
  return GetHtmlHeadFoot(QStringLiteral("HEADER"), QStringLiteral("#FFFFFF")) + div + pHtml +
         QStringLiteral("</div>") + GetHtmlHeadFoot(QStringLiteral("FOOTER"));
}

frmGeneralForm::frmGeneralForm() : SkinnedForm({.modal = false, .centred = true, .fade = true, .drag = true}) {
  setObjectName(QStringLiteral("frmGeneralForm"));
  SetBackground(QPixmap::fromImage(SkinBackground({kWidthPx, kHeightPx})));
  picCaption = AddTitleLabel(QRect(18, 8, kWidthPx - 80, 30));
  // Both names refer to the same label.
  lblCaption = picCaption;
  // The close picture is placed in twips, so the pixel position (44 pixels in from the right edge,
  // y 8) is converted.
  AddClosePicture(PxToTwips(kWidthPx - 44), PxToTwips(8));
  webMain = new BrowserPane(this);
  webMain->setGeometry(18, 52, kWidthPx - 36, kHeightPx - 72);
}

bool frmGeneralForm::BlocksMainWindow() const {
  const QWidget* main = MainFormWidget();
  return main && !main->isEnabled();
}

void frmGeneralForm::Form_Unload() {
  if (!onUnloaded) return;
  // The callback is moved out and cleared before it runs. An unload reached again from inside it
  // then finds nothing, so it runs only once.
  auto done = std::move(onUnloaded);
  onUnloaded = nullptr;
  done();
}
