/*
 * Shows the learner's mistaken sentences for an error code in a side window at the right edge of
 * the screen, and turns its "cmd:feed:" links into the feedback window. Each refill blanks the
 * page, pumps events and then fills it hidden. Because pumping can close or destroy the window, a
 * close during a fill is only recorded (filling_, unloadWhenFilled_) and carried out once the fill
 * ends. gbErrSentenceOpen is set on load and cleared on close and unload; OpenErrSentence uses it
 * to decide whether the current window can be reused.
 */
#include "dialogs/frmErrSentence.h"

#include "dialogs/errsentence.h"
#include "foundation/globals.h"
#include "foundation/skinpaint.h"
#include "platform/pump.h"
#include "platform/trace.h"
#include "platform/twips.h"
#include "platform/web/browserpane.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QPointer>
#include <QTimer>

namespace {
constexpr int kW = 380;
constexpr int kH = 520;
constexpr int kBand = 36;

QString ImageFolder() { return gsTmpPath + QStringLiteral("/") + gsAppFolder + QStringLiteral("/") + gsBasicDir; }
}  // namespace

// Empty until set; the only caller checks it first.
std::function<void(const QString&, const QString&)>& FeedbackOpener() {
  static std::function<void(const QString&, const QString&)> open;
  return open;
}

frmErrSentence::frmErrSentence() : SkinnedForm({.modal = false, .centred = false}) {
  setObjectName(QStringLiteral("frmErrSentence"));
  SetBackground(QPixmap::fromImage(SkinBackground(QSize(kW, kH), kBand, 0)));
  AddClosePicture(PxToTwips(kW - 34), PxToTwips(6));
  lblCaption = AddTitleLabel(QRect(16, 6, kW - 60, 26));
  webMain = new BrowserPane(this);
  webMain->setGeometry(8, kBand + 6, kW - 16, kH - kBand - 16);
  webMain->setBeforeNavigate([this](const QString& url) { return webMain_BeforeNavigate2(url); });
}

void frmErrSentence::Form_Load() {
  SkinnedForm::Form_Load();
  // Right edge of the screen, 1500 twips from the top; not centred.
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect g = s->availableGeometry();
    // Flush with the right edge of the available area. At 96 DPI, 1500 twips is 100 px down from
    // the top.
    move(g.x() + g.width() - width(), g.y() + TwipsToPx(1500));
  }
  gbErrSentenceOpen = true;
}

void frmErrSentence::SetDefaultValue() { lblCaption->setText(QStringLiteral("犯錯句子")); }

void frmErrSentence::Form_Unload() {
  gbErrSentenceOpen = false;
  SkinnedForm::Form_Unload();
}

void frmErrSentence::ShowErrSentence(const QString& pErrcode) {
  QPointer<frmErrSentence> self(this);
  // A code that is not an error code fills the page with an empty code.
  shownCode_ = errsentence::IsErrorCode(pErrcode) ? pErrcode : QString();
  filling_ = true;
  webMain->Navigate(QStringLiteral("about:blank"));
  DoEvents();
  // DoEvents may have destroyed or begun unloading the window, so each later step checks self
  // first.
  if (self && !isUnloading())
    webMain->FillHidden(errsentence::BuildSentencePage(gsConnUser, shownCode_, ImageFolder()), ImageFolder());
  if (self) DoEvents();
  if (!self) return;
  filling_ = false;
  // A close that came in while the page was filling takes effect here.
  if (unloadWhenFilled_) {
    Unload();
    return;
  }
  Trace("errsentence shown " + shownCode_);
}

void frmErrSentence::Form_FadeOutDone() {
  // Unloading now would destroy the window under ShowErrSentence, so it only hides and leaves the
  // unload to the fill.
  if (filling_) {
    unloadWhenFilled_ = true;
    hide();
    return;
  }
  SkinnedForm::Form_FadeOutDone();
}

bool frmErrSentence::webMain_BeforeNavigate2(const QString& URL) {
  // A case-insensitive check of the first 9 characters; any other URL navigates normally.
  if (URL.left(9).compare(QLatin1String("cmd:feed:"), Qt::CaseInsensitive) != 0) return false;
  // The row is read while the window still stands; a row removed since
  // the page was built opens nothing.
  const auto row = errsentence::ReadSentenceRow(gsConnUser, QString(URL).mid(9));
  // Moved far off screen so it is out of sight at once while it unloads.
  setLeft(-20000);
  Unload();
  if (!row) {
    Trace("errsentence feedback row missing");
    return true;
  }
  // The feedback window waits modally; it opens once this handler has
  // returned and the list window is gone.
  const QString errcode = row->errcode, sentence = row->sentence;
  // The text is copied into the lambda because row goes out of scope with this handler.
  QTimer::singleShot(0, qApp, [errcode, sentence] {
    if (FeedbackOpener()) FeedbackOpener()(errcode, sentence);
  });
  return true;
}

void frmErrSentence::closeForm() {
  gbErrSentenceOpen = false;
  SkinnedForm::closeForm();
}

void OpenErrSentence(const QString& code) {
  // A window already fading out is not refilled: a fresh one takes the list.
  frmErrSentence* f = frmErrSentenceInstance::Peek();
  // An existing window that is marked closed or is fading out is unloaded and replaced by a new
  // one.
  if (f && (!gbErrSentenceOpen || f->fade().fadingOut())) {
    f->Unload();
    f = nullptr;
  }
  if (!f) {
    f = frmErrSentenceInstance::Get();
    f->show();
  }
  f->ShowErrSentence(code);
}
