#pragma once
// "我的造句": the learner's accepted sentences for the open question or
// its unit, in a pane above the main window at the right edge of the
// screen that follows the unit tree while it is open.
#include "foundation/skin.h"

#include <array>

class BrowserPane;
class PicBox;
class QLabel;

class frmSentence : public SkinnedForm {
  Q_OBJECT
 public:
  frmSentence();
  void Form_Load() override;

  void SetDefaultValue() override;
  void SetInfoMenu(int pIndex, bool pReset);
  void picInfoMenu_Click(int Index);
  void imgClose_Click() override;

  // 0 = unit, 1 = question.
  short scope() const { return scope_; }
  // The page last written into the pane.
  QString pageHtml() const { return pageHtml_; }

  BrowserPane* webMain = nullptr;
  QLabel* lblCaption = nullptr;
  std::array<PicBox*, 2> picInfoMenu{};
  std::array<QLabel*, 2> lblInfoMenu{};
  QPixmap imgInfoMenuOff;
  QPixmap imgInfoMenuOn;

 protected:
  void Form_Unload() override;
  void SetMouseIconHand() override;

 private:
  short scope_ = 1;
  QString pageHtml_;
};

using frmSentenceInstance = DefaultInstance<frmSentence>;
