#pragma once
// The splash and about window: program version, the grammar checker's
// file version and the build tag. Start-up shows it and lets tmrHide close
// it; the About command shows it until a click or until another window
// takes the focus.
#include "foundation/skin.h"

class frmSplash : public SkinnedForm {
  Q_OBJECT
 public:
  frmSplash();

  QLabel* lblVersion = nullptr;
  QLabel* lblEngineVer = nullptr;
  QLabel* lblVerName = nullptr;
  QTimer* tmrHide = nullptr;

  // Shows the window and returns once it has faded in (or is gone).
  void Form_Load() override;
  bool fadeInDone() const { return fadeInDone_; }

  void tmrHide_Timer() { closeForm(); }
  // Loses the focus: gone at once, without a fade.
  void Form_Deactivate();

 protected:
  void picBG_Click() override { closeForm(); }
  // The start-up splash leaves the keyboard alone; the about box takes it
  // when opened (ShowAbout).
  bool TakesKeyboardOnShow() const override { return false; }
  void Form_FadeInDone() override { fadeInDone_ = true; }
  void Form_FadeTick() override;
  void changeEvent(QEvent* e) override;
  void Form_Unload() override;

 private:
  bool fadeInDone_ = false;
  bool wasActive_ = false;
};
