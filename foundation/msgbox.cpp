// The message window's protocol: which window shows a question or a
// notice, and how gsMsgBoxReturn and the main window follow it.
//
// One window (frmMessage's default instance) shows both questions and
// notices; a question replaces a notice still on screen. A notice asked for
// while a question still waits for its buttons goes into a second window
// beside it instead: replacing the question would leave its caller with
// no button to answer, and a notice never answers a question.
#include "foundation/msgbox.h"

#include "foundation/frmMessage.h"
#include "foundation/globals.h"
#include "platform/pump.h"
#include "platform/trace.h"

#include <QGuiApplication>
#include <QHash>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTimer>

namespace {
using Box = DefaultInstance<frmMessage>;

// The notice shown beside an open question.
QPointer<frmMessage> g_notice;
// That notice while it is on screen (an unloaded one lingers until deleted).
frmMessage* Notice() { return g_notice && !g_notice->isUnloading() ? g_notice.data() : nullptr; }
quint64 g_lastSerial = 0;
// Questions a MessageBoxWait waits for, and their answers once given.
QSet<quint64> g_waiting;
QHash<quint64, QString> g_answers;

void Resolve(quint64 serial, const QString& answer) {
  if (g_waiting.contains(serial)) g_answers.insert(serial, answer);
}

void Wire(frmMessage* f) {
  if (f->property("lexorinWired").toBool()) return;
  f->setProperty("lexorinWired", true);
  QObject::connect(f, &frmMessage::answered, [](quint64 serial, const QString& answer) { Resolve(serial, answer); });
}

// Puts the notice window just below the question (above it when the screen
// has no room below), so both stay readable.
void PlaceBeside(frmMessage* notice, const frmMessage* question) {
  const QRect q = question->frameGeometry();
  int top = q.bottom() + 8;
  if (QScreen* s = QGuiApplication::primaryScreen(); s && top + notice->height() > s->geometry().bottom())
    top = q.top() - notice->height() - 8;
  notice->move(q.left(), top);
}

quint64 ShowQuestion(const QString& id, short icon, const QString& formType, const QString& captionId) {
  gsMsgBoxReturn.clear();
  // A question replaces a notice that stands alone.
  if (frmMessage* n = Notice(); n && !Box::IsLoaded()) n->Unload();
  frmMessage* f = Box::Get();
  Wire(f);
  if (f->isOpenQuestion()) {
    // The earlier question is taken off the screen unanswered: its waiting
    // MessageBoxWait gets the answer a close would give.
    Resolve(f->serial, f->closeAnswer());
    Trace("msgbox replaced");
  }
  f->serial = ++g_lastSerial;
  f->ShowMessage(id, icon, formType, captionId);
  if (frmMessage* n = Notice()) {
    PlaceBeside(n, f);
    n->raise();
  }
  Trace("msgbox " + id);

  const QString auto_ = AutoAnswer();
  if (!auto_.isEmpty() && f->closeButton()) {
    QPushButton* pick = f->cmdYes->isHidden() ? f->cmdCancel->isHidden() ? f->cmdOK : f->cmdCancel : f->cmdYes;
    if (auto_ == "OK" && !f->cmdOK->isHidden()) pick = f->cmdOK;
    if (auto_ == "CANCEL" && !f->cmdCancel->isHidden()) pick = f->cmdCancel;
    if (auto_ == "YES" && !f->cmdYes->isHidden()) pick = f->cmdYes;
    if (auto_ == "NO" && !f->cmdNo->isHidden()) pick = f->cmdNo;
    const quint64 serial = f->serial;
    QPointer<frmMessage> box(f);
    QTimer::singleShot(50, pick, [box, pick, serial] {
      if (box && box->serial == serial && box->isOpenQuestion()) pick->click();
    });
  }
  return f->serial;
}

bool QuestionOpen() { return Box::IsLoaded() && Box::Peek()->isOpenQuestion(); }
}  // namespace

QString AutoAnswer() { return qEnvironmentVariable("LEXORIN_AUTOANSWER").trimmed().toUpper(); }

void MessageBox(const QString& id, short icon, const QString& formType, const QString& captionId) {
  ShowQuestion(id, icon, formType, captionId);
}

void ProgressMsgBox(const QString& id, short icon, const QString&, const QString& captionId) {
  frmMessage* f = nullptr;
  if (Notice()) {
    f = Notice();
  } else if (QuestionOpen()) {
    f = new frmMessage();
    f->Form_Load();
    g_notice = f;
  } else {
    f = Box::Get();
  }
  QPointer<frmMessage> guard(f);
  f->ShowProgress(id, icon, captionId);
  if (guard && guard == g_notice && QuestionOpen()) PlaceBeside(guard, Box::Peek());
  Trace("progress " + id);
  // A notice never answers a question that is waiting for its buttons.
  if (!QuestionOpen()) gsMsgBoxReturn = QStringLiteral("OK");
}

void UnloadMessageBox() {
  if (frmMessage* n = Notice()) {
    n->Unload();
    g_notice = nullptr;
    return;
  }
  if (frmMessage* f = Box::Peek(); f && f->isOpenQuestion() && f->closeButton()) {
    // The notice this call ends was replaced by a question, which stays
    // until its buttons answer it.
    Trace("msgbox kept");
    return;
  }
  Box::Unload();
}

bool MessageBoxOpen() { return QuestionOpen(); }

bool ProgressBoxOpen() { return Notice() || (Box::IsLoaded() && Box::Peek()->isProgress()); }

QWidget* ProgressCancelPicture() {
  frmMessage* f = Notice();
  if (!f && Box::IsLoaded() && Box::Peek()->isProgress() && !Box::Peek()->isUnloading()) f = Box::Peek();
  return f ? f->ShowCancelPicture() : nullptr;
}

void HideProgressCancelPicture() {
  for (frmMessage* f : {Notice(), Box::Peek()})
    if (f && f->imgClose) f->imgClose->hide();
}

ProgressNoticeAfter::ProgressNoticeAfter(const QString& id, int delayMs) : timer_(new QTimer) {
  timer_->setSingleShot(true);
  QObject::connect(timer_, &QTimer::timeout, [this, id] {
    ProgressMsgBox(id, 0, QString(), QStringLiteral("0"));
    shown_ = true;
  });
  timer_->start(delayMs);
}

ProgressNoticeAfter::~ProgressNoticeAfter() {
  delete timer_;
  if (shown_ && ProgressBoxOpen()) UnloadMessageBox();
}

QString MessageBoxWait(const QString& id, short icon, const QString& formType, const QString& captionId) {
  const quint64 serial = ShowQuestion(id, icon, formType, captionId);
  g_waiting.insert(serial);
  // Ends on the answer of this very question; a window gone without one
  // (it cannot be, but a wait must end) counts as closed.
  WaitUntil([serial] {
    return g_answers.contains(serial) || !Box::IsLoaded() || Box::Peek()->serial != serial;
  });
  g_waiting.remove(serial);
  return g_answers.contains(serial) ? g_answers.take(serial) : QStringLiteral("CANCEL");
}

void SystemModalWarning(const QString& title, const QString& text) {
  Trace("warning " + title);
  if (!AutoAnswer().isEmpty()) return;
  QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
  // The text names folders, which may hold anything.
  box.setTextFormat(Qt::PlainText);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}
