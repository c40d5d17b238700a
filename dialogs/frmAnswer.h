#pragma once
// The answer viewer: a pop-up over the main window with the open
// exercise's model answers, interchangeable words and accepted sentences,
// each on its own tab, and the spoken model answer. The page content comes
// from exercise/answerview.h; this window shows it and routes its links.
#include "exercise/answerview.h"
#include "foundation/skin.h"

#include <QString>

class BrowserPane;

class frmAnswer : public SkinnedForm {
  Q_OBJECT
 public:
  frmAnswer();

  void GenerateHtml(const QString& pFontStyle, const QString& pHtml);
  void ShowGeneralAnswer(bool pNeedShow);
  void ShowEqual(bool pNeedShow);
  void ShowCalcAnswer(bool pNeedShow);
  // True cancels the navigation.
  bool webMain_BeforeNavigate2(const QString& URL);

  BrowserPane* webMain = nullptr;
  QLabel* lblCaption = nullptr;

  QString qcode;
  answerview::TabCounts counts;
  answerview::AnswerList pairs;     // tab B as last counted
  answerview::AnswerList sentences; // tab C as last counted (lstSentence)
  // The page last written (for tests and screenshots).
  QString lastPage() const { return lastPage_; }

 protected:
  void SetDefaultValue() override;
  void Form_FadeOutDone() override;

 private:
  QString lastPage_;
};

using frmAnswerInstance = DefaultInstance<frmAnswer>;

// Toolbar button "建議解答" (the main window has disabled itself and its
// buttons): shows the viewer modeless; the viewer gives them back when it
// closes. False when it could not open.
bool ShowAnswerViewer();
// Makes the main window's answer button open this window.
void RegisterAnswerForms();
