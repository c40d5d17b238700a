#pragma once
#include <QString>

class QTimer;
class QWidget;

// Every message to the learner goes through one window by message id.
// MessageBox shows a question or notice modeless and returns at once: the
// answer ("OK", "CANCEL", "YES", "NO") lands in gsMsgBoxReturn, which is
// empty while the box is open. ProgressMsgBox shows a wait notice and sets
// gsMsgBoxReturn to "OK" at once; its caller unloads it when done.
void MessageBox(const QString& pMessageId, short pIcon, const QString& pFormType, const QString& pCaptionId);
void ProgressMsgBox(const QString& pMessageId, short pIcon, const QString& pFormType, const QString& pCaptionId);
// Ends a progress notice: unloads the message window. A question that
// replaced the notice and still waits for its buttons stays open.
void UnloadMessageBox();
// True while a question waits for its buttons.
bool MessageBoxOpen();
// True while a progress notice is shown.
bool ProgressBoxOpen();
// The close picture of the notice on screen, shown now, for a wait the
// learner may cancel (WaitCancel); nullptr when no notice is shown.
// HideProgressCancelPicture takes it away again when the notice stays
// after the wait that could be cancelled.
QWidget* ProgressCancelPicture();
void HideProgressCancelPicture();

// Shows the progress notice id when the scope has lasted delayMs (a wait
// that ends sooner shows nothing), and removes it when the scope ends.
class ProgressNoticeAfter {
 public:
  ProgressNoticeAfter(const QString& id, int delayMs);
  ~ProgressNoticeAfter();
  ProgressNoticeAfter(const ProgressNoticeAfter&) = delete;
  ProgressNoticeAfter& operator=(const ProgressNoticeAfter&) = delete;

 private:
  QTimer* timer_ = nullptr;
  bool shown_ = false;
};

// MessageBox, then pumps events until the box is answered; returns the
// answer. Every caller that needs the answer waits this way. A box closed
// without a button (window manager, Escape, program exit) answers as its
// Cancel or No button would, "OK" for an OK-only box; a box replaced by a
// newer question before it was answered gives that same answer here.
QString MessageBoxWait(const QString& pMessageId, short pIcon, const QString& pFormType, const QString& pCaptionId);

// A system-modal warning with one OK button (start-up's own boxes).
void SystemModalWarning(const QString& title, const QString& text);

// Test and automation hook: when the environment variable
// LEXORIN_AUTOANSWER holds "OK", "CANCEL", "YES" or "NO", an open box
// answers itself with that button if it has it, else with its focused
// button.
QString AutoAnswer();
