// A small interim message window: the right texts, buttons and answer
// protocol, without the skinned look.
#include "foundation/appforms.h"
#include "foundation/globals.h"
#include "foundation/msgbox.h"
#include "platform/form.h"
#include "platform/pump.h"
#include "platform/trace.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMap>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Built once; an id missing from the table gives an empty text.
QString CatalogueText(const QString& id) {
  static const QMap<QString, QString> texts = {
      {"1", QStringLiteral("目前網路中斷或傳輸品質不佳，請檢查網路連線")},
      {"4", QStringLiteral("目前已有新版程式！\r\n您是否要現在進行更新?")},
      {"47", QStringLiteral("軟體已有重大的變革，需重新安裝程式！ \r\n\r\n您是否要現在進行下載安裝?")},
      {"5", QStringLiteral("無法正確啟動更新程式！您的程式可能損毀以致於缺少必要的組件, 請重新安裝")},
  };
  return texts.value(id);
}
// An unknown id gives an empty text, as in CatalogueText.
QString ProgressText(const QString& id) {
  static const QMap<QString, QString> texts = {
      {"3001", QStringLiteral("正在檢查與建立必要組件資料中....")},
  };
  return texts.value(id);
}
// Ids "0" and "1" share a caption; any other id leaves the title empty.
QString CaptionText(const QString& id) {
  if (id == "0" || id == "1") return QStringLiteral("訊息");
  if (id == "2") return QStringLiteral("請選擇");
  if (id == "3") return QStringLiteral("軟體更新");
  if (id == "4") return QStringLiteral("同步資料");
  if (id == "5") return QStringLiteral("匯入其他帳號資料");
  return QString();
}

// One window serves questions and notices: a label over four buttons, each of which reports its
// own answer word through answer().
class frmMessageInterim : public Form {
 public:
  frmMessageInterim() : Form(nullptr, Qt::Window | Qt::WindowStaysOnTopHint) {
    auto* v = new QVBoxLayout(this);
    label = new QLabel(this);
    label->setWordWrap(true);
    v->addWidget(label);
    auto* h = new QHBoxLayout;
    // Each tuple names the member to fill, its label and its answer word; the word is copied into
    // the lambda, so each button keeps its own.
    for (auto [btn, text, word] : {std::tuple{&cmdOK, "確定", "OK"}, std::tuple{&cmdCancel, "取消", "CANCEL"},
                                   std::tuple{&cmdYes, "是", "YES"}, std::tuple{&cmdNo, "否", "NO"}}) {
      *btn = new QPushButton(QString::fromUtf8(text), this);
      QString a = QString::fromLatin1(word);
      QObject::connect(*btn, &QPushButton::clicked, this, [this, a] { answer(a); });
      h->addWidget(*btn);
    }
    v->addLayout(h);
    resize(360, 160);
  }
  // The answer is stored before Unload, so a MessageBoxWait loop sees it; the main window disabled
  // by MessageBox is enabled again here.
  void answer(const QString& a) {
    gsMsgBoxReturn = a;
    if (QWidget* main = MainFormWidget()) main->setEnabled(true);
    Unload();
  }
  void closeEvent(QCloseEvent* e) override {
    // A window-manager close answers like the box's Cancel / No / OK.
    if (!isUnloading() && gsMsgBoxReturn.isEmpty()) {
      e->ignore();
      answer(cmdCancel->isVisible() ? "CANCEL" : cmdNo->isVisible() ? "NO" : "OK");
      return;
    }
    Form::closeEvent(e);
  }
  QLabel* label = nullptr;
  QPushButton *cmdOK = nullptr, *cmdCancel = nullptr, *cmdYes = nullptr, *cmdNo = nullptr;
};
using Box = DefaultInstance<frmMessageInterim>;
}  // namespace

// Trimmed and upper-cased, so " ok " matches "OK".
QString AutoAnswer() { return qEnvironmentVariable("LEXORIN_AUTOANSWER").trimmed().toUpper(); }

void MessageBox(const QString& id, short, const QString& formType, const QString& captionId) {
  // Cleared first: an empty gsMsgBoxReturn is what marks the box as unanswered.
  gsMsgBoxReturn.clear();
  frmMessageInterim* f = Box::Get();
  for (QPushButton* b : {f->cmdOK, f->cmdCancel, f->cmdYes, f->cmdNo}) b->hide();
  f->setWindowTitle(CaptionText(captionId));
  QString text = CatalogueText(id);
  // A text under 26 characters starts one line lower; an unknown id (empty text) becomes a single
  // line break.
  if (text.size() < 26) text.prepend("\r\n");
  f->label->setText(text);
  QPushButton* focus = nullptr;
  if (formType == "OK") {
    f->cmdOK->show();
    focus = f->cmdOK;
  } else if (formType == "OK_CANCEL") {
    f->cmdOK->show();
    f->cmdCancel->show();
    focus = f->cmdCancel;
  } else if (formType == "YES_NO") {
    f->cmdYes->show();
    f->cmdNo->show();
    focus = f->cmdYes;
  } else if (formType == "OK_CANCEL_NO") {
    f->cmdOK->show();
    f->cmdCancel->show();
    f->cmdNo->show();
    focus = f->cmdCancel;
  }
  // The main window is disabled only once it is loaded; answer() enables it again.
  if (gbMainLoaded)
    if (QWidget* main = MainFormWidget()) main->setEnabled(false);
  f->show();
  if (focus) focus->setFocus();
  Trace("msgbox " + id);
  const QString auto_ = AutoAnswer();
  // An unknown formType shows no buttons and sets no focus, so no auto-answer is made. Otherwise
  // the focused button answers unless the named one is visible. The timer is tied to pick, so it
  // ends with that button.
  if (!auto_.isEmpty() && focus) {
    QPushButton* pick = focus;
    if (auto_ == "OK" && f->cmdOK->isVisible()) pick = f->cmdOK;
    if (auto_ == "CANCEL" && f->cmdCancel->isVisible()) pick = f->cmdCancel;
    if (auto_ == "YES" && f->cmdYes->isVisible()) pick = f->cmdYes;
    if (auto_ == "NO" && f->cmdNo->isVisible()) pick = f->cmdNo;
    QTimer::singleShot(50, pick, &QPushButton::click);
  }
}

void ProgressMsgBox(const QString& id, short, const QString&, const QString& captionId) {
  frmMessageInterim* f = Box::Get();
  for (QPushButton* b : {f->cmdOK, f->cmdCancel, f->cmdYes, f->cmdNo}) b->hide();
  f->setWindowTitle(captionId == "0" ? QStringLiteral("處理中") : QString());
  QString text = ProgressText(id);
  if (text.size() < 30) text.prepend("\r\n");
  f->label->setText(text);
  DoEvents();
  f->show();
  Trace("progress " + id);
  // A notice never answers an open question.
  if (gsMsgBoxReturn.isEmpty() && !f->cmdOK->isVisible()) gsMsgBoxReturn = QStringLiteral("OK");
}

void UnloadMessageBox() { Box::Unload(); }

// A window gone without an answer counts as "CANCEL", which is also written to gsMsgBoxReturn.
QString MessageBoxWait(const QString& id, short icon, const QString& formType, const QString& captionId) {
  MessageBox(id, icon, formType, captionId);
  WaitUntil([] { return !gsMsgBoxReturn.isEmpty() || !Box::IsLoaded(); });
  if (gsMsgBoxReturn.isEmpty()) gsMsgBoxReturn = QStringLiteral("CANCEL");
  return gsMsgBoxReturn;
}

void SystemModalWarning(const QString& title, const QString& text) {
  Trace("warning " + title);
  // Under auto-answer no dialog opens at all, so an automated run is never held by exec.
  if (!AutoAnswer().isEmpty()) return;
  QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok);
  box.setWindowModality(Qt::ApplicationModal);
  box.exec();
}
