// Feedback: the checks before sending, and the window's post on the
// stand-in service (fields, encoding, and what a failure keeps).
#include "dialogs/feedback.h"
#include "dialogs/frmFeedback.h"
#include "foundation/globals.h"
#include "foundation/requests.h"
#include "foundation/settings.h"
#include "platform/big5.h"
#include "platform/pump.h"
#include "service/feedback.h"
#include "tests/support/testenv.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

namespace {

QString U(const char* s) { return QString::fromUtf8(s); }

TEST(FeedbackChecks, Table) {
  // 100 copies of one CJK character, which counts like 100 letters.
  const QString zh100 = QString(100, QChar(0x4E2D));
  const struct {
    const char* name;
    bool reply;
    QString email, desc, id;
  } cases[] = {
      {"plain remark", false, "", "The verb is right.", ""},
      {"no reply: address not tested", false, "nonsense", "ok", ""},
      {"reply, good address", true, "me@x.org", "ok", ""},
      {"reply, five characters", true, "a@b.c", "ok", "8"},
      {"reply, empty address", true, "", "ok", "8"},
      {"bad address before empty text", true, "x", "", "8"},
      {"empty", false, "", "", "9"},
      {"blanks only", false, "", "   \n  ", "9"},
      {"the placeholder", false, "", feedback::PlaceholderText(), "9"},
      {"100 letters", false, "", QString(100, 'a'), ""},
      {"101 letters", false, "", QString(101, 'a'), "10"},
      {"100 Chinese", false, "", zh100, ""},
      {"101 Chinese", false, "", zh100 + QChar(0x6587), "10"},
      {"a line break counts as CR LF", false, "", QString(49, 'a') + "\n" + QString(50, 'b'), "10"},
      {"98 letters and a line break", false, "", QString(49, 'a') + "\n" + QString(49, 'b'), ""},
  };
  // CheckFeedback returns "" when sending may go ahead, otherwise a message id. "8" is for the
  // address when a reply is wanted, "9" for empty, blank or placeholder text, and "10" for text
  // over 100 characters. The address is checked before the text, and a line break counts as two:
  // 49 + 2 + 50 = 101 fails, 49 + 2 + 49 = 100 passes.
  for (const auto& c : cases) EXPECT_EQ(feedback::CheckFeedback(c.reply, c.email, c.desc), c.id) << c.name;
  // A bare LF becomes CR LF, while an existing CR LF stays one pair.
  EXPECT_EQ(feedback::DescriptionForSending("a\nb\r\nc"), "a\r\nb\r\nc");
}

struct FeedbackPost : ::testing::Test {
  testenv::WorkRoot root;
  testenv::LocalService svc;
  void SetUp() override {
    // Set for each test and removed again in TearDown.
    qputenv("LEXORIN_AUTOANSWER", "OK");
    // The servers the program posts to are pointed at the local service.
    root.pointServersAt(svc.baseUrl());
    gsPno = "demo01";
    gsNowNodeKey = "QUIZ_E1Q5";
    // The W keys hold a sentence the toolbar offers. Key reads them back with R.
    SetFileValue(gsRegistrySetFile, "W", "sentence", "She go to school.");
    SetFileValue(gsRegistrySetFile, "W", "errcode", "031001");
  }
  void TearDown() override {
    if (frmFeedbackInstance::IsLoaded()) frmFeedbackInstance::Peek()->Unload();
    DoEvents();
    qunsetenv("LEXORIN_AUTOANSWER");
  }
  QString Key(const char* k) { return SetFileValue(gsRegistrySetFile, "R", k, QString()); }
  // Keeps only the posts to p_feedback.asp from the service log.
  QList<service::Request> Posts() {
    QList<service::Request> out;
    for (const auto& r : svc->log())
      if (r.page == "p_feedback.asp") out << r;
    return out;
  }
};

TEST_F(FeedbackPost, SentWithFieldsInOrderAndBig5) {
  frmFeedback* f = frmFeedback::Open(QString(), QString());  // from registry.set, as the toolbar opens it
  EXPECT_EQ(f->sentence, "She go to school.");
  EXPECT_EQ(f->errcode, "031001");
  // The box shows the placeholder, with its CR LF as LF.
  EXPECT_EQ(f->txtDesc->toPlainText(), QString(feedback::PlaceholderText()).replace("\r\n", "\n"));
  EXPECT_TRUE(f->picEmail->isHidden());
  // Tabbing into the box takes the placeholder away, as a click does.
  QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
  QCoreApplication::sendEvent(f->txtDesc, &in);
  EXPECT_TRUE(f->txtDesc->toPlainText().isEmpty());

  const QString remark = U("主詞是 she，動詞 'go' & 'goes' 都對嗎？\n第二行");
  f->txtDesc->setPlainText(remark);
  // Choosing a reply shows the address box.
  f->optNeedRes_Click(1);
  EXPECT_FALSE(f->picEmail->isHidden());
  // The blanks around the address are trimmed before sending.
  f->txtEmail->setText(" learner@example.com ");
  f->cmdSend->click();
  ASSERT_TRUE(WaitUntil([] { return !frmFeedbackInstance::IsLoaded(); }, 10000));

  const auto posts = Posts();
  ASSERT_EQ(posts.size(), 1);
  QStringList names;
  for (const auto& field : posts[0].fields) names << field.first;
  // The fields travel in this fixed order.
  EXPECT_EQ(names, QStringList({"key", "softcode", "pno", "qcode", "errcode", "sentence", "remarks", "email"}));
  const QString sent = QString(remark).replace("\n", "\r\n");
  EXPECT_EQ(posts[0].value("remarks"), sent);
  // qcode is the part of the node key after QUIZ_.
  EXPECT_EQ(posts[0].value("qcode"), "E1Q5");
  EXPECT_EQ(posts[0].value("email"), "learner@example.com");
  // The Chinese text travels as percent-encoded Big5.
  EXPECT_TRUE(posts[0].rawBody.contains("remarks=" + FormEncode(sent))) << posts[0].rawBody.toStdString();
  EXPECT_TRUE(posts[0].rawBody.contains("%A5D%B5%FC")) << "主詞 in Big5";
  const auto stored = service::FeedbackRemarks(*svc, "demo01");
  ASSERT_EQ(stored.size(), 1);
  EXPECT_EQ(stored[0].remarks, sent);
  EXPECT_EQ(stored[0].sentence, "She go to school.");
  EXPECT_EQ(stored[0].errcode, "031001");
  // Sent: the toolbar no longer offers the sentence.
  EXPECT_EQ(Key("sentence"), "");
  EXPECT_EQ(Key("errcode"), "");
}

TEST_F(FeedbackPost, FailedPostKeepsWindowAndKeys) {
  // An HTTP error and a 200 "ERR_BUSY" refusal are both a remark not sent.
  const struct {
    const char* name;
    service::FaultMode mode;
  } faults[] = {{"error", service::FaultMode::Error}, {"busy", service::FaultMode::Busy}};
  for (const auto& c : faults) {
    SCOPED_TRACE(c.name);
    svc->clearLog();
    const auto before = service::FeedbackRemarks(*svc, "demo01").size();
    svc->setFault("p_feedback.asp", {c.mode, 0});
    frmFeedback* f = frmFeedback::Open("041001", "an apple");
    f->txtDesc->setPlainText("Is this right?");
    f->cmdSend->click();
    // Waits for the one post and for the window to become enabled again.
    ASSERT_TRUE(WaitUntil([&] { return Posts().size() == 1 && f->isEnabled(); }, 10000));
    EXPECT_TRUE(frmFeedbackInstance::IsLoaded());
    EXPECT_EQ(f->txtDesc->toPlainText(), "Is this right?");
    EXPECT_EQ(Key("sentence"), "She go to school.");
    EXPECT_EQ(Key("errcode"), "031001");
    EXPECT_EQ(service::FeedbackRemarks(*svc, "demo01").size(), before);

    // The server back: the same window sends.
    svc->clearFaults();
    f->cmdSend->click();
    ASSERT_TRUE(WaitUntil([] { return !frmFeedbackInstance::IsLoaded(); }, 10000));
    const auto stored = service::FeedbackRemarks(*svc, "demo01");
    ASSERT_EQ(stored.size(), before + 1);
    EXPECT_EQ(stored.last().errcode, "041001");
    EXPECT_EQ(stored.last().sentence, "an apple");
    // No reply was chosen, so no address is stored.
    EXPECT_EQ(stored.last().email, "");
    // Restores the keys that the successful send cleared, for the next case.
    SetFileValue(gsRegistrySetFile, "W", "sentence", "She go to school.");
    SetFileValue(gsRegistrySetFile, "W", "errcode", "031001");
  }
}

TEST_F(FeedbackPost, ChecksStopBeforeSending) {
  frmFeedback* f = frmFeedback::Open("041001", "an apple");
  f->cmdSend->click();  // the untouched placeholder
  PumpFor(300);
  // 101 characters, one over the limit.
  f->txtDesc->setPlainText(QString(101, 'x'));
  f->cmdSend->click();
  PumpFor(300);
  // Neither click posted, and the window and its text stay.
  EXPECT_TRUE(Posts().isEmpty());
  EXPECT_TRUE(frmFeedbackInstance::IsLoaded());
  EXPECT_EQ(f->txtDesc->toPlainText(), QString(101, 'x'));
}

}  // namespace
