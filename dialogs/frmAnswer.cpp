/*
 * A modal window that shows the suggested answers for the open exercise in a browser pane with
 * three tabs. SetDefaultValue finds the exercise's qcode and recitation name. It then counts tab C
 * (accepted sentences from the temporary sentence file) and tab B (equal pairs) without showing
 * them, and shows tab A (model answers), so the tab bar built in GenerateHtml carries all three
 * counts. Links clicked in the pane go through webMain_BeforeNavigate2, which switches tabs or
 * plays the recitation. After the fade-out, Form_FadeOutDone re-enables the main window and
 * reopens the current exercise.
 */
#include "dialogs/frmAnswer.h"

#include "dialogs/frmMediaPlayer.h"
#include "exercise/sentenceset.h"
#include "foundation/globals.h"
#include "foundation/skinpaint.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/mainhooks.h"
#include "platform/files.h"
#include "platform/pump.h"
#include "platform/trace.h"
#include "platform/twips.h"
#include "platform/web/browserpane.h"

#include <QLineEdit>
#include <QTreeWidget>

namespace {
constexpr int kWidthPx = 600;
constexpr int kHeightPx = 440;
constexpr int kBandPx = 42;

QString UiFolder() { return gsTmpPath + u'/' + gsAppFolder + u'/' + gsBasicDir + QStringLiteral("/ui"); }
}  // namespace

frmAnswer::frmAnswer() : SkinnedForm({.modal = true, .centred = true}) {
  setWindowTitle(QStringLiteral("建議解答"));
  SetBackground(QPixmap::fromImage(SkinBackground({kWidthPx, kHeightPx}, kBandPx)));
  lblCaption = AddTitleLabel(QRect(16, 0, kWidthPx - 80, kBandPx));
  AddClosePicture(PxToTwips(kWidthPx - 40), PxToTwips(9));
  webMain = new BrowserPane(this);
  webMain->setGeometry(14, kBandPx + 10, kWidthPx - 28, kHeightPx - kBandPx - 24);
  webMain->setBeforeNavigate([this](const QString& url) { return webMain_BeforeNavigate2(url); });
}

void frmAnswer::SetDefaultValue() {
  lblCaption->setText(QStringLiteral("建議解答"));
  qcode = answerview::QcodeOfNode(gsNowNodeKey);
  gsReciteName = answerview::ReadReciteName(gsConnCourse, qcode);
  // Tabs C and B are counted first so that tab A shows every count.
  ShowCalcAnswer(false);
  ShowEqual(false);
  ShowGeneralAnswer(true);
}

void frmAnswer::GenerateHtml(const QString& pFontStyle, const QString& pHtml) {
  // The tab bar offers the recitation sound only when its file exists for the current course and
  // recitation name.
  const bool sound = FileExists(answerview::RecitationFile(gsCourseId, gsReciteName));
  const QString bar = answerview::TabBar(counts, gsReciteName, sound, UiFolder());
  lastPage_ = answerview::AnswerPage(pFontStyle, bar, pHtml);
  DoEvents();
  // The page's pictures come from the basic page set.
  webMain->FillHidden(lastPage_, gsTmpPath + u'/' + gsAppFolder + u'/' + gsBasicDir + u'/');
  DoEvents();
}

void frmAnswer::ShowGeneralAnswer(bool pNeedShow) {
  const answerview::AnswerList list = answerview::ModelAnswers(gsConnCourse, qcode);
  // Each Show function refreshes its count whether or not it displays, so the next tab bar
  // reflects the latest query.
  counts.a = list.count();
  if (pNeedShow) GenerateHtml(QStringLiteral("1"), list.html);
}

void frmAnswer::ShowEqual(bool pNeedShow) {
  pairs = answerview::EqualPairs(gsConnCourse, qcode);
  counts.b = pairs.count();
  if (pNeedShow) GenerateHtml(QStringLiteral("1"), pairs.html);
}

void frmAnswer::ShowCalcAnswer(bool pNeedShow) {
  sentences = answerview::AcceptedSentences(exercise::TmpSentenceFile());
  counts.c = sentences.count();
  if (pNeedShow) GenerateHtml(QStringLiteral("1"), sentences.html);
}

// The pane receives link.cancel to decide whether the navigation goes ahead. A None link does
// nothing here beyond returning that flag.
bool frmAnswer::webMain_BeforeNavigate2(const QString& URL) {
  const answerview::AnswerLink link = answerview::RouteAnswerLink(URL);
  Trace("answer link " + URL);
  switch (link.kind) {
    case answerview::AnswerLink::Kind::TabA: ShowGeneralAnswer(true); break;
    case answerview::AnswerLink::Kind::TabB: ShowEqual(true); break;
    case answerview::AnswerLink::Kind::TabC: ShowCalcAnswer(true); break;
    case answerview::AnswerLink::Kind::Sound:
      frmMediaPlayerInstance::Get()->PlaySoundDecode(gsCourseId, link.sound);
      break;
    case answerview::AnswerLink::Kind::None: break;
  }
  return link.cancel;
}

void frmAnswer::Form_FadeOutDone() {
  SkinnedForm::Form_FadeOutDone();
  // When the main window is no longer loaded, there is nothing to restore.
  if (!frmMainInstance::IsLoaded()) return;
  frmMain* m = frmMainInstance::Get();
  m->setEnabled(true);
  m->treMain->setEnabled(true);
  // With an empty tree, the buttons stay disabled and no node is clicked.
  if (m->NodeCount() == 0) return;
  m->DisableAllButtonMenus(false);
  DoEvents();
  // The current exercise opens again; the answer box keeps its text.
  if (QTreeWidgetItem* node = m->SelectedNode()) m->treMain_NodeClick(node);
  if (!m->txtInput->text().trimmed().isEmpty()) {
    // Buttons 8 and 9 get state 4 only when the answer box still holds non-blank text after the
    // reopen.
    m->SetMenuButtons(8, 4);
    m->SetMenuButtons(9, 4);
  }
}

bool ShowAnswerViewer() {
  if (!frmMainInstance::IsLoaded()) return false;
  // When the viewer is already open, it is raised and reported as shown, and no second window is
  // made.
  if (frmAnswerInstance::IsLoaded()) {
    frmAnswerInstance::Get()->raise();
    return true;
  }
  frmAnswer* f = frmAnswerInstance::Get();
  // False when the instance cannot be had or is already closing, so a closing window is never
  // shown again.
  if (!f || f->isUnloading()) return false;
  f->show();
  Trace("answer viewer shown " + f->qcode);
  return true;
}

// Installs the viewer as the main window's showAnswer hook, returning whether it was shown.
void RegisterAnswerForms() { MainHooks().showAnswer = [] { return ShowAnswerViewer(); }; }
