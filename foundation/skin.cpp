#include "foundation/skin.h"

#include "foundation/appforms.h"
#include "foundation/helpers.h"
#include "platform/twips.h"

#include <QApplication>
#include <QBitmap>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>
#include <QWindow>
#include <QPainter>
#include <QPointer>

namespace {
const char* kAlphaProperty = "lexorinSkinAlpha";

// Swallows window-manager closes of a window whose Close command is gone.
class CloseGuard : public QObject {
 public:
  CloseGuard(QWidget* w, std::function<void()> fn) : QObject(w), window_(w), onClose_(std::move(fn)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != window_ || event->type() != QEvent::Close) return false;
    if (auto* form = qobject_cast<Form*>(window_.data()); form && form->isUnloading()) return false;
    event->ignore();
    if (onClose_ && !running_) {
      // Run outside the close event: the confirmation may wait for an
      // answer and pump events.
      QPointer<CloseGuard> self(this);
      QTimer::singleShot(0, this, [self] {
        if (!self) return;
        self->running_ = true;
        auto fn = self->onClose_;
        fn();
        if (self) self->running_ = false;
      });
    }
    return true;
  }

 private:
  QPointer<QWidget> window_;
  std::function<void()> onClose_;
  bool running_ = false;
};
// The focus mark: a frame over its button, shown while the button has the
// focus. It follows the button's size and lets the mouse through.
class FocusFrame : public QWidget {
 public:
  explicit FocusFrame(QWidget* button) : QWidget(button), button_(button) {
    setObjectName(QStringLiteral("focusMark"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(button->rect());
    setVisible(button->hasFocus());
    button->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (watched != button_) return false;
    switch (e->type()) {
      case QEvent::FocusIn:
        setGeometry(button_->rect());
        raise();
        show();
        break;
      case QEvent::FocusOut:
        hide();
        break;
      case QEvent::Resize:
        setGeometry(button_->rect());
        break;
      default:
        break;
    }
    return false;
  }
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An orange ring outside, a dark dotted line inside: one of the two
    // stands out on every face of the pictures (pale, lit, pressed).
    p.setPen(QPen(QColor(0xf2, 0x8c, 0x00), 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(1.25, 1.25, -1.25, -1.25), 5, 5);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(0x1c, 0x2f, 0x4a), 1, Qt::DotLine));
    p.drawRect(rect().adjusted(4, 4, -5, -5));
  }

 private:
  QWidget* button_;
};
}  // namespace

// The mark is found by its name: the frame class has no meta-object of
// its own, so a search by type would take any child widget for it.
void AddFocusMark(QWidget* button) {
  if (!button || button->findChild<QWidget*>(QStringLiteral("focusMark"), Qt::FindDirectChildrenOnly)) return;
  new FocusFrame(button);
}

bool FocusMarkShown(const QWidget* button) {
  if (!button) return false;
  const auto* mark = button->findChild<QWidget*>(QStringLiteral("focusMark"), Qt::FindDirectChildrenOnly);
  return mark && mark->isVisible();
}

QWidget* OwnByMainWindow(QWidget* window) {
  if (!window || !window->isWindow()) return nullptr;
  QWidget* main = MainFormWidget();
  if (!main || main->window() == window || !main->isVisible()) return nullptr;
  QWindow* owner = main->window()->windowHandle();
  if (!owner) return nullptr;
  if (!window->windowHandle()) window->winId();
  if (QWindow* own = window->windowHandle(); own && own->transientParent() != owner) own->setTransientParent(owner);
  return main->window();
}

namespace {
// Pop-ups shown so far: one shown after the keyboard was given back takes
// it itself (its activation may still be on its way).
quint64 g_popUpsShown = 0;
}  // namespace

void GiveKeyboardToMainWindow() {
  QWidget* main = MainFormWidget();
  if (!main) return;
  QTimer::singleShot(0, main, [main, shown = g_popUpsShown] {
    auto* form = qobject_cast<Form*>(main);
    if (!main->isVisible() || main->isMinimized() || (form && form->isUnloading())) return;
    if (g_popUpsShown != shown) return;
    // Another of the program's windows took it meanwhile: it keeps it.
    if (QWidget* active = QApplication::activeWindow(); active && active->isVisible()) return;
    main->activateWindow();
  });
}

void SetBlocksMainWindow(QWidget* window, bool blocks) {
  if (!window || !window->isWindow()) return;
  const QWidget* owner = OwnByMainWindow(window);
  const Qt::WindowModality m = !blocks ? Qt::NonModal : owner ? Qt::WindowModal : Qt::ApplicationModal;
  if (window->windowModality() != m) window->setWindowModality(m);
}

QPixmap SkinPicture(const QString& name) {
  static QHash<QString, QPixmap> cache;
  auto it = cache.find(name);
  if (it == cache.end()) it = cache.insert(name, QPixmap(":/skin/" + name + ".png"));
  return *it;
}

QCursor HandCursor() {
  const QPixmap hand = SkinPicture(QStringLiteral("hand"));
  if (hand.isNull()) return QCursor(Qt::PointingHandCursor);
  // The finger tip of the picture is its hot spot.
  return QCursor(hand, 9, 1);
}

QRegion SkinShape(const QPixmap& picture) {
  if (picture.isNull()) return {};
  const QBitmap keep = picture.createMaskFromColor(QColor(0xFF, 0x00, 0xFF), Qt::MaskInColor);
  return QRegion(keep);
}

void SetFormLayered(QWidget* frm, int iAlpha) {
  if (!frm) return;
  const int a = std::clamp(iAlpha, 0, 255);
  frm->setProperty(kAlphaProperty, a);
  frm->setWindowOpacity(a / 255.0);
}

int FormLayeredAlpha(const QWidget* frm) {
  if (!frm) return 255;
  const QVariant v = frm->property(kAlphaProperty);
  return v.isValid() ? v.toInt() : 255;
}

void RemoveCloseMenu(QWidget* frm, std::function<void()> onCloseRequest) {
  if (!frm) return;
  const bool wasVisible = frm->isVisible();
  Qt::WindowFlags f = frm->windowFlags();
  f |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint;
  f &= ~Qt::WindowCloseButtonHint;
  frm->setWindowFlags(f);
  if (wasVisible) frm->show();
  // One guard per window; a second call replaces the command.
  for (QObject* child : frm->children())
    if (auto* old = dynamic_cast<CloseGuard*>(child)) {
      frm->removeEventFilter(old);
      old->deleteLater();
    }
  frm->installEventFilter(new CloseGuard(frm, std::move(onCloseRequest)));
}

// --- FadeState -------------------------------------------------------------

void FadeState::StartIn() {
  alpha_ = 0;
  step_ = kInStep;
  maximum_ = kMaximum;
  running_ = true;
}

void FadeState::StartOut() {
  step_ = kOutStep;
  running_ = true;
}

FadeState::Tick FadeState::DoTick() {
  if (!running_) return Tick::Idle;
  alpha_ += step_;
  bool reached = false;
  if (alpha_ >= maximum_) {
    alpha_ = maximum_;
    running_ = false;
    reached = true;
  }
  if (alpha_ > 0) return reached ? Tick::ReachedMaximum : Tick::Shown;
  // The fade-out is over; a negative alpha never reaches the window.
  alpha_ = 0;
  running_ = false;
  return Tick::Finished;
}

// --- PictureButton ---------------------------------------------------------

PictureButton::PictureButton(QWidget* parent) : QLabel(parent) {
  setMouseTracking(true);
  setCursor(HandCursor());
  setFocusPolicy(Qt::StrongFocus);
  AddFocusMark(this);
}

void PictureButton::keyPressEvent(QKeyEvent* e) {
  const int k = e->key();
  if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
    if (k == Qt::Key_Space || k == Qt::Key_Return || k == Qt::Key_Enter) {
      if (!e->isAutoRepeat()) emit clicked();
      return;
    }
  }
  QLabel::keyPressEvent(e);
}

void PictureButton::SetPictures(const QPixmap& off, const QPixmap& over, const QPixmap& click, const QString& caption) {
  const QPixmap in[3] = {off, over, click};
  for (int i = 0; i < 3; ++i) {
    QPixmap face = in[i];
    if (!caption.isEmpty() && !face.isNull()) {
      QPainter p(&face);
      QFont font = p.font();
      font.setPixelSize(14);
      p.setFont(font);
      p.setPen(i == 0 ? QColor(0x24, 0x4a, 0x73) : QColor(Qt::white));
      p.drawText(face.rect().translated(0, i == 2 ? 1 : 0), Qt::AlignCenter, caption);
    }
    faces_[i] = face;
  }
  resize(faces_[0].size());
  SetState(state_);
}

void PictureButton::SetState(State s) {
  state_ = s;
  setPixmap(faces_[static_cast<int>(s)]);
}

void PictureButton::mousePressEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) SetState(State::Click);
}

void PictureButton::mouseMoveEvent(QMouseEvent* e) {
  if (e->buttons() & Qt::LeftButton) return;  // keeps the pressed face
  emit hovered(this);
  SetState(State::Over);
}

void PictureButton::enterEvent(QEnterEvent*) {
  emit hovered(this);
  SetState(State::Over);
}

void PictureButton::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  SetState(State::Off);
  if (rect().contains(e->position().toPoint())) emit clicked();
}

// --- SkinnedForm -----------------------------------------------------------

SkinnedForm::SkinnedForm(const SkinOptions& options, QWidget* parent)
    : Form(parent, Qt::Dialog | Qt::FramelessWindowHint), options_(options) {
  // A dialog-type window: the window manager treats it as a pop-up that
  // belongs to its owner (see OwnByMainWindow in showEvent).
  // A window with an alpha channel. A pop-up holding a browser pane is
  // composed through OpenGL; while another such window is open (the main
  // window's panes), an opaque pop-up of that kind is shown as a black
  // rectangle on X11, while one with an alpha visual draws. The background
  // picture covers the whole window, so nothing shows through.
  setAttribute(Qt::WA_TranslucentBackground);
  picBG = new QLabel(this);
  picBG->move(0, 0);
  picBG->setMouseTracking(true);
  picBG->installEventFilter(this);
  // Escape as a window shortcut: it reaches the window also from a browser
  // pane, which would keep the key for its page. A disabled window (a
  // wait) takes none.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this, nullptr, nullptr, Qt::WindowShortcut);
  connect(escape, &QShortcut::activated, this, [this] {
    if (!isUnloading()) EscapeKey();
  });
  tmrTransparentForm = new QTimer(this);
  tmrTransparentForm->setInterval(10);
  connect(tmrTransparentForm, &QTimer::timeout, this, &SkinnedForm::tmrTransparentForm_Timer);
}

void SkinnedForm::SetBackground(const QPixmap& picture) {
  picBG->setPixmap(picture);
  picBG->move(0, 0);
  picBG->resize(picture.size());
  picBG->lower();
  resize(picture.size());
  const QRegion shape = SkinShape(picture);
  if (!shape.isEmpty()) setMask(shape);
}

QLabel* SkinnedForm::AddTitleLabel(const QRect& geometryPx) {
  QLabel* l = AddTextLabel(geometryPx, false);
  l->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
  SetTitleLabel(l);
  return l;
}

void SkinnedForm::SetTitleLabel(QLabel* label) { titleLabel_ = label; }

void SkinnedForm::SyncWindowTitle() {
  const QString caption = titleLabel_ ? titleLabel_->text().trimmed() : QString();
  setWindowTitle(caption.isEmpty() ? QCoreApplication::applicationName() : caption);
}

void SkinnedForm::setVisible(bool visible) {
  // A pop-up that goes with the keyboard gives it back to the main window;
  // one that held the main window does so while the program has the
  // keyboard at all. Window managers fall back to some other window, or to
  // none when two pop-ups go at once (a message, then the window that
  // asked it).
  const bool giveBack =
      !visible && isVisible() &&
      (isActiveWindow() || (BlocksMainWindow() && QGuiApplication::applicationState() == Qt::ApplicationActive));
  if (visible && !isVisible() && !isUnloading()) {
    SetBlocksMainWindow(this, BlocksMainWindow());
    if (QWidget* owner = OwnerWindow(); owner && owner->windowHandle()) {
      if (!windowHandle()) winId();
      windowHandle()->setTransientParent(owner->windowHandle());
    }
    ++g_popUpsShown;
  }
  Form::setVisible(visible);
  if (giveBack) GiveKeyboardToMainWindow();
}

void SkinnedForm::showEvent(QShowEvent* e) {
  SyncWindowTitle();
  Form::showEvent(e);
  if (TakesKeyboardOnShow() && !e->spontaneous()) activateWindow();
}

void SkinnedForm::keyPressEvent(QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  if (mods == Qt::NoModifier && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
    e->accept();
    if (!isUnloading() && !e->isAutoRepeat()) ReturnKey();
    return;
  }
  Form::keyPressEvent(e);
}

void SkinnedForm::ReturnKey() {
  // Buttons outside a dialog class do not take Return themselves.
  if (auto* b = qobject_cast<QAbstractButton*>(focusWidget());
      qobject_cast<QPushButton*>(b) && b->isVisible() && b->isEnabled()) {
    b->click();
    return;
  }
  if (defaultButton_ && defaultButton_->isVisible() && defaultButton_->isEnabled()) defaultButton_->click();
}

QLabel* SkinnedForm::AddTextLabel(const QRect& geometryPx, bool wordWrap) {
  auto* l = new QLabel(this);
  // Captions and messages may carry course or server text: never markup.
  l->setTextFormat(Qt::PlainText);
  l->setGeometry(geometryPx);
  l->setWordWrap(wordWrap);
  l->setAttribute(Qt::WA_TransparentForMouseEvents);
  return l;
}

QLabel* SkinnedForm::AddClosePicture(int leftTw, int topTw) {
  if (!imgClose) {
    imgClose = new QLabel(this);
    imgClose->setMouseTracking(true);
    imgClose->installEventFilter(this);
  }
  imgClose->setPixmap(SkinPicture(QStringLiteral("close0")));
  imgClose->resize(imgClose->pixmap().size());
  imgClose->move(TwipsToPx(leftTw), TwipsToPx(topTw));
  imgClose->raise();
  return imgClose;
}

QLabel* SkinnedForm::AddBackgroundPicture(const QPixmap& picture, int leftTw, int topTw) {
  if (!imgBackground) {
    imgBackground = new QLabel(this);
    imgBackground->setMouseTracking(true);
    imgBackground->installEventFilter(this);
  }
  imgBackground->setPixmap(picture);
  imgBackground->resize(picture.size());
  imgBackground->move(TwipsToPx(leftTw), TwipsToPx(topTw));
  imgBackground->stackUnder(imgClose ? static_cast<QWidget*>(imgClose) : nullptr);
  return imgBackground;
}

PictureButton* SkinnedForm::AddPictureButton(const QString& caption, int leftTw, int topTw) {
  auto* b = new PictureButton(this);
  b->SetPictures(SkinPicture(QStringLiteral("button_off")), SkinPicture(QStringLiteral("button_over")),
                 SkinPicture(QStringLiteral("button_click")), caption);
  b->move(TwipsToPx(leftTw), TwipsToPx(topTw));
  connect(b, &PictureButton::hovered, this, [this](PictureButton* self) {
    for (PictureButton* other : picButtons)
      if (other != self) other->SetState(PictureButton::State::Off);
  });
  picButtons.append(b);
  return b;
}

void SkinnedForm::MakeDragHandle(QWidget* w) {
  if (!w) return;
  dragHandles_.append(w);
  w->setMouseTracking(true);
  w->installEventFilter(this);
}

void SkinnedForm::ReleaseButtonImages() {
  for (PictureButton* b : picButtons) b->SetState(PictureButton::State::Off);
}

void SkinnedForm::picButtonsResetImage() {
  SetCloseLit(false);
  ReleaseButtonImages();
}

void SkinnedForm::SetCloseLit(bool lit) {
  closeLit_ = lit;
  if (imgClose) imgClose->setPixmap(SkinPicture(lit ? QStringLiteral("close1") : QStringLiteral("close0")));
}

void SkinnedForm::SetMouseIconHand() {
  if (imgClose) imgClose->setCursor(HandCursor());
  for (PictureButton* b : picButtons) b->setCursor(HandCursor());
}

void SkinnedForm::Form_Load() {
  picBG->move(0, 0);
  if (!picBG->pixmap().isNull()) resize(picBG->size());
  if (options_.centred) CenterForm(this);
  SetMouseIconHand();
  // Every button shows where the keyboard focus is: the style's own hint on
  // a plain button is too faint to find, and a picture face has none.
  for (QPushButton* b : findChildren<QPushButton*>()) AddFocusMark(b);
  SetDefaultValue();
  SyncWindowTitle();
  if (options_.fade)
    StartFadeIn();
  else
    SetFormLayered(this, options_.fixedAlpha);
}

void SkinnedForm::StartFadeIn() {
  fade_.StartIn();
  SetFormLayered(this, 0);
  tmrTransparentForm->start();
}

void SkinnedForm::closeForm() {
  if (isUnloading()) return;
  if (!options_.fade) {
    Unload();
    return;
  }
  fade_.StartOut();
  tmrTransparentForm->start();
}

void SkinnedForm::tmrTransparentForm_Timer() {
  switch (fade_.DoTick()) {
    case FadeState::Tick::Idle:
      tmrTransparentForm->stop();
      return;
    case FadeState::Tick::Shown:
      SetFormLayered(this, fade_.alpha());
      Form_FadeTick();
      return;
    case FadeState::Tick::ReachedMaximum:
      tmrTransparentForm->stop();
      SetFormLayered(this, fade_.alpha());
      Form_FadeTick();
      Form_FadeInDone();
      return;
    case FadeState::Tick::Finished:
      tmrTransparentForm->stop();
      Form_FadeOutDone();
      return;
  }
}

void SkinnedForm::Form_FadeOutDone() { Unload(); }

// The window follows the mouse itself and never hands the drag to the
// window manager: a manager's move mode started by a quick click arrives
// after the button is already up, then keeps the window glued to the
// pointer and takes the keyboard until the next click. A drag starts only
// once the held button has moved past the drag distance, so a click never
// moves the window.
bool SkinnedForm::DragPress(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return false;
  pressOnBackground_ = true;
  dragArmed_ = options_.drag;
  dragging_ = false;
  pressGlobal_ = e->globalPosition().toPoint();
  // pos() and move() both mean the outer top left of the window, frame or
  // no frame, so the offset stays right under a reparenting manager.
  dragOffset_ = pressGlobal_ - pos();
  return true;
}

bool SkinnedForm::DragMove(QMouseEvent* e) {
  if (!dragArmed_) return false;
  if (!(e->buttons() & Qt::LeftButton)) {
    // The release went elsewhere (another window took the mouse): the
    // press is over, a later move with the button up drags nothing.
    EndDrag();
    return false;
  }
  const QPoint now = e->globalPosition().toPoint();
  if (!dragging_ && (now - pressGlobal_).manhattanLength() < QApplication::startDragDistance()) return true;
  dragging_ = true;
  pressOnBackground_ = false;  // a drag is not a click
  move(now - dragOffset_);
  return true;
}

void SkinnedForm::EndDrag() {
  dragArmed_ = false;
  dragging_ = false;
}

bool SkinnedForm::IsDragSurface(const QWidget* w) const {
  if (!w) return false;
  if (w == this || w == picBG || (imgBackground && w == imgBackground)) return true;
  for (const QPointer<QWidget>& h : dragHandles_)
    if (h == w) return true;
  return false;
}

bool SkinnedForm::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type t = event->type();
  if (watched == imgClose && imgClose) {
    if (t == QEvent::MouseMove || t == QEvent::Enter) SetCloseLit(true);
    if (t == QEvent::Leave) SetCloseLit(false);
    if (t == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        imgClose->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
      imgClose_Click();
      return true;
    }
    return false;
  }
  if (watched == imgBackground && imgBackground && t == QEvent::MouseMove) picButtonsResetImage();
  // Only the background and the drag handles drag; a control a subclass
  // watches for its own reasons keeps its mouse.
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w || w == this || !IsDragSurface(w)) return Form::eventFilter(watched, event);
  switch (t) {
    case QEvent::MouseButtonPress:
      return DragPress(static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (DragMove(me)) return true;
      if (watched == picBG) {
        SetCloseLit(false);
        ReleaseButtonImages();
      }
      return false;
    }
    case QEvent::MouseButtonRelease: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() != Qt::LeftButton) return false;
      EndDrag();
      const bool click = pressOnBackground_ && w->rect().contains(me->position().toPoint());
      pressOnBackground_ = false;
      if (click) picBG_Click();
      return true;
    }
    default:
      return false;
  }
}

void SkinnedForm::closeEvent(QCloseEvent* e) {
  if (isUnloading()) return Form::closeEvent(e);
  e->ignore();
  closeForm();
}

// Presses on bare window area (outside every child) count as background.
// A press a control passed on (a disabled button, the rim of a button, a
// field) lands here too: it is no background press and drags nothing.
void SkinnedForm::mousePressEvent(QMouseEvent* e) {
  QWidget* under = childAt(e->position().toPoint());
  if (IsDragSurface(under ? under : this) && DragPress(e)) return;
  Form::mousePressEvent(e);
}
void SkinnedForm::mouseMoveEvent(QMouseEvent* e) {
  if (!DragMove(e)) Form::mouseMoveEvent(e);
}
void SkinnedForm::mouseReleaseEvent(QMouseEvent* e) {
  EndDrag();
  pressOnBackground_ = false;
  Form::mouseReleaseEvent(e);
}
