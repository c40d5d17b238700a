#pragma once
// The learner's remark about the analysis of one sentence, sent to the
// server. Opened from the toolbar (the sentence last sent for checking,
// from registry.set) or from a row of the error example sentences.
#include "foundation/skin.h"

#include <array>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QWidget;

class frmFeedback : public SkinnedForm {
  Q_OBJECT
 public:
  frmFeedback();

  // Takes the code and sentence, shows the window and returns when it
  // has closed. The main window takes no input meanwhile.
  static void CallFromOutside(const QString& pErrcode, const QString& pSentence);
  // The same without waiting (the toolbar waits itself; tests drive it).
  static frmFeedback* Open(const QString& pErrcode, const QString& pSentence);

  // The checks and the send (the send button).
  void OpenWithBrowserForFeedback();
  void SetDefaultValue() override;
  void optNeedRes_Click(int Index);

  QString sentence;
  QString errcode;
  QString placeholder;

  QLabel* lblCaption = nullptr;
  std::array<QLabel*, 2> lblS{};
  QLabel* lblSentence = nullptr;
  QPlainTextEdit* txtDesc = nullptr;
  std::array<QRadioButton*, 2> optNeedRes{};
  std::array<QLabel*, 2> lblNeedRes{};
  QWidget* picEmail = nullptr;
  QLineEdit* txtEmail = nullptr;
  QPushButton* cmdCancel = nullptr;
  QPushButton* cmdSend = nullptr;

 protected:
  void SetMouseIconHand() override;
  void Form_Unload() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool DescIsPlaceholder() const;
  void ShowMessage(const QString& id);
};

using frmFeedbackInstance = DefaultInstance<frmFeedback>;

// Makes the toolbar's feedback button and the error examples' feedback
// links open this window, and the result page's error-code links open the
// error examples.
void RegisterFeedbackForms();
