// frmMain: the web-engine check of the answer, its result page in webMain
// and the links of that page. The check itself lives in
// exercise/enginecheck; this file gives it the window.
#include "exercise/enginecheck.h"
#include "exercise/hints.h"
#include "exercise/sentenceset.h"
#include "foundation/msgbox.h"
#include "mainwindow/frmMain.h"
#include "platform/pump.h"
#include "platform/trace.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>

namespace {

class MainCheckWindow : public enginecheck::ICheckWindow {
 public:
  explicit MainCheckWindow(frmMain* f) : f_(f) {}
  void showProgress() override {
    ProgressMsgBox(QStringLiteral("1001"), 0, QString(), QStringLiteral("0"));
    DoEvents();
  }
  void setChecking(bool checking) override {
    if (!f_) return;
    f_->txtInput->setEnabled(!checking);
    f_->setEnabled(!checking);
  }
  void stopHintFlash() override {
    if (f_ && f_->tmrHintFlash) f_->tmrHintFlash->stop();
    ShowQuizHintFlashReset();
  }
  void startEngineTicks() override {
    if (!f_) return;
    f_->engineTickCount = 0;
    f_->tmrEngineResponse->setInterval(f_->engineTickMs);
    f_->tmrEngineResponse->start();
  }
  void stopEngineTicks() override {
    if (f_) f_->tmrEngineResponse->stop();
  }
  int engineTicks() const override {
    // A window closed mid-check ends the wait at once.
    return f_ ? f_->engineTickCount : 1 << 15;
  }
  void showResultPage(const QString& url) override {
    if (!f_) return;
    pageShown_ = true;
    f_->lastResultPage = url;
    f_->webMain->Navigate(url);
    Trace("frmMain result page " + url);
  }
  void setTreeIcon(int treeIndex, int image, int selectedImage) override {
    if (f_) f_->SetTreeIcon(treeIndex, image, selectedImage);
  }
  void setTreeNowSelect(int treeIndex) override {
    if (f_) f_->SetTreeNowSelect(treeIndex, false);
  }
  void clearResultPage() override {
    if (!f_ || f_->lastResultPage.isEmpty()) return;
    f_->lastResultPage.clear();
    f_->webMain->Navigate(QStringLiteral("about:blank"));
    Trace(QStringLiteral("frmMain result page cleared"));
  }
  void afterCheck() override {
    UnloadMessageBox();
    if (!f_) return;
    // The check tab shows this sentence's verdict or none: a check that
    // brought no result page (a correct answer, no answer from the engine)
    // takes away the page of an earlier sentence.
    if (!pageShown_) clearResultPage();
    f_->SetInfoMenu(1, QStringLiteral("CLICK"));
    f_->InitSync();  // makes the one-shot timers when they are not there yet
    if (f_->tmrMessage) f_->tmrMessage->start();
  }
  void openNextNode() override {
    if (!f_ || f_->NodeCount() == 0) return;
    int next = f_->NodeIndex(f_->SelectedNode()) + 1;
    if (next > f_->NodeCount()) next = 1;
    Trace(QStringLiteral("frmMain next node %1").arg(next));
    f_->SetTreeNowSelect(next, true);
  }
  void backToAnswer() override {
    if (!f_) return;
    if (f_->tmrHintFlash) f_->tmrHintFlash->start();
    f_->txtInput->setFocus();
    f_->txtInput->end(false);
  }
  void showStatus(const QString& text) override { Trace("engine verdict " + text); }
  QWidget* cancelPicture() override { return ProgressCancelPicture(); }

 private:
  QPointer<frmMain> f_;
  bool pageShown_ = false;
};

}  // namespace

void frmMain::InitEngineCheck() {
  tmrEngineResponse = new QTimer(this);
  tmrEngineResponse->setInterval(engineTickMs);
  connect(tmrEngineResponse, &QTimer::timeout, this, [this] { tmrEngineResponse_Timer(); });
  webMain->setBeforeNavigate([this](const QString& url) {
    bool cancel = false;
    webMain_BeforeNavigate2(url, cancel);
    return cancel;
  });
}

void frmMain::tmrEngineResponse_Timer() { ++engineTickCount; }

void frmMain::webMain_BeforeNavigate2(const QString& URL, bool& Cancel) {
  const enginecheck::LinkDecision d = enginecheck::ClassifyResultLink(URL);
  switch (d.action) {
    case enginecheck::LinkAction::ErrorExamples:
      Cancel = true;
      Trace("frmMain errcode link " + d.code);
      if (enginecheck::ErrorExamplesHook()) enginecheck::ErrorExamplesHook()(d.code);
      // The examples stand beside the exercise: however their window is
      // closed, the keyboard comes back to the answer box, not the link.
      if (ExerciseOpen() && txtInput->isVisible() && txtInput->isEnabled()) txtInput->setFocus(Qt::OtherFocusReason);
      break;
    case enginecheck::LinkAction::Cancel:
      Cancel = true;
      break;
    case enginecheck::LinkAction::Navigate:
      Cancel = false;
      break;
  }
}

void frmMain::PassStringToEngineLXR() {
  if (enginecheck::CheckRunning()) return;
  MainCheckWindow window(this);
  enginecheck::CheckDeps deps;
  deps.localVerdict = [](const QString& s) { return CalcCorrectSentCheckOnly(s); };
  deps.timing.tickMs = engineTickMs;
  deps.timing.paceMs = engineTickMs;
  deps.timing.requestTimeoutMs = 10 * engineTickMs;
  enginecheck::RunSentenceCheck(window, txtInput->text(), deps);
}
