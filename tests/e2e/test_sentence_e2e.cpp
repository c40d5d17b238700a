// The road of one sentence in the real Lexorin program: the demo course
// installed, the stand-in service and engine, a script typing into the
// answer box, and the records and uploads it leaves behind.
#include "tests/e2e/program.h"
#include "tests/support/testenv.h"

#include <QRegularExpression>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

class SentenceEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { svc_->setSetting("news", ""); }
  // Runs the program on ENG101 with the script and waits for it to end.
  void Run(const QStringList& script) {
    program_ = std::make_unique<RunningProgram>(
        ProgramOptions{.serverBase = svc_.baseUrl(), .course = "ENG101", .script = script});
    ASSERT_TRUE(program_->waitForExit(120000)) << program_->traceText().toStdString();
    ASSERT_TRUE(program_->trace().contains("script quit")) << program_->traceText().toStdString();
  }
  int Posts(const QString& page) {
    int n = 0;
    for (const auto& r : svc_->log()) n += r.page == page;
    return n;
  }
  QStringList UserRows(const QString& sql) { return testenv::QueryRows(program_->userDb(), sql); }
  QString Visited(const QString& unit) {
    return testenv::QueryRows(program_->courseDb(), "SELECT VISITED FROM unittree WHERE UNITID = ?", {unit}).value(0);
  }

  testenv::LocalService svc_;
  std::unique_ptr<RunningProgram> program_;
};

TEST_F(SentenceEndToEnd, CorrectSentenceIsRecordedAndTheNextExerciseOpens) {
  Run({"wait frmMain node QUIZ_E1Q1", "type I am a student.", "enter", "wait frmMain node QUIZ_E1Q2", "quit"});
  const QStringList trace = program_->trace();
  EXPECT_TRUE(trace.contains("msgbox 1003"));
  // The hint followed the typing, and the local verdict accepted it.
  EXPECT_GE(trace.filter(QRegularExpression("^hint \\d+ [2-9]")).size(), 1) << program_->traceText().toStdString();
  EXPECT_EQ(trace.filter(QRegularExpression("^verdict OK\\|")).size(), 1);
  EXPECT_EQ(UserRows("SELECT qcode, Sentence FROM UserSntn"), QStringList{"E1Q1|I am a student."});
  EXPECT_EQ(Visited("E1Q1"), "3");
  EXPECT_EQ(Posts("p_passWebEngine.asp"), 0);  // the local verdict was enough
  EXPECT_EQ(Posts("p_all_proc_sentence.asp"), 1);
}

TEST_F(SentenceEndToEnd, GrammarErrorShowsTheResultPageAndIsRecordedAndUploaded) {
  Run({"wait frmMain node QUIZ_E1Q1", "type I is a student.", "enter", "wait engine check recorded", "quit"});
  const QString trace = program_->traceText();
  EXPECT_TRUE(trace.contains("frmMain result page")) << trace.toStdString();
  EXPECT_EQ(UserRows("SELECT sentence, errcode FROM errsentence"), QStringList{"I is a student.|031003"});
  EXPECT_EQ(UserRows("SELECT Errcode, times FROM mistakes"), QStringList{"031003|1"});
  EXPECT_EQ(Visited("E1Q1"), "2");
  EXPECT_EQ(Posts("p_passWebEngine.asp"), 1);
  EXPECT_EQ(Posts("p_all_proc_sentence.asp"), 1);
}

// Records made on one computer reach a second one through the server: the
// second finds its progress behind the server's and synchronises on load.
TEST_F(SentenceEndToEnd, RecordsMadeOnOneComputerAppearOnAnother) {
  Run({"wait frmMain node QUIZ_E1Q1", "type I am a student.", "enter", "wait frmMain node QUIZ_E1Q2",
       "type Mr. Wang are our English teacher.", "enter", "wait engine check recorded", "quit"});
  Run({"wait sync applied", "wait frmMain tree filled", "quit"});
  EXPECT_EQ(UserRows("SELECT qcode, Sentence FROM UserSntn"), QStringList{"E1Q1|I am a student."});
  EXPECT_EQ(UserRows("SELECT sentence, errcode FROM errsentence"),
            QStringList{"Mr. Wang are our English teacher.|031003"});
  EXPECT_EQ(Visited("E1Q1"), "3");
  EXPECT_EQ(Visited("E1Q2"), "2");
}

// The main server locates the engine on a name of its own once the browser
// runs with the names it resolves. An engine under the configured server's
// domain shows its result page in the lesson pane; the browser never looks
// up one under no configured domain, and the pane says it is unreachable.
TEST_F(SentenceEndToEnd, LocatedEngineShowsItsResultPageOnlyUnderTheServersDomain) {
  const QString port = QString::number(QUrl(svc_.baseUrl()).port());
  const QString engine = "http://engine.lexorin-e2e.localhost:" + port + "/";
  struct Case {
    const char* name;
    QString server;  // the configured main server
    bool shown;
  };
  const Case cases[] = {
      {"beside the configured server", "http://www.lexorin-e2e.localhost:" + port + "/", true},
      {"under no configured domain", svc_.baseUrl(), false},
  };
  for (const Case& c : cases) {
    svc_->setSetting("webengine.url", engine);
    svc_->clearLog();
    RunningProgram program(ProgramOptions{
        .serverBase = c.server,
        .course = "ENG101",
        .script = {"wait frmMain node QUIZ_E1Q1", "type I is a student.", "enter", "wait engine check recorded"}});
    ASSERT_TRUE(program.waitFor("script done")) << c.name << program.traceText().toStdString();
    auto shown = [&] {
      for (const auto& r : svc_->log())
        if (r.page == "p_engine_result.asp") return true;
      return false;
    };
    auto unreachable = [&] { return program.traceText().contains("page unreachable " + engine); };
    ASSERT_TRUE(program.waitUntil([&] { return shown() || unreachable(); })) << c.name << program.traceText().toStdString();
    EXPECT_EQ(shown(), c.shown) << c.name;
    EXPECT_EQ(unreachable(), !c.shown) << c.name << program.traceText().toStdString();
    EXPECT_TRUE(program.traceText().contains("frmMain result page " + engine + "p_engine_result.asp")) << c.name;
  }
  svc_->setSetting("webengine.url", "");
}

TEST_F(SentenceEndToEnd, LocalCheckFailureShowsItsMessageAndRecordsNothing) {
  Run({"wait frmMain node QUIZ_E1Q1", "type i am a student.", "enter", "wait msgbox err_000003", "quit"});
  EXPECT_TRUE(UserRows("SELECT * FROM UserSntn").isEmpty());
  EXPECT_TRUE(UserRows("SELECT * FROM errsentence").isEmpty());
  EXPECT_EQ(Visited("E1Q1"), "1");
  EXPECT_EQ(Posts("p_passWebEngine.asp"), 0);
  EXPECT_EQ(Posts("p_all_proc_sentence.asp"), 0);
}

}  // namespace
