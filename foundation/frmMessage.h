#pragma once
// The one message window of the program: a question with a button set
// (MessageBox) or a wait notice with a moving shine (ProgressMsgBox). The
// free functions of msgbox.h drive it; this header is for tests and tools
// that look at the window itself.
#include "foundation/skin.h"

#include <QPixmap>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

class frmMessage : public SkinnedForm {
  Q_OBJECT
 public:
  frmMessage();

  QLabel* lblCaption = nullptr;
  QLabel* lblMessage = nullptr;
  QLabel* imgIcon = nullptr;
  QList<QPixmap> imgIcons;
  QPushButton* cmdOK = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdYes = nullptr;
  QPushButton* cmdNo = nullptr;
  QWidget* picProgress = nullptr;
  QLabel* picProgressInner = nullptr;
  QLabel* imgProgressFlash = nullptr;
  QTimer* tmrProgressFlash = nullptr;

  // The MessageBox steps on this window (the answer protocol lives in
  // msgbox.cpp).
  void ShowMessage(const QString& pMessageId, short pIcon, const QString& pFormType, const QString& pCaptionId);
  // The ProgressMsgBox steps on this window.
  void ShowProgress(const QString& pMessageId, short pIcon, const QString& pCaptionId);
  // Shows the close picture of a notice whose wait the learner may
  // cancel, and gives it to the wait (platform/requestwait.h), which takes
  // its clicks; the next message or notice hides it again.
  QWidget* ShowCancelPicture();

  // The message text as the catalogue gave it, with its CR LF breaks
  // (the label shows them as line breaks).
  QString messageText() const { return messageText_; }
  QString formType() const { return formType_; }
  // True while this window shows a question whose buttons have not
  // answered yet.
  bool isOpenQuestion() const { return question_ && !answered_; }
  bool isProgress() const { return !question_; }
  // The button whose answer a close without a button gives: Cancel, else
  // No, else OK; null for a box without buttons.
  QPushButton* closeButton() const;
  // The answer that close gives ("CANCEL" for a box without buttons).
  QString closeAnswer() const;
  // The question's number, given by msgbox.cpp.
  quint64 serial = 0;

  void cmdOK_Click();
  void cmdCancel_Click();
  void cmdYes_Click();
  void cmdNo_Click();
  // Enables the main window and unloads this window.
  void closeForm() override;
  void tmrProgressFlash_Timer();

  // Design sizes in twips.
  static constexpr int kButtonWidthTw = 1350;
  static constexpr int kButtonGapTw = 100;

 signals:
  // The question numbered serial got its answer (from a button, or as a
  // close without a button).
  void answered(quint64 serial, const QString& answer);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  // A question answers as its close button; a notice stays (its caller
  // removes it when the work is done).
  void EscapeKey() override;
  // The close picture acts only through the wait that owns it.
  void imgClose_Click() override {}
  // A question takes the keyboard itself; a wait notice never does.
  bool TakesKeyboardOnShow() const override { return false; }
  // A question holds the main window until it is answered; a notice only
  // informs (its caller holds the window while the work runs).
  bool BlocksMainWindow() const override { return question_; }
  // A notice shown while a pop-up holds the main window belongs to that
  // pop-up, so it stands above it and its close picture takes clicks.
  QWidget* OwnerWindow() const override { return question_ ? nullptr : noticeOwner_.data(); }
  void Form_Unload() override;

 private:
  void Answer(const QString& answer);
  QString messageText_;
  QString formType_;
  bool question_ = false;
  bool answered_ = false;
  QPointer<QWidget> noticeOwner_;
};
