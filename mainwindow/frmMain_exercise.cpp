// frmMain: the exercise area. Opening an exercise sets up the hint strip
// and the accepted-sentence set; the answer box filters keys and pasted
// text, drives the hint tracking at word boundaries and hands a finished
// sentence to the local checks. The logic lives in exercise/; this file
// only connects it to the window.
#include "exercise/answerbox.h"
#include "exercise/hints.h"
#include "exercise/localchecks.h"
#include "exercise/sentenceset.h"
#include "exercise/sentencetext.h"
#include "foundation/globals.h"
#include "foundation/msgbox.h"
#include "foundation/ui/showhtmltext.h"
#include "foundation/workfolders.h"
#include "mainwindow/frmMain.h"
#include "mainwindow/picbox.h"
#include "platform/trace.h"
#include "platform/twips.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>
#include <QTreeWidget>

namespace {

constexpr int kLabelFontPt = 11;
// Room on each side of a strip label, so that captions without a blank
// gap (Chinese ones) do not run into each other.
constexpr int kLabelPadPx = 6;
// The caption bar at the top of the question pane (as the layout draws it).
constexpr int kBarHeightTw = 250;

QFont LabelFont(const QWidget* like) {
  QFont f = like->font();
  f.setPointSize(kLabelFontPt);
  return f;
}

// Key, paste, middle-button and context-menu events of the answer box.
class AnswerKeys : public QObject {
 public:
  explicit AnswerKeys(frmMain* f) : QObject(f), f_(f) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    QLineEdit* box = f_->txtInput;
    if (watched != box) return false;
    switch (e->type()) {
      case QEvent::KeyPress:
        return KeyPress(box, static_cast<QKeyEvent*>(e));
      case QEvent::ContextMenu: {
        // The right button opens the box's own menu.
        f_->mnuTextPopup->popup(static_cast<QContextMenuEvent*>(e)->globalPos());
        return true;
      }
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease: {
        auto* m = static_cast<QMouseEvent*>(e);
        if (m->button() != Qt::MiddleButton) return false;
        // The X11 selection pastes with the middle button: through the
        // same character rules as typing.
        if (e->type() == QEvent::MouseButtonRelease) {
          box->setCursorPosition(box->cursorPositionAt(m->position().toPoint()));
          box->deselect();
          f_->PasteIntoInput(QGuiApplication::clipboard()->text(QClipboard::Selection));
        }
        return true;
      }
      case QEvent::FocusIn:
        f_->txtInput_GotFocus();
        return false;
      default:
        return false;
    }
  }

 private:
  bool KeyPress(QLineEdit* box, QKeyEvent* k) {
    const Qt::KeyboardModifiers mods = k->modifiers();
    // Tab types nothing here: it takes the keyboard on to the next control
    // (the tree, the toolbar), so the box is no trap.
    if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && !(mods & (Qt::ControlModifier | Qt::AltModifier)))
      return false;
    const int shift = (mods & Qt::ShiftModifier ? 1 : 0) + (mods & Qt::ControlModifier ? 2 : 0) +
                      (mods & Qt::AltModifier ? 4 : 0);
    const QString text = box->text();
    const int caret = box->hasSelectedText() ? box->selectionStart() : box->cursorPosition();
    const int code = exercise::AnswerKeyCode(k->key(), k->text());
    f_->miLastKeyCode = code;
    QAction* guard = f_->mnu(QStringLiteral("mnuCtrl"));
    const auto down = exercise::AnswerKeyDown(code, shift, guard && guard->isChecked(), text, caret);
    if (down.clearClipboard) QGuiApplication::clipboard()->clear();
    gbWordBoundary = down.wordBoundary;
    if (down.caretInside) gbHintChanged = GetBreakLastHintIndex(text);
    if (down.enter) {
      f_->StartKeyEnterProcess();
      return true;
    }
    if (k->matches(QKeySequence::Paste)) {
      f_->PasteIntoInput(QGuiApplication::clipboard()->text());
      return true;
    }
    const QString typed = k->text();
    const bool printable = !typed.isEmpty() && typed.at(0).unicode() >= 32 && typed.at(0).unicode() != 127 &&
                           !(mods & (Qt::ControlModifier | Qt::AltModifier));
    if (down.keyCode == 0 && !printable) return true;  // arrows up/down, Tab, Escape, function keys
    // Every key that would put text into the box goes through the
    // character rules, whatever modifier is held with it.
    if (printable || exercise::KeyTypesText(typed, shift)) {
      for (QChar c : typed) {
        if (c.unicode() < 32 || c.unicode() == 127 || exercise::AnswerKeyPress(text, caret, c).isNull()) return true;
      }
    }
    return false;
  }

  frmMain* f_;
};

}  // namespace

void frmMain::InitExercisePanel() {
  if (answerKeys_) return;
  answerKeys_ = new AnswerKeys(this);
  txtInput->installEventFilter(answerKeys_);
  // Typed text only: dropped text and composed input would pass around
  // the key rules.
  txtInput->setAcceptDrops(false);
  txtInput->setAttribute(Qt::WA_InputMethodEnabled, false);
  txtInput->setContextMenuPolicy(Qt::DefaultContextMenu);
  connect(txtInput, &QLineEdit::textChanged, this, [this] { txtInput_Change(); });

  mnuTextPopup = new QMenu(this);
  mnuTextPopup->setObjectName(QStringLiteral("mnuTextPopup"));
  struct Item {
    const char* name;
    const char* caption;
    void (frmMain::*fn)();
  } items[] = {{"mnuTextCopy", "複製", &frmMain::mnuTextCopy_Click},
               {"mnuTextCut", "剪下", &frmMain::mnuTextCut_Click},
               {"mnuTextPaste", "貼上", &frmMain::mnuTextPaste_Click}};
  for (const Item& it : items) {
    QAction* a = mnuTextPopup->addAction(QString::fromUtf8(it.caption));
    a->setObjectName(QLatin1String(it.name));
    connect(a, &QAction::triggered, this, [this, fn = it.fn] { (this->*fn)(); });
  }

  tmrHintFlash = new QTimer(this);
  tmrHintFlash->setInterval(500);
  connect(tmrHintFlash, &QTimer::timeout, this, [this] { tmrHintFlash_Tick(); });

  auto& hints = exercise::HintHooks();
  hints.treeVisible = [this] { return treMain->isVisibleTo(this); };
  hints.labelWidthTw = [this](const QString& caption) {
    return PxToTwips(QFontMetrics(LabelFont(picQuizArea)).horizontalAdvance(caption) + 2 * kLabelPadPx);
  };
  hints.stripChanged = [this] {
    const exercise::HintStrip& strip = exercise::Strip();
    auto draw = [this](QVector<QLabel*>& labels, const QVector<exercise::HintLabel>& model, QWidget* host, int topPx) {
      while (labels.size() < model.size()) {
        auto* l = new QLabel(host);
        l->setFont(LabelFont(host));
        // Course text: shown as written, never read as markup.
        l->setTextFormat(Qt::PlainText);
        labels.append(l);
      }
      for (int i = 0; i < labels.size(); ++i) {
        QLabel* l = labels[i];
        if (i == 0 || i >= model.size() || !model[i].visible) {
          l->hide();
          continue;
        }
        l->setText(model[i].caption);
        l->setStyleSheet(QStringLiteral("padding: 0 %1px; color: %2;")
                             .arg(kLabelPadPx)
                             .arg(model[i].red ? QStringLiteral("rgb(255, 0, 0)") : QStringLiteral("rgb(0, 0, 0)")));
        l->adjustSize();
        l->move(TwipsToPx(model[i].left), topPx);
        l->show();
      }
    };
    draw(structLabels_, strip.structs, picStructArea, TwipsToPx(90));
    draw(quizLabels_, strip.quiz, picQuizArea, TwipsToPx(kBarHeightTw + 90));
  };
  hints.showHint = [this](const QString& items) {
    Trace("hint pane " + items);
    // The pane stays hidden until the new page has loaded, so a half-built
    // page is never seen; typing is not held up by the load.
    webHint->hide();
    connect(webHint, &QWebEngineView::loadFinished, webHint, [this] { webHint->show(); },
            Qt::SingleShotConnection);
    webHint->setLocalRoots({WorkFolder() + QStringLiteral("/") + gsBasicDir});
    webHint->WriteHtml(BuildHtmlTextPage(QStringLiteral("#FFFFFF"), QStringLiteral("#0000FF"), QStringLiteral("auto"), items),
                       gsTmpPath.isEmpty() ? QString() : gsTmpPath + QStringLiteral("/"));
  };
  hints.hintFlash = [this](bool on) {
    if (on) tmrHintFlash->start();
    else tmrHintFlash->stop();
  };
  hints.focusInput = [this] { txtInput->setFocus(); };
  auto& set = exercise::SentenceHooks();
  set.enableMain = [this](bool on) { setEnabled(on); };
  set.hintFlash = hints.hintFlash;
}

void frmMain::StartExerciseSetUp() {
  InitExercisePanel();
  ShowQuizHintInit();
  ShowQuizHintArrange();
  CalcCorrectSentence(txtInput->text(), true, true);
  // The box is emptied for the new exercise, so its hint flashes even when
  // the text left from the previous one also answers this one.
  tmrHintFlash->start();
}

void frmMain::ShowOpenExerciseHints() {
  InitExercisePanel();
  ShowQuizHintInit();
  ShowQuizHintArrange();
}

bool frmMain::ExerciseOpen() const {
  return gsNowNodeKey.startsWith(QLatin1String("QUIZ")) && gbRightAreaStyle;
}

void frmMain::txtInput_GotFocus() { txtInput->setAttribute(Qt::WA_InputMethodEnabled, false); }

void frmMain::txtInput_Change() {
  const QString text = txtInput->text();
  const QString trimmed = TrimBlanks(text);
  if (trimmed.isEmpty()) {
    SetMenuButtons(8, 3);
    SetMenuButtons(9, 3);
    return;
  }
  // The check button serves an open exercise only; text left in the
  // hidden box on a lesson page checks nothing.
  SetMenuButtons(8, ExerciseOpen() ? 4 : 3);
  SetMenuButtons(9, 4);
  if (gbWordBoundary || trimmed.endsWith(u'.') || trimmed.endsWith(u'!')) StartInputProcess(text, miLastKeyCode);
}

void frmMain::tmrHintFlash_Tick() { tmrHintFlash_Timer(); }

void frmMain::StartKeyEnterProcess() {
  if (!ExerciseOpen()) {
    Trace(QStringLiteral("check ignored: no exercise open"));
    return;
  }
  InitExercisePanel();
  const exercise::LocalCheck check = exercise::RunLocalChecks(txtInput->text());
  if (!check.passed) {
    if (!check.messageId.isEmpty()) {
      Trace("local check " + check.messageId);
      MessageBoxWait(check.messageId, 1, QStringLiteral("OK"), QStringLiteral("0"));
    }
    txtInput->setFocus();
    return;
  }
  tmrHintFlash->stop();
  // The local verdict; the engine check takes it again and asks the web
  // engine only when it is not "OK".
  Trace("verdict " + CalcCorrectSentCheckOnly(TrimBlanks(txtInput->text())));
  PassStringToEngineLXR();
}

void frmMain::mnuTextCopy_Click() {
  QClipboard* cb = QGuiApplication::clipboard();
  cb->clear();
  cb->setText(txtInput->selectedText());
}

void frmMain::mnuTextCut_Click() {
  mnuTextCopy_Click();
  if (txtInput->hasSelectedText()) txtInput->del();
}

void frmMain::mnuTextPaste_Click() { PasteIntoInput(QGuiApplication::clipboard()->text()); }

void frmMain::PasteIntoInput(const QString& pasted) {
  const int start = txtInput->hasSelectedText() ? txtInput->selectionStart() : txtInput->cursorPosition();
  const int length = txtInput->hasSelectedText() ? static_cast<int>(txtInput->selectedText().size()) : 0;
  int caret = start;
  const QString text = exercise::PasteIntoAnswer(txtInput->text(), start, length, pasted, &caret);
  if (text != txtInput->text()) txtInput->setText(text);
  txtInput->setCursorPosition(caret);
}
