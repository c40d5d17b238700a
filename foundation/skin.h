#pragma once
// The look and behaviour every pop-up window of the program shares:
// a borderless window shaped by its background picture (magenta pixels
// are see-through and click-through), faded in when it opens and out when
// it closes, dragged by its background, with a close picture that lights
// up under the mouse and optional three-state picture buttons.
//
// Building a pop-up:
//
//   class frmSearch : public SkinnedForm {
//    public:
//     frmSearch() : SkinnedForm({.modal = false, .centred = true}) {
//       SetBackground(SkinPicture("msg_bg"));        // window takes its size
//       AddClosePicture(PxToTwips(400), PxToTwips(8));  // optional
//       ... controls as children of this window ...
//     }
//    protected:
//     void SetDefaultValue() override { ... fill the fields ... }
//   };
//   DefaultInstance<frmSearch>::Get()->show();   // load step runs in Get()
//
// A window of another size draws its background with SkinBackground
// (foundation/skinpaint.h): SetBackground(QPixmap::fromImage(
// SkinBackground({500, 360}))) gives the same card, band and corners.
//
// The options follow the window's variant: modal (it holds the main window
// while it is open), centred, fading in and out or held at a fixed alpha
// (fade = false, fixedAlpha: the message window 250; a window that is never
// layered 255), draggable or not.
// RemoveCloseMenu is for ordinary framed windows (main window, debug
// window), not for these pop-ups.
//
// The load step (Form_Load) centres the window as its options say, calls
// SetMouseIconHand and SetDefaultValue, then starts the fade-in (or sets
// the fixed alpha). closeForm() starts the fade-out;
// the window unloads when the alpha reaches 0, after Form_FadeOutDone
// (override it for follow-up work; call the base to unload). Children
// that should drag the window like the background pass it to
// MakeDragHandle. Labels over the background usually want
// setAttribute(Qt::WA_TransparentForMouseEvents) so the background below
// still drags.
//
// From the keyboard: Escape runs EscapeKey (the close picture, or the
// window's cancel), Return not taken by a control clicks the focused
// button or the default button (SetDefaultButton), picture buttons take
// the focus and Space or Return, and every picture-faced button shows a
// focus mark. A shown pop-up takes the keyboard (TakesKeyboardOnShow) and
// is owned by the main window (OwnByMainWindow): the window manager keeps
// it above the main window and above none of the other programs' windows.
// A modal pop-up (BlocksMainWindow) is window-modal to its owner, so a
// click on the main window, minimising and restoring it or switching
// programs leaves the keyboard with the pop-up.
#include "platform/form.h"

#include <QAbstractButton>
#include <QCursor>
#include <QLabel>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <functional>

// The transparent colour of every skin picture.
inline constexpr unsigned kSkinColourKey = 0xFF00FF;

// A picture of the skin set ("msg_bg", "splash_bg", "icon0".."icon2",
// "close0", "close1", "hand", "progress_track", "progress_flash",
// "button_off", "button_over", "button_click"); a null pixmap for an
// unknown name.
QPixmap SkinPicture(const QString& name);
// The hand cursor of clickable pictures.
QCursor HandCursor();
// The window shape of a picture: every pixel that is not magenta.
QRegion SkinShape(const QPixmap& picture);

// A clear focus mark on a button whose look comes from pictures (the
// platform's own focus frame is gone under a picture): a frame drawn over
// the button while it has the keyboard focus. Marking twice is harmless.
void AddFocusMark(QWidget* button);
// True when the widget carries the focus mark and shows it now.
bool FocusMarkShown(const QWidget* button);

// Makes a window that belongs to the main window its transient (owned)
// window, so every window manager keeps it above the main window, also
// while the main window is disabled, and above no other program's windows.
// Call it before the window is shown. Without a shown main window
// (start-up, the plan dialog of a first start) nothing changes: a skinned
// pop-up is a dialog of the program as a whole then, which managers keep
// above all the program's windows. Returns the owner, or nullptr.
QWidget* OwnByMainWindow(QWidget* window);
// Hands the keyboard to the main window once control is back in the event
// loop, unless another shown window of the program has it by then.
void GiveKeyboardToMainWindow();
// Gives a window that holds the main window while it is open the toolkit's
// modality (window-modal to its owner; application-modal without one), or
// takes it away. Call it while the window is hidden.
void SetBlocksMainWindow(QWidget* window, bool blocks);

// Sets the window's alpha (0 = invisible, 255 = opaque), clamped to
// 0..255. Magenta stays see-through at every alpha: that comes from the
// shape set by SkinnedForm::SetBackground.
void SetFormLayered(QWidget* frm, int iAlpha);
// The alpha last given to SetFormLayered (255 for a window never set).
int FormLayeredAlpha(const QWidget* frm);

// Takes the Close command away from the window: no close button, and a
// close asked for by the window manager (title bar, Alt+F4, task bar) no
// longer closes it. When onCloseRequest is given, such a close runs it
// instead (shortly after, outside the close event) — give it the same
// confirmation the program's exit command runs. A second request while
// the first is still running is ignored. To close the window from code,
// Unload it (Form) — an unloading Form closes normally.
void RemoveCloseMenu(QWidget* frm, std::function<void()> onCloseRequest = {});

// The fade of a skinned window as a plain state machine, one Tick per
// 10 ms timer tick. Fade-in: alpha 0, +30 per tick, clamped at 240 (8
// ticks). Fade-out: -20 per tick from the alpha reached; at 0 or below the
// window is to be unloaded (alpha stays 0, never negative).
class FadeState {
 public:
  static constexpr int kInStep = 30;
  static constexpr int kOutStep = -20;
  static constexpr int kMaximum = 240;

  enum class Tick {
    Idle,            // not running: nothing to do
    Shown,           // apply alpha()
    ReachedMaximum,  // apply alpha(); the fade-in is complete, timer stops
    Finished,        // fade-out reached 0: unload, timer stops
  };

  void StartIn();
  // Starts (or restarts) the fade-out from the current alpha.
  void StartOut();
  Tick DoTick();

  int alpha() const { return alpha_; }
  int step() const { return step_; }
  int maximum() const { return maximum_; }
  bool running() const { return running_; }
  bool fadingOut() const { return step_ < 0; }

 private:
  int alpha_ = 0;
  int step_ = kInStep;
  int maximum_ = kMaximum;
  bool running_ = false;
};

// A three-state picture button (Off, Over, Click). The owning window puts
// every button to Off when the mouse moves over another button or over
// the background.
class PictureButton : public QLabel {
  Q_OBJECT
 public:
  enum class State { Off, Over, Click };
  explicit PictureButton(QWidget* parent = nullptr);
  // The three faces; the button takes the size of the Off face. A caption,
  // when given, is drawn centred on every face.
  void SetPictures(const QPixmap& off, const QPixmap& over, const QPixmap& click, const QString& caption = {});
  void SetState(State s);
  State state() const { return state_; }

 signals:
  void clicked();
  // The mouse moved over this button (the window resets the others).
  void hovered(PictureButton* self);

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  // Space or Return on the focused button clicks it.
  void keyPressEvent(QKeyEvent* e) override;

 private:
  QPixmap faces_[3];
  State state_ = State::Off;
};

struct SkinOptions {
  // The window holds the main window while it is open (window-modal).
  bool modal = false;
  bool centred = true;
  // Fade in and out, or a fixed alpha without fading.
  bool fade = true;
  int fixedAlpha = 250;
  bool drag = true;
};

class SkinnedForm : public Form {
  Q_OBJECT
 public:
  explicit SkinnedForm(const SkinOptions& options, QWidget* parent = nullptr);

  // The background; the window takes its size and its shape (magenta is
  // cut away).
  QLabel* picBG = nullptr;
  // The close picture, when AddClosePicture made one.
  QLabel* imgClose = nullptr;
  // A picture over the background, when the window has one: moving over
  // it resets the close picture and the picture buttons.
  QLabel* imgBackground = nullptr;
  QTimer* tmrTransparentForm = nullptr;
  QList<PictureButton*> picButtons;

  void SetBackground(const QPixmap& picture);
  QLabel* AddClosePicture(int leftTw, int topTw);
  // A text label on the background that lets the mouse through (so the
  // window still drags by it): the title in the band, or a message.
  QLabel* AddTitleLabel(const QRect& geometryPx);
  QLabel* AddTextLabel(const QRect& geometryPx, bool wordWrap);
  QLabel* AddBackgroundPicture(const QPixmap& picture, int leftTw, int topTw);
  PictureButton* AddPictureButton(const QString& caption, int leftTw, int topTw);
  void MakeDragHandle(QWidget* w);
  // The label whose text is the window's caption (AddTitleLabel makes
  // one); the window title follows it when the window loads and shows,
  // and on SyncWindowTitle. Without a caption the title is the program's.
  void SetTitleLabel(QLabel* label);
  void SyncWindowTitle();

  // Starts the fade-out (or unloads at once when the window does not
  // fade). Repeated calls restart the fade-out from the alpha reached.
  virtual void closeForm();
  // The shared load step; see the header comment.
  void Form_Load() override;

  // The button Return clicks when the focus is on no button (a field, a
  // list, a check box).
  void SetDefaultButton(QAbstractButton* b) { defaultButton_ = b; }
  QAbstractButton* defaultButton() const { return defaultButton_; }

  const FadeState& fade() const { return fade_; }
  const SkinOptions& options() const { return options_; }
  // The close picture under the mouse (true) or at rest.
  bool closeLit() const { return closeLit_; }
  // Every picture button to its Off face.
  void ReleaseButtonImages();

  // One fade tick, as the timer runs it (public so tests can step it).
  void tmrTransparentForm_Timer();

  // Before the window is mapped: its owner and its modality, so the
  // manager sees both at once.
  void setVisible(bool visible) override;

 protected:
  virtual void SetMouseIconHand();
  virtual void SetDefaultValue() {}
  // Puts the close picture at rest and every picture button to Off.
  virtual void picButtonsResetImage();
  // The fade-in reached its maximum.
  virtual void Form_FadeInDone() {}
  // Called after each visible alpha was applied.
  virtual void Form_FadeTick() {}
  // The fade-out reached 0: unloads the window.
  virtual void Form_FadeOutDone();
  virtual void imgClose_Click() { closeForm(); }
  virtual void picBG_Click() {}
  // Escape: the way out the close picture gives (the window's cancel
  // where it has one). Windows without a close picture override it.
  virtual void EscapeKey() { imgClose_Click(); }
  // Return not taken by the focused control: clicks the focused button,
  // else the default button.
  virtual void ReturnKey();
  // A window the learner opened takes the keyboard when it shows; a
  // window that only informs (a wait notice, the start-up splash) does not.
  virtual bool TakesKeyboardOnShow() const { return true; }
  // The window holds the main window while it is shown (options().modal).
  virtual bool BlocksMainWindow() const { return options_.modal; }
  // The window this one belongs to when it is not the main window (a
  // notice over a pop-up that holds the main window); asked as it shows.
  virtual QWidget* OwnerWindow() const { return nullptr; }

  void StartFadeIn();
  bool eventFilter(QObject* watched, QEvent* event) override;
  // A close from the window manager (Alt+F4) acts like the close picture:
  // fade out, then unload, so the default instance never keeps a hidden
  // window.
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  void SetCloseLit(bool lit);
  bool DragPress(QMouseEvent* e);
  bool DragMove(QMouseEvent* e);
  void EndDrag();
  // The background, the picture over it and the drag handles.
  bool IsDragSurface(const QWidget* w) const;

  SkinOptions options_;
  FadeState fade_;
  QLabel* titleLabel_ = nullptr;
  bool closeLit_ = false;
  // A background press is held (armed) and, past the drag distance, drags.
  bool dragArmed_ = false;
  bool dragging_ = false;
  bool pressOnBackground_ = false;
  QPoint pressGlobal_;
  QPoint dragOffset_;
  QList<QPointer<QWidget>> dragHandles_;
  QPointer<QAbstractButton> defaultButton_;
};
