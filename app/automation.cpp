#include "app/automation.h"

#include "dialogs/frmFeedback.h"
#include "foundation/appforms.h"
#include "foundation/frmStartup.h"
#include "mainwindow/frmMain.h"
#include "platform/files.h"
#include "platform/pump.h"
#include "platform/trace.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidgetItem>

namespace {

bool TraceHolds(const QString& text) {
  QFile f(qEnvironmentVariable("LEXORIN_TRACE"));
  if (!f.open(QIODevice::ReadOnly)) return false;
  // The script's own lines are traced too; "wait X" must not find itself.
  for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n'))
    if (!line.startsWith(QLatin1String("script ")) && line.contains(text)) return true;
  return false;
}

void SendKey(QWidget* to, int key, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(to, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
  QCoreApplication::sendEvent(to, &release);
  DoEvents();
}

// Runs one command; false stops the script.
bool RunCommand(const QString& line) {
  const QString verb = line.section(' ', 0, 0);
  const QString arg = line.section(' ', 1);
  frmMain* f = frmMainInstance::Peek();
  if (!f) return false;
  if (verb == "open") {
    QTreeWidgetItem* node = f->NodeByKey(arg);
    if (!node) return false;
    f->SelectNode(node);
    f->treMain_NodeClick(node);
    DoEvents();
    return true;
  }
  if (verb == "type") {
    f->txtInput->setFocus();
    // Printable ASCII keys have Qt key codes equal to their upper-case code.
    for (QChar ch : arg) SendKey(f->txtInput, ch.toUpper().unicode(), QString(ch));
    return true;
  }
  if (verb == "enter") {
    f->txtInput->setFocus();
    SendKey(f->txtInput, Qt::Key_Return, QStringLiteral("\r"));
    return true;
  }
  if (verb == "feedback") {
    // The script goes on while the window is open.
    const QString code = arg.section(' ', 0, 0), sentence = arg.section(' ', 1);
    if (code.isEmpty() || sentence.isEmpty()) return false;
    frmFeedback::Open(code, sentence);
    DoEvents();
    return true;
  }
  if (verb == "feedback-send") {
    frmFeedback* fb = frmFeedbackInstance::Peek();
    if (!fb) return false;
    if (!arg.isEmpty()) fb->txtDesc->setPlainText(arg);
    fb->cmdSend->click();
    return true;
  }
  if (verb == "wait") return WaitUntil([&] { return TraceHolds(arg); }, 60000);
  // Lets a test change files at a known moment: it writes the file when done.
  if (verb == "wait-file") return WaitUntil([&] { return QFileInfo::exists(arg); }, 60000);
  if (verb == "course") {
    // As the course list's load button, for the course named.
    if (arg.isEmpty() || !RegisteredForms().reloadClass) return false;
    RegisteredForms().reloadClass(arg);
    DoEvents();
    return true;
  }
  if (verb == "quit") {
    EndApplication();
    return false;
  }
  return false;
}

void RunScript(const QStringList& lines) {
  for (const QString& raw : lines) {
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith('#')) continue;
    Trace("script " + line);
    if (!RunCommand(line)) {
      if (!frmStartup::Ending()) Trace("script stopped at " + line);
      return;
    }
  }
  Trace("script done");
}

}  // namespace

void StartAutomationIfAsked() {
  const QString path = qEnvironmentVariable("LEXORIN_SCRIPT");
  if (path.isEmpty()) return;
  QStringList lines;
  if (!ReadTextLines(path, &lines, kListFileLimit)) {
    Trace("script unreadable");
    return;
  }
  QTimer::singleShot(0, [lines] { RunScript(lines); });
}
