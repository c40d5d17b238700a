#pragma once
// The learner's own faulty sentences for one error code, in a pane at the
// right edge of the screen beside the main window. Each row
// links to the feedback window for that sentence ("cmd:feed:<id>").
#include "foundation/skin.h"

class BrowserPane;
class QLabel;

class frmErrSentence : public SkinnedForm {
  Q_OBJECT
 public:
  frmErrSentence();

  // Fills the pane with the sentences of the code (an empty list for a
  // code that is not an error code).
  void ShowErrSentence(const QString& pErrcode);
  // The pane's navigation handler: "cmd:feed:<id>" closes the window and
  // opens the feedback window for that row. True: the address is taken.
  bool webMain_BeforeNavigate2(const QString& URL);

  BrowserPane* webMain = nullptr;
  QLabel* lblCaption = nullptr;
  QString shownCode() const { return shownCode_; }

  void Form_Load() override;
  // The close picture (and a close from the window manager): the list is
  // no longer open from the moment its fade-out starts.
  void closeForm() override;

 protected:
  void SetDefaultValue() override;
  void Form_Unload() override;
  // A window closed while its page is being filled goes once the fill
  // has returned, not from under it.
  void Form_FadeOutDone() override;

 private:
  QString shownCode_;
  bool filling_ = false;
  bool unloadWhenFilled_ = false;
};

using frmErrSentenceInstance = DefaultInstance<frmErrSentence>;

// Shows the window (unless it is open) and lists the code's sentences:
// what a "cmd:errcode:<code>" link of the result page does.
void OpenErrSentence(const QString& code);
// Opens the feedback window for a sentence; replaced by tests.
std::function<void(const QString& errcode, const QString& sentence)>& FeedbackOpener();
