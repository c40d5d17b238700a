#include "foundation/frmSplash.h"

#include "foundation/globals.h"
#include "foundation/helpers.h"
#include "foundation/splash.h"
#include "foundation/startuplogic.h"
#include "platform/pump.h"
#include "platform/trace.h"
#include "platform/twips.h"

#include <QEvent>
#include <QPointer>

frmSplash::frmSplash() : SkinnedForm({.modal = false, .centred = true, .fade = true, .drag = false}) {
  SetBackground(SkinPicture(QStringLiteral("splash_bg")));
  const QString style = QStringLiteral("color: #2b4a6b; font-size: 14px;");
  lblEngineVer = new QLabel(this);
  lblEngineVer->setGeometry(40, 234, 300, 20);
  lblVersion = new QLabel(this);
  lblVersion->setGeometry(40, 194, 300, 20);
  lblVerName = new QLabel(this);
  lblVerName->setGeometry(340, 234, 110, 20);
  lblVerName->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  for (QLabel* l : {lblVersion, lblEngineVer, lblVerName}) {
    // Versions are read from files: shown as they stand.
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(style);
    // Clicks on the texts are clicks on the background.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  lblVerName->setStyleSheet(QStringLiteral("color: #e07a2e; font-size: 14px; font-weight: bold;"));
  tmrHide = new QTimer(this);
  tmrHide->setInterval(1500);
  connect(tmrHide, &QTimer::timeout, this, &frmSplash::tmrHide_Timer);
}

void frmSplash::Form_Load() {
  lblVersion->setText(QStringLiteral("軟體版本 : ") + LocalVersionString());
  // The start removes the checker program once it has read its version.
  const QString engine = GetFileVersion(gsEnginePath + "synteq2.exe");
  lblEngineVer->setText(QStringLiteral("引擎版本 : ") + (engine.isEmpty() ? gsEngineVersion : engine));
  // The version line sits above the engine line.
  lblVersion->move(lblVersion->x(), TwipsToPx(PxToTwips(lblEngineVer->y()) - PxToTwips(lblEngineVer->height()) - 300));
  picBG->move(0, 0);
  resize(picBG->size());
  lblVerName->setText(QStringLiteral("正在取得..."));
  CenterForm(this);
  fadeInDone_ = false;
  StartFadeIn();
  tmrTransparentForm->stop();
  show();
  Trace("splash shown");
  DoEvents();
  tmrTransparentForm->start();
  // Returns once faded in; a window closed or deactivated meanwhile ends
  // the wait too.
  QPointer<frmSplash> self(this);
  WaitUntil([self] { return !self || self->isUnloading() || self->fadeInDone_; });
  if (!self || isUnloading()) return;
  lblVerName->setText(gsBuildTag);
}

void frmSplash::Form_FadeTick() { DoEvents(); }

void frmSplash::Form_Unload() { Trace("splash closed"); }

void frmSplash::Form_Deactivate() {
  if (!isUnloading()) Unload();
}

void frmSplash::changeEvent(QEvent* e) {
  SkinnedForm::changeEvent(e);
  if (e->type() != QEvent::ActivationChange) return;
  if (isActiveWindow())
    wasActive_ = true;
  else if (wasActive_)
    Form_Deactivate();
}

void ShowSplash() {
  frmSplash* f = DefaultInstance<frmSplash>::Get();
  if (f && !f->isUnloading()) f->tmrHide->start();
}

void ShowAbout() {
  frmSplash* f = DefaultInstance<frmSplash>::Get();
  // Escape, or any key that leaves it, reaches the open box.
  if (f && !f->isUnloading()) f->activateWindow();
}
