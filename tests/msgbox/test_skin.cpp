/*
 * Tests the skinned pop-up forms with Google Test on a running Qt application: the fade state
 * machine, the window shape cut from the skin's colour key, background drags against clicks,
 * three-state picture buttons, intercepted window-manager closes, layered alpha, skin pictures,
 * keyboard handling, window ownership, wait scopes and Qt's own translations. Popup and KeyPopup
 * override the form's hooks only to count calls, so each test can check which hook ran. Every test
 * that takes a form through DefaultInstance ends by waiting for it to unload or by unloading it,
 * then pumps events so the next test gets a fresh instance.
 */
#include "foundation/appforms.h"
#include "foundation/qttranslations.h"
#include "foundation/skin.h"
#include "foundation/waitscope.h"
#include "platform/pump.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWindow>
#include <QMouseEvent>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Fade-in climbs 30 per tick from 0, so the eighth tick reaches 240 and ends the fade; after that,
// ticks report Idle and leave the alpha where it is.
TEST(FadeState, FadeInTakesEightTicksToTheMaximum) {
  FadeState f;
  f.StartIn();
  std::vector<int> seen;
  int ticks = 0;
  // The body runs first because t starts as Shown, and ticks is bumped after each body, so it
  // counts every DoTick call, including the one that ended the fade.
  for (FadeState::Tick t = FadeState::Tick::Shown; t == FadeState::Tick::Shown; ++ticks) {
    t = f.DoTick();
    seen.push_back(f.alpha());
  }
  EXPECT_EQ(ticks, 8);
  EXPECT_EQ(seen, (std::vector<int>{30, 60, 90, 120, 150, 180, 210, 240}));
  EXPECT_FALSE(f.running());
  EXPECT_EQ(f.DoTick(), FadeState::Tick::Idle);
  EXPECT_EQ(f.alpha(), 240);
}

// Fade-out falls 20 per tick from whatever the fade-in reached and is clamped at 0: three in-ticks
// leave 90, giving 70, 50, 30, 10, and then -10 clamped to 0 with Finished.
TEST(FadeState, FadeOutTakesTwelveTicksAndNeverGoesNegative) {
  struct Case {
    int inTicks;  // ticks of fade-in before the close
    std::vector<int> out;
  };
  const Case cases[] = {
      {8, {220, 200, 180, 160, 140, 120, 100, 80, 60, 40, 20, 0}},
      {3, {70, 50, 30, 10, 0}},  // closed during the fade-in
      {1, {10, 0}},
      {0, {0}},  // closed before the first tick
  };
  for (const Case& c : cases) {
    FadeState f;
    f.StartIn();
    for (int i = 0; i < c.inTicks; ++i) f.DoTick();
    f.StartOut();
    std::vector<int> seen;
    FadeState::Tick t;
    // A do-while records at least one tick, which the case closed at alpha 0 needs: its single
    // tick stays at 0 and already finishes.
    do {
      t = f.DoTick();
      ASSERT_GE(f.alpha(), 0);
      seen.push_back(f.alpha());
    } while (t == FadeState::Tick::Shown);
    EXPECT_EQ(t, FadeState::Tick::Finished) << c.inTicks;
    EXPECT_EQ(seen, c.out) << c.inTicks;
    EXPECT_FALSE(f.running());
  }
}

// A background with a magenta band across its top rows.
QPixmap Background() {
  // The 60 by 40 size is what the form takes as its own size and mask in the tests below; rows 0
  // to 4 are magenta.
  QImage img(60, 40, QImage::Format_RGB32);
  img.fill(Qt::white);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 60; ++x) img.setPixel(x, y, qRgb(255, 0, 255));
  return QPixmap::fromImage(img);
}

class Popup : public SkinnedForm {
 public:
  explicit Popup(SkinOptions o = {}) : SkinnedForm(o) {
    SetBackground(Background());
    // Positions are given in twips; 40 and 10 pixels become 600 and 150.
    AddClosePicture(PxToTwipsLocal(40), PxToTwipsLocal(10));
  }
  // Fifteen twips per pixel, as the form's positioning expects in these tests.
  static int PxToTwipsLocal(int px) { return px * 15; }
  int defaultsFilled = 0;
  int fadeOutDone = 0;
  int clicks = 0;

 protected:
  void SetDefaultValue() override { ++defaultsFilled; }
  // Calls the base so the form still unloads after the count is taken.
  void Form_FadeOutDone() override {
    ++fadeOutDone;
    SkinnedForm::Form_FadeOutDone();
  }
  void picBG_Click() override { ++clicks; }
};

// Loading through DefaultInstance fills defaults once and starts the 10 ms fade timer at alpha 0;
// the test then drives ticks by hand, so each step's alpha is known exactly.
TEST(SkinnedForm, LoadStepFadeAndUnload) {
  Popup* p = DefaultInstance<Popup>::Get();
  EXPECT_EQ(p->size(), QSize(60, 40));
  EXPECT_EQ(p->defaultsFilled, 1);
  EXPECT_EQ(FormLayeredAlpha(p), 0);
  EXPECT_TRUE(p->tmrTransparentForm->isActive());
  EXPECT_EQ(p->tmrTransparentForm->interval(), 10);
  // Left running, the timer could tick between the manual calls and throw the counts off.
  p->tmrTransparentForm->stop();  // stepped by hand below
  p->show();
  for (int i = 0; i < 8; ++i) p->tmrTransparentForm_Timer();
  EXPECT_EQ(FormLayeredAlpha(p), 240);
  EXPECT_FALSE(p->tmrTransparentForm->isActive());

  // Closing restarts the same timer, now for the fade-out.
  p->closeForm();
  EXPECT_TRUE(p->tmrTransparentForm->isActive());
  p->tmrTransparentForm->stop();
  // Eleven fade-out steps take 240 down to 20; the twelfth finishes the fade.
  for (int i = 0; i < 11; ++i) p->tmrTransparentForm_Timer();
  EXPECT_EQ(FormLayeredAlpha(p), 20);
  EXPECT_TRUE(DefaultInstance<Popup>::IsLoaded());
  p->tmrTransparentForm_Timer();
  EXPECT_EQ(FormLayeredAlpha(p), 20);  // 0 is never set: the window goes
  EXPECT_EQ(p->fadeOutDone, 1);
  EXPECT_FALSE(DefaultInstance<Popup>::IsLoaded());
  // Lets the unloaded form's deferred deletion run before the default instance is created again.
  DoEvents();

  // Created again, it starts over from 0 and fades by its own timer.
  Popup* again = DefaultInstance<Popup>::Get();
  again->show();
  EXPECT_EQ(again->fade().alpha(), 0);
  // Eight ticks at 10 ms fit well inside the two-second wait.
  EXPECT_TRUE(WaitUntil([again] { return !again->fade().running(); }, 2000));
  EXPECT_EQ(FormLayeredAlpha(again), 240);
  again->closeForm();
  EXPECT_TRUE(WaitUntil([] { return !DefaultInstance<Popup>::IsLoaded(); }, 2000));
}

// The close event is refused (close returns false); the form fades out instead and unloads itself
// when the fade finishes.
TEST(SkinnedForm, WindowManagerCloseFadesOutAndUnloads) {
  Popup* p = DefaultInstance<Popup>::Get();
  p->show();
  EXPECT_FALSE(p->close());
  EXPECT_TRUE(p->fade().fadingOut());
  EXPECT_TRUE(WaitUntil([] { return !DefaultInstance<Popup>::IsLoaded(); }, 2000));
  DoEvents();
}

// (10,2) lies in the magenta band, (10,5) is the first white row and (59,39) the far corner; the
// form sets the same region as its mask when it takes its background.
TEST(SkinnedForm, MagentaIsCutOutOfTheWindowShape) {
  const QRegion shape = SkinShape(Background());
  EXPECT_FALSE(shape.contains(QPoint(10, 2)));
  EXPECT_TRUE(shape.contains(QPoint(10, 5)));
  EXPECT_TRUE(shape.contains(QPoint(59, 39)));
  Popup p;
  EXPECT_EQ(p.mask(), shape);
}

TEST(SkinnedForm, ClosePictureLightsUnderTheMouse) {
  Popup p;
  p.show();
  QEvent enter(QEvent::Enter);
  QCoreApplication::sendEvent(p.imgClose, &enter);
  EXPECT_TRUE(p.closeLit());
  // A move over the background, away from the close picture, puts it dark again.
  QMouseEvent move(QEvent::MouseMove, QPointF(5, 20), QPointF(5, 20), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(p.picBG, &move);
  EXPECT_FALSE(p.closeLit());
}

// A press, a move with the button held and a release drag the window by the mouse's global shift,
// 30 by 20 here, and report no click.
TEST(SkinnedForm, BackgroundDragsAndClicks) {
  Popup p;
  p.move(100, 100);
  p.show();
  const QPoint start = p.pos();
  auto send = [&](QEvent::Type t, QPoint local, Qt::MouseButtons buttons) {
    QMouseEvent e(t, local, p.picBG->mapToGlobal(local), t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(p.picBG, &e);
  };
  send(QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton);
  // The local point (40,40) is the press point (10,20) plus the same 30 by 20 shift given to the
  // global point.
  QMouseEvent moved(QEvent::MouseMove, QPointF(40, 40), QPointF(p.picBG->mapToGlobal(QPoint(10, 20)) + QPoint(30, 20)),
                    Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(p.picBG, &moved);
  send(QEvent::MouseButtonRelease, {40, 40}, Qt::NoButton);
  EXPECT_EQ(p.pos(), start + QPoint(30, 20));
  EXPECT_EQ(p.clicks, 0);  // a drag is no click

  // With dragging turned off, the same press and release give a click and leave the window where
  // it was.
  Popup still({.drag = false});
  still.show();
  const QPoint at = still.pos();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 20), still.picBG->mapToGlobal(QPointF(10, 20)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 20), still.picBG->mapToGlobal(QPointF(10, 20)),
                      Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(still.picBG, &press);
  QCoreApplication::sendEvent(still.picBG, &release);
  EXPECT_EQ(still.clicks, 1);
  EXPECT_EQ(still.pos(), at);
}

// A control that lets presses through, as a disabled button or the rim of
// a styled button does; the window watches it, as forms watch their fields.
class PassingControl : public QWidget {
 public:
  using QWidget::QWidget;
  int presses = 0;

 protected:
  // Ignoring the press lets Qt pass it on to the parent form, as a disabled button does.
  void mousePressEvent(QMouseEvent* e) override {
    ++presses;
    e->ignore();
  }
};

// None of the three cases may move the window: a release ends any drag, a shift of (2,1) stays
// under the drag distance, and a press that a control passed on never starts a drag, however far
// the mouse then goes.
TEST(SkinnedForm, OnlyAHeldDragOnTheBackgroundMovesTheWindow) {
  Popup p;
  auto* control = new PassingControl(&p);
  control->setGeometry(5, 10, 20, 20);
  control->installEventFilter(&p);
  p.move(100, 100);
  p.show();
  const QPoint start = p.pos();
  auto send = [](QWidget* to, QEvent::Type t, QPoint local, QPoint shift, Qt::MouseButtons held) {
    const Qt::MouseButton button = t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // Local and global points are shifted alike, so both describe the same spot.
    QMouseEvent e(t, local + shift, to->mapToGlobal(local) + shift, button, held, Qt::NoModifier);
    QApplication::sendEvent(to, &e);
  };
  struct Case {
    const char* name;
    QWidget* target;
    QPoint shift;                // how far the mouse goes with the button held
    bool moveAfterRelease;       // the mouse goes on after the button is up
    int clicks;
  };
  const Case cases[] = {
      {"click, then the mouse goes on", p.picBG, {}, true, 1},
      {"a wobble under the drag distance", p.picBG, {2, 1}, false, 1},
      {"a press a control passed on", control, {40, 30}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.clicks = 0;
    send(c.target, QEvent::MouseButtonPress, {8, 8}, {}, Qt::LeftButton);
    if (!c.shift.isNull()) send(c.target, QEvent::MouseMove, {8, 8}, c.shift, Qt::LeftButton);
    send(c.target, QEvent::MouseButtonRelease, {8, 8}, c.shift, Qt::NoButton);
    if (c.moveAfterRelease) send(c.target, QEvent::MouseMove, {8, 8}, {60, 40}, Qt::NoButton);
    EXPECT_EQ(p.pos(), start);
    EXPECT_EQ(p.clicks, c.clicks);
  }
  // The watching window never took the control's presses for its own.
  EXPECT_EQ(control->presses, 1);
}

// Moving onto one button lights it and puts the other off; press shows Click; release puts it back
// to Off and emits clicked once; moving onto the background puts a lit button off.
TEST(SkinnedForm, PictureButtonsHaveThreeStates) {
  Popup p;
  PictureButton* a = p.AddPictureButton(QStringLiteral("登入"), 0, 0);
  // 1500 twips is 100 pixels to the right of the first button.
  PictureButton* b = p.AddPictureButton(QStringLiteral("取消"), 1500, 0);
  int clicked = 0;
  QObject::connect(a, &PictureButton::clicked, [&] { ++clicked; });
  p.show();
  auto mouse = [](QWidget* w, QEvent::Type t, Qt::MouseButton button, Qt::MouseButtons held) {
    QMouseEvent e(t, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  };
  mouse(b, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(b->state(), PictureButton::State::Over);
  mouse(a, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(a->state(), PictureButton::State::Over);
  EXPECT_EQ(b->state(), PictureButton::State::Off);
  mouse(a, QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(a->state(), PictureButton::State::Click);
  mouse(a, QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(a->state(), PictureButton::State::Off);
  EXPECT_EQ(clicked, 1);
  mouse(a, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
  mouse(p.picBG, QEvent::MouseMove, Qt::NoButton, Qt::NoButton);
  EXPECT_EQ(a->state(), PictureButton::State::Off);
}

// RemoveCloseMenu drops the close button hint and turns each window-manager close into a run of
// the given command; the count is checked only after pumping events, and both refused closes are
// counted.
TEST(RemoveCloseMenu, WindowManagerCloseRunsTheExitConfirmation) {
  auto* f = new Form();
  int asked = 0;
  RemoveCloseMenu(f, [&] { ++asked; });
  EXPECT_FALSE(f->windowFlags() & Qt::WindowCloseButtonHint);
  f->show();
  EXPECT_FALSE(f->close());
  EXPECT_FALSE(f->close());
  EXPECT_TRUE(f->isVisible());
  PumpFor(30);
  EXPECT_EQ(asked, 2);
  // The program's own unload still closes it.
  QPointer<Form> gone(f);
  // The program's own Unload closes the form without running the command, as the unchanged count
  // shows.
  f->Unload();
  DoEvents();
  // Runs the pending deletion straight away instead of leaving it to a later event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(asked, 2);

  // Without a command the close is simply refused.
  QWidget plain;
  RemoveCloseMenu(&plain);
  plain.show();
  EXPECT_FALSE(plain.close());
  EXPECT_TRUE(plain.isVisible());
}

// The command closes the window again and pumps events while it runs; the count of 1 shows that
// the nested request never starts a second run.
TEST(RemoveCloseMenu, ASecondRequestWhileTheFirstRunsIsIgnored) {
  QWidget w;
  int asked = 0;
  RemoveCloseMenu(&w, [&] {
    ++asked;
    w.close();  // a second click while the confirmation waits
    PumpFor(30);
  });
  w.show();
  w.close();
  PumpFor(60);
  EXPECT_EQ(asked, 1);
}

// Values below 0 and above 255 are clamped into the byte range; values inside it are kept as
// given.
TEST(SetFormLayered, ClampsToTheByteRange) {
  QWidget w;
  SetFormLayered(&w, -20);
  EXPECT_EQ(FormLayeredAlpha(&w), 0);
  SetFormLayered(&w, 300);
  EXPECT_EQ(FormLayeredAlpha(&w), 255);
  SetFormLayered(&w, 180);
  EXPECT_EQ(FormLayeredAlpha(&w), 180);
}

TEST(SkinPictures, EverySkinPictureLoads) {
  for (const char* name : {"msg_bg", "splash_bg", "icon0", "icon1", "icon2", "close0", "close1", "hand",
                           "progress_track", "progress_flash", "button_off", "button_over", "button_click"})
    EXPECT_FALSE(SkinPicture(QString::fromLatin1(name)).isNull()) << name;
  EXPECT_TRUE(SkinPicture(QStringLiteral("nothing")).isNull());
  // The backgrounds shape their windows: their corners are see-through.
  for (const char* bg : {"msg_bg", "splash_bg"}) {
    const QImage img = SkinPicture(QString::fromLatin1(bg)).toImage();
    // Masking with 0xFFFFFF drops the alpha byte of the QRgb, so only the colour is compared with
    // the key.
    EXPECT_EQ(img.pixel(0, 0) & 0xFFFFFF, kSkinColourKey) << bg;
    EXPECT_NE(img.pixel(img.width() / 2, img.height() / 2) & 0xFFFFFF, kSkinColourKey) << bg;
  }
}

}  // namespace

// --- keyboard, owner and waits -------------------------------------------------

namespace keys {

// A border image makes these QPushButtons skin buttons, whose focus mark the tests below look for.
const char* const kSkinButtonStyle = "QPushButton { border-image: url(:/skin/button_off.png); }";

// A pop-up with two picture-faced buttons, a field and a picture button.
class KeyPopup : public SkinnedForm {
 public:
  // Resizing after SetBackground gives room for the controls; the close picture sits at 280 pixels
  // across.
  KeyPopup() : SkinnedForm({.modal = false, .centred = true}) {
    SetBackground(Background());
    resize(300, 200);
    AddClosePicture(280 * 15, 0);
    field = new QLineEdit(this);
    field->setGeometry(0, 0, 100, 24);
    ok = new QPushButton(QStringLiteral("確定"), this);
    ok->setGeometry(0, 40, 100, 30);
    other = new QPushButton(QStringLiteral("取消"), this);
    other->setGeometry(110, 40, 100, 30);
    for (QPushButton* b : {ok, other}) b->setStyleSheet(QString::fromLatin1(kSkinButtonStyle));
    picture = AddPictureButton(QStringLiteral("登入"), 0, 80 * 15);
    connect(ok, &QPushButton::clicked, this, [this] { ++okClicks; });
    connect(other, &QPushButton::clicked, this, [this] { ++otherClicks; });
    connect(picture, &PictureButton::clicked, this, [this] { ++pictureClicks; });
    // With ok as the default button, Return in the field clicks ok.
    SetDefaultButton(ok);
  }
  QLineEdit* field = nullptr;
  QPushButton* ok = nullptr;
  QPushButton* other = nullptr;
  PictureButton* picture = nullptr;
  int okClicks = 0, otherClicks = 0, pictureClicks = 0, closes = 0;

 protected:
  void imgClose_Click() override {
    ++closes;
    SkinnedForm::imgClose_Click();
  }
};

// Sends a key as the keyboard does: to the focus widget of the active window.
void Key(QWidget* window, int key) {
  // Falls back to the window itself when nothing has focus or the focus is in another window.
  QWidget* target = QApplication::focusWidget();
  if (!target || target->window() != window) target = window;
  // Space carries its text so handlers that read the text also see it.
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? QStringLiteral(" ") : QString());
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

// Waits up to three seconds, since the window manager activates windows asynchronously.
bool Activate(QWidget* w) {
  w->show();
  w->raise();
  w->activateWindow();
  return WaitUntil([w] { return QApplication::activeWindow() == w; }, 3000);
}

// Across the three Returns, ok is clicked only by the first and other only by the second, so each
// count ends at 1.
TEST(SkinnedFormKeys, ReturnClicksTheFocusedButtonElseTheDefaultAndEscapeCloses) {
  KeyPopup* p = DefaultInstance<KeyPopup>::Get();
  ASSERT_TRUE(Activate(p));
  p->field->setFocus();
  Key(p, Qt::Key_Return);  // in a field: the default button
  p->other->setFocus();
  Key(p, Qt::Key_Return);  // on a button: that button
  p->ok->setEnabled(false);
  p->field->setFocus();
  Key(p, Qt::Key_Return);  // a disabled default does nothing
  EXPECT_EQ(p->okClicks, 1);
  EXPECT_EQ(p->otherClicks, 1);

  // The picture button takes the focus and Space or Return.
  p->picture->setFocus();
  EXPECT_TRUE(p->picture->hasFocus());
  Key(p, Qt::Key_Space);
  Key(p, Qt::Key_Return);
  EXPECT_EQ(p->pictureClicks, 2);

  // Escape goes through imgClose_Click, so it is counted, and the form then fades out and unloads.
  Key(p, Qt::Key_Escape);
  EXPECT_EQ(p->closes, 1);
  EXPECT_TRUE(WaitUntil([] { return !DefaultInstance<KeyPopup>::IsLoaded(); }, 3000));
}

TEST(SkinnedFormKeys, TheFocusedSkinButtonAndPictureButtonShowAMark) {
  KeyPopup* p = DefaultInstance<KeyPopup>::Get();
  ASSERT_TRUE(Activate(p));
  p->ok->setFocus();
  DoEvents();
  EXPECT_TRUE(FocusMarkShown(p->ok));
  EXPECT_FALSE(FocusMarkShown(p->other));
  p->other->setFocus();
  DoEvents();
  EXPECT_FALSE(FocusMarkShown(p->ok));
  EXPECT_TRUE(FocusMarkShown(p->other));
  p->picture->setFocus();
  DoEvents();
  EXPECT_TRUE(FocusMarkShown(p->picture));
  EXPECT_FALSE(FocusMarkShown(p->other));
  // The mark is drawn: the focused button's pixels differ from the same
  // button without the focus.
  p->other->setFocus();
  DoEvents();
  // The grab of other with focus is compared with a grab taken after the focus moves to ok.
  const QImage focused = p->other->grab().toImage();
  p->ok->setFocus();
  DoEvents();
  EXPECT_NE(p->other->grab().toImage(), focused);
  DefaultInstance<KeyPopup>::Unload();
  DoEvents();
}

TEST(SkinnedFormKeys, APopUpIsOwnedByTheMainWindow) {
  QWidget main;
  main.resize(200, 100);
  main.show();
  // Pop-ups take their owner from this registered main window.
  RegisteredForms().mainWidget = [&main]() -> QWidget* { return &main; };
  KeyPopup* p = DefaultInstance<KeyPopup>::Get();
  p->show();
  ASSERT_TRUE(p->windowHandle());
  // The main window becomes only the transient parent of the pop-up's native window.
  EXPECT_EQ(p->windowHandle()->transientParent(), main.windowHandle());
  EXPECT_EQ(p->windowType(), Qt::Dialog);
  // Disabling the main window leaves its pop-up usable (no parent link).
  main.setEnabled(false);
  EXPECT_TRUE(p->isEnabled());
  DefaultInstance<KeyPopup>::Unload();
  DoEvents();
  // Resets the registration so later tests see no main window.
  RegisteredForms() = AppForms{};
  // Without a main window (start-up) a pop-up has no owner.
  KeyPopup* q = DefaultInstance<KeyPopup>::Get();
  q->show();
  EXPECT_EQ(q->windowHandle()->transientParent(), nullptr);
  DefaultInstance<KeyPopup>::Unload();
  DoEvents();
}

TEST(WaitScope, TheWindowWaitsVisiblyAndKeysTypedMeanwhileAreDropped) {
  KeyPopup* p = DefaultInstance<KeyPopup>::Get();
  ASSERT_TRUE(Activate(p));
  p->other->setFocus();
  QWidget already;
  already.setEnabled(false);
  {
    // already is disabled before the scope starts, to check that the scope does not enable it at
    // the end.
    WaitScope wait({p, &already});
    EXPECT_TRUE(WaitScope::Active());
    EXPECT_FALSE(p->isEnabled());
    ASSERT_TRUE(QApplication::overrideCursor());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    // Return and Space typed during the wait, queued as the window system
    // queues them while the thread is held.
    for (int k : {Qt::Key_Return, Qt::Key_Space})
      QCoreApplication::postEvent(p->other, new QKeyEvent(QEvent::KeyPress, k, Qt::NoModifier));
  }
  EXPECT_FALSE(WaitScope::Active());
  DoEvents();
  // Neither the posted Return nor the posted Space clicked the focused button.
  EXPECT_EQ(p->otherClicks, 0);
  EXPECT_TRUE(p->isEnabled());
  EXPECT_TRUE(p->other->hasFocus());  // the learner goes on where they were
  EXPECT_FALSE(already.isEnabled());  // each window keeps its own state
  EXPECT_FALSE(QApplication::overrideCursor());
  DefaultInstance<KeyPopup>::Unload();
  DoEvents();
}

}  // namespace keys

TEST(QtTranslations, QtsOwnDialogsSpeakTraditionalChinese) {
  if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_zh_TW.qm"))
    GTEST_SKIP() << "Qt's translations are not installed (qt6-translations-l10n)";
  ASSERT_TRUE(InstallQtTranslations());
  EXPECT_EQ(QCoreApplication::translate("QPrintDialog", "Print"), QString::fromUtf8("列印"));
  // Only checks that the text is translated, not what it becomes.
  EXPECT_NE(QCoreApplication::translate("QPrintDialog", "&Options >>"), "&Options >>");
  // Later cases of this program see Qt's own texts again.
  for (QTranslator* t : QCoreApplication::instance()->findChildren<QTranslator*>()) {
    QCoreApplication::removeTranslator(t);
    delete t;
  }
}
