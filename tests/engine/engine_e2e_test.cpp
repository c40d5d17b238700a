// The road of one sentence in the real main window: the demo course, the
// stand-in service and engine, the user database and the upload.
#include "foundation/catalogue.h"
#include "foundation/dbconn.h"
#include "foundation/frmMessage.h"
#include "foundation/globals.h"
#include "foundation/settings.h"
#include "foundation/uploadqueue.h"
#include "mainwindow/frmMain.h"
#include "platform/db.h"
#include "platform/files.h"
#include "platform/pump.h"
#include "service/records.h"
#include "tests/support/demowindow.h"
#include "tests/support/paneclick.h"
#include "tests/support/testenv.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

class EngineEndToEnd : public DemoWindowTest {
 protected:
  void SetUp() override {
    DemoWindowTest::SetUp();
    if (HasFatalFailure()) return;
    work_ = root_.work();
    ASSERT_EQ(gsNowNodeKey, "QUIZ_E1Q1");
  }
  // Types the answer and presses Enter in the answer box.
  void Answer(const QString& sentence) {
    f_->txtInput->setText(sentence);
    f_->txtInput->setFocus();
    QTest::keyClick(f_->txtInput, Qt::Key_Return);
    DoEvents();
  }
  QStringList Rows(const QString& sql, const QString& conn) { return testenv::QueryRows(conn, sql); }
  QString Visited(const QString& unit) {
    return testenv::QueryRows(gsConnCourse, "select VISITED from unittree where UNITID = ?", {unit}).value(0);
  }
  QString Trace() const { return Traced(); }
  QList<service::Request> Posts(const QString& page) {
    // Uploads go out in the background after the check.
    EXPECT_TRUE(WaitUntil([] { return !uploadqueue::Sending(); }, 20000));
    QList<service::Request> out;
    for (const auto& r : svc_->log())
      if (r.page == page) out << r;
    return out;
  }

  QString work_;
};

TEST_F(EngineEndToEnd, CorrectSentenceIsRecordedAndTheNextExerciseOpens) {
  Answer("I am a student.");
  EXPECT_TRUE(Posts("p_passWebEngine.asp").isEmpty());
  EXPECT_EQ(Rows("select qcode, Sentence from UserSntn", gsConnUser), QStringList{"E1Q1|I am a student."});
  EXPECT_EQ(Visited("E1Q1"), "3");
  EXPECT_TRUE(Trace().contains("msgbox 1003"));
  EXPECT_EQ(gsNowNodeKey, "QUIZ_E1Q2");
  EXPECT_TRUE(f_->isEnabled());
  EXPECT_TRUE(f_->txtInput->isEnabled());
  const auto up = Posts("p_all_proc_sentence.asp");
  ASSERT_EQ(up.size(), 1);
  EXPECT_EQ(up[0].value("qcode"), "E1Q1");
  EXPECT_EQ(up[0].value("flag"), "3");
  EXPECT_EQ(service::SentenceRecordCount(*svc_, "demo01", "ENG101"), 1);
}

TEST_F(EngineEndToEnd, GrammarErrorShowsTheResultPageAndIsRecorded) {
  Answer("I is a student.");
  ASSERT_EQ(Posts("p_passWebEngine.asp").size(), 1);
  EXPECT_EQ(Rows("select sentence, errcode, fromserver from errsentence", gsConnUser),
            QStringList{"I is a student.|031003|N"});
  EXPECT_EQ(Rows("select Errcode, times from mistakes", gsConnUser), QStringList{"031003|1"});
  EXPECT_EQ(Visited("E1Q1"), "2");
  EXPECT_EQ(gsNowNodeKey, "QUIZ_E1Q1");  // the learner stays on the exercise
  EXPECT_TRUE(f_->isEnabled());
  EXPECT_TRUE(f_->txtInput->isEnabled());
  const auto up = Posts("p_all_proc_sentence.asp");
  ASSERT_EQ(up.size(), 1);
  EXPECT_EQ(up[0].value("flag"), "2");
  EXPECT_EQ(up[0].value("errcode"), "031003");
  EXPECT_EQ(up[0].value("s"), "I is a student.");
  EXPECT_EQ(service::ErrorRecordCount(*svc_, "demo01", "ENG101"), 1);

  // The result page is in webMain and its error link stays in the program.
  ASSERT_TRUE(f_->lastResultPage.startsWith(svc_.baseUrl() + "p_engine_result.asp?id="));
  ASSERT_TRUE(f_->webMain->WaitLoaded(20000));
  ASSERT_TRUE(WaitUntil([&] { return f_->webMain->LocationURL() == f_->lastResultPage; }, 20000));
  const QString html = f_->webMain->RunScript("document.body.innerHTML").toString();
  EXPECT_TRUE(html.contains(QStringLiteral("be 動詞與主詞不一致"))) << html.toStdString();
  ASSERT_TRUE(testenv::ClickLikeALearner(f_->webMain, "a[href^='cmd:']"));
  EXPECT_TRUE(WaitUntil([&] { return Trace().contains("frmMain errcode link 031003"); }, 10000));
  DoEvents();
  EXPECT_EQ(f_->webMain->LocationURL(), f_->lastResultPage);  // the page stays
  // "rem:" and schemes the program does not know go nowhere.
  for (const char* url : {"rem:errcode:031003", "rem:clear", "mailto:someone@example.test"}) {
    f_->webMain->RunScript(QStringLiteral("location.href = '%1'; true").arg(url));
    PumpFor(300);
    EXPECT_EQ(f_->webMain->LocationURL(), f_->lastResultPage) << url;
  }
}

// Whatever ends the next check (a correct answer, an engine that cannot be
// reached, one that stays silent), the earlier sentence's errors are gone
// from the page pane before its message shows, and the message stands
// centred as every message does, not where the wait notice stood.
TEST_F(EngineEndToEnd, NoEarlierErrorsStandBehindTheMessageThatEndsTheNextCheck) {
  const QString closed = QStringLiteral("http://127.0.0.1:9/");
  struct Case {
    const char* name;
    std::function<void()> setUp;
    const char* answer;
    const char* told;
  };
  const Case cases[] = {
      {"engine stopped", [&] { gsWebEngineServer = gsWebEngineURL = closed; }, "I is a teacher.", "1"},
      {"engine silent", [&] { svc_->setFault("p_passWebEngine.asp", {service::FaultMode::NoAnswer, 5000}); },
       "I is a teacher.", "39"},
      {"correct answer", [] {}, "I am a student.", "1003"},
  };
  const QString server = gsWebEngineServer, engine = gsWebEngineURL;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qputenv("LEXORIN_AUTOANSWER", "OK");
    f_->SetTreeNowSelect(f_->NodeIndex(f_->NodeByKey("QUIZ_E1Q1")), true);
    DoEvents();
    Answer("I is a student.");
    const QString earlier = f_->lastResultPage;
    ASSERT_FALSE(earlier.isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return f_->webMain->LocationURL() == earlier; }, 20000));
    c.setUp();
    // What the page pane shows under the message, its tab, and where the
    // message stands.
    qunsetenv("LEXORIN_AUTOANSWER");
    QString underMessage, tab;
    QPoint offCentre(1000, 1000);
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      frmMessage* m = DefaultInstance<frmMessage>::Peek();
      if (!m || !m->isOpenQuestion() || !m->messageText().contains(MessageText(c.told))) return;
      poll.stop();
      offCentre = m->frameGeometry().center() - m->screen()->geometry().center();
      WaitUntil([&] { return f_->webMain->LocationURL() != earlier; }, 3000);
      underMessage = f_->webMain->LocationURL();
      tab = f_->infoMenuTag(1);
      m->cmdOK_Click();
    });
    poll.start();
    Answer(c.answer);
    svc_->clearFaults();
    gsWebEngineServer = server;
    gsWebEngineURL = engine;
    EXPECT_FALSE(underMessage.isEmpty());
    EXPECT_NE(underMessage, earlier) << "the earlier sentence's errors under the message";
    EXPECT_LE(offCentre.manhattanLength(), 4) << offCentre.x() << "," << offCentre.y();
    if (QLatin1String(c.told) == QLatin1String("1003")) {
      EXPECT_EQ(tab, "CLICK");
      EXPECT_EQ(gsNowNodeKey, "QUIZ_E1Q2");
    }
  }
}

TEST_F(EngineEndToEnd, SilentEngineTimesOutWithNothingRecorded) {
  svc_->setFault("p_passWebEngine.asp", {service::FaultMode::NoAnswer, 5000});
  Answer("I is a student.");
  EXPECT_TRUE(Trace().contains("msgbox 39"));
  EXPECT_TRUE(Rows("select * from errsentence", gsConnUser).isEmpty());
  EXPECT_EQ(Visited("E1Q1"), "1");
  EXPECT_TRUE(Posts("p_all_proc_sentence.asp").isEmpty());
  EXPECT_TRUE(f_->isEnabled());
  EXPECT_TRUE(f_->txtInput->isEnabled());
}

TEST_F(EngineEndToEnd, SentenceFailingALocalCheckIsNotRecorded) {
  Answer("i am a student.");
  EXPECT_TRUE(Trace().contains("msgbox err_000003")) << Trace().toStdString();
  EXPECT_TRUE(Posts("p_passWebEngine.asp").isEmpty());
  EXPECT_TRUE(Posts("p_all_proc_sentence.asp").isEmpty());
  EXPECT_TRUE(Rows("select * from UserSntn", gsConnUser).isEmpty());
  EXPECT_TRUE(Rows("select * from errsentence", gsConnUser).isEmpty());
  EXPECT_EQ(Visited("E1Q1"), "1");
  EXPECT_EQ(gsNowNodeKey, "QUIZ_E1Q1");
}

// Enter and the check button while the engine is still thinking start no
// second check.
TEST_F(EngineEndToEnd, NoSecondCheckWhileOneRuns) {
  svc_->setFault("p_passWebEngine.asp", {service::FaultMode::Slow, 700});
  bool pressed = false;
  QTimer::singleShot(300, [&] {
    pressed = true;
    QTest::keyClick(f_->txtInput, Qt::Key_Return);
    f_->picMenus_Click(8);  // the check button
  });
  Answer("I is a student.");
  EXPECT_TRUE(pressed);
  EXPECT_EQ(Posts("p_passWebEngine.asp").size(), 1);
  EXPECT_EQ(Rows("select errcode from errsentence", gsConnUser), QStringList{"031003"});
  EXPECT_EQ(Posts("p_all_proc_sentence.asp").size(), 1);
  EXPECT_TRUE(f_->isEnabled());
}

// After the last node of the tree the first one opens.
TEST_F(EngineEndToEnd, AfterTheLastExerciseTheFirstNodeOpens) {
  f_->SetTreeNowSelect(f_->NodeCount(), true);
  DoEvents();
  ASSERT_EQ(gsNowNodeKey, "QUIZ_E1Q13");
  Answer("My little sister and I often take a walk in the beautiful park near our school after dinner on Sunday "
         "evening.");
  EXPECT_EQ(Visited("E1Q13"), "3");
  EXPECT_EQ(f_->NodeIndex(f_->SelectedNode()), 1);
}

}  // namespace
