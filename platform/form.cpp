/*
 * Keeps a process-wide list of live forms and unloads them in order. A form joins the list in its
 * constructor and leaves it in Unload or in its destructor, whichever comes first. Either path
 * runs the unloaded callback at most once, because the callback is moved out before it is called.
 * The geometry accessors only convert between pixels and twips through the twips helpers.
 */
#include "platform/form.h"

#include "platform/twips.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>

namespace {
// Set only by SetQuitWhenNoneLoaded and read by Unload after it has removed its form.
bool g_quitWhenNone = false;
QList<Form*>& Registry() {
  static QList<Form*> forms;
  return forms;
}
}  // namespace

Form::Form(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {
  // Closing the window only hides it; deletion goes through Unload's deleteLater.
  setAttribute(Qt::WA_DeleteOnClose, false);
  // Window managers, task bars and accessibility tools name windows by
  // their title: every window has one, its own caption where it has one.
  if (isWindow()) setWindowTitle(QCoreApplication::applicationName());
  Registry().append(this);
}

Form::~Form() {
  Registry().removeAll(this);
  if (onUnloaded_) {
    // Moved out first, so a callback that reaches this form again finds nothing left to run.
    auto fn = std::move(onUnloaded_);
    fn();
  }
}

bool Form::event(QEvent* e) {
  switch (e->type()) {
    case QEvent::WindowBlocked:
      blocked_ = true;
      break;
    case QEvent::WindowUnblocked:
      blocked_ = false;
      break;
    case QEvent::WindowActivate:
      if (blocked_) {
        // After the activation has run its course, not inside it.
        QTimer::singleShot(0, this, [self = QPointer<Form>(this)] {
          // The form may have been deleted, unblocked or deactivated before the zero-delay timer
          // fires; each case drops the hand-off.
          if (!self || !self->blocked_ || !self->isActiveWindow()) return;
          QWidget* modal = QApplication::activeModalWidget();
          if (modal && modal != self && modal->isVisible()) {
            modal->raise();
            modal->activateWindow();
          }
        });
      }
      break;
    default:
      break;
  }
  return QWidget::event(e);
}

int Form::Left() const { return PxToTwips(x()); }
int Form::Top() const { return PxToTwips(y()); }
int Form::Width() const { return PxToTwips(width()); }
int Form::Height() const { return PxToTwips(height()); }
void Form::setLeft(int tw) { move(TwipsToPx(tw), y()); }
void Form::setTop(int tw) { move(x(), TwipsToPx(tw)); }
void Form::setWidthTw(int tw) { resize(TwipsToPx(tw), height()); }
void Form::setHeightTw(int tw) { resize(width(), TwipsToPx(tw)); }

void Form::Move(int left, int top, int w, int h) {
  move(TwipsToPx(left), TwipsToPx(top));
  // A negative width or height keeps the current one, and resize is skipped only when both are
  // negative: Move(0, 0, 1500) sets the width and keeps the height.
  if (w >= 0 || h >= 0) resize(w >= 0 ? TwipsToPx(w) : width(), h >= 0 ? TwipsToPx(h) : height());
}

void Form::Unload() {
  // Guards re-entry, since Form_Unload, a slot on unloading() or the callback may call Unload
  // again.
  if (unloading_) return;
  unloading_ = true;
  Form_Unload();
  hide();
  emit unloading();
  Registry().removeAll(this);
  if (onUnloaded_) {
    auto fn = std::move(onUnloaded_);
    onUnloaded_ = nullptr;
    fn();
  }
  deleteLater();
  // Tested after this form has left the registry, so unloading the last form sees it empty.
  if (g_quitWhenNone && Registry().isEmpty() && QCoreApplication::instance()) {
    // The process ends by itself once no window is left loaded.
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
      // Tested again when the timer fires, because a form created in the meantime keeps the
      // program running.
      if (Registry().isEmpty()) QCoreApplication::quit();
    });
  }
}

QList<Form*> Form::LoadedForms() { return Registry(); }

void Form::SetQuitWhenNoneLoaded(bool on) { g_quitWhenNone = on; }

void Form::UnloadAll() {
  // Works on a copy because each Unload removes from the registry; the contains test skips forms
  // that an earlier Unload already removed.
  QList<Form*> forms = Registry();
  for (qsizetype i = forms.size() - 1; i >= 0; --i)
    if (Registry().contains(forms.at(i))) forms.at(i)->Unload();
}
