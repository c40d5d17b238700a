// The answer viewer and the player on the demo course, in process.
#include "dialogs/frmAnswer.h"
#include "dialogs/frmMediaPlayer.h"
#include "exercise/answerview.h"
#include "exercise/mediaencrypt.h"
#include "foundation/dbconn.h"
#include "foundation/globals.h"
#include "platform/files.h"
#include "tests/support/demowindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Browser helper processes started by this program (its zygotes and
// their renderers).
int BrowserHelpers() {
  int n = 0;
  const QString self = QString::number(QCoreApplication::applicationPid());
  const auto parentOf = [](const QString& pid) {
    QFile st("/proc/" + pid + "/stat");
    if (!st.open(QIODevice::ReadOnly)) return QString();
    return QString::fromLatin1(st.readAll().split(')').value(1).trimmed().split(' ').value(1));
  };
  for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
    QFile cmd("/proc/" + pid + "/cmdline");
    if (!cmd.open(QIODevice::ReadOnly) || !cmd.readAll().contains("QtWebEngineProcess")) continue;
    QString p = pid;
    for (int depth = 0; depth < 3 && !p.isEmpty() && p != self; ++depth) p = parentOf(p);
    if (p == self) ++n;
  }
  return n;
}

class AnswerViewer : public DemoWindowTest {
 protected:
  void SetUp() override {
    DemoWindowTest::SetUp();
    if (HasFatalFailure()) return;
    RegisterAnswerForms();
  }
  void TearDown() override {
    if (frmAnswerInstance::IsLoaded()) frmAnswerInstance::Unload();
    if (frmMediaPlayerInstance::IsLoaded()) frmMediaPlayerInstance::Unload();
    DoEvents();
    DemoWindowTest::TearDown();
  }
  void Open(const QString& key) {
    DemoWindowTest::Open(key);
    ASSERT_EQ(gsNowNodeKey, key);
  }
  QStringList SoundTemps() const {
    return QDir(gsTmpPath).entryList({gsSoftCode + "_sound*.mp3"}, QDir::Files);
  }
};

TEST_F(AnswerViewer, ButtonOpensTheTabsAndClosingGivesTheWindowBackWithTheTextKept) {
  Open("QUIZ_E1Q11");
  QTest::keyClicks(f_->txtInput, "There are");
  DoEvents();
  f_->picMenus_Click(6);
  ASSERT_TRUE(frmAnswerInstance::IsLoaded());
  frmAnswer* a = frmAnswerInstance::Get();
  EXPECT_FALSE(f_->isEnabled());
  EXPECT_FALSE(f_->menuButtonEnabled(8));
  EXPECT_EQ(a->qcode, "E1Q11");
  EXPECT_EQ(gsReciteName, "e1q11");
  EXPECT_EQ(a->counts.a, 1);
  EXPECT_EQ(a->counts.b, 3);
  EXPECT_GT(a->counts.c, 1);
  EXPECT_TRUE(a->lastPage().contains("There are many books in my schoolbag."));
  EXPECT_TRUE(a->lastPage().contains("href='cmd:snd:e1q11'"));
  EXPECT_TRUE(a->lastPage().contains("其他解答(" + QString::number(a->counts.c) + ")"));

  // A tab link recounts and shows that tab; an unknown letter changes nothing.
  EXPECT_TRUE(a->webMain_BeforeNavigate2("cmd:tab:B"));
  EXPECT_TRUE(a->lastPage().contains("many = a lot of"));
  EXPECT_TRUE(a->webMain_BeforeNavigate2("cmd:tab:C"));
  EXPECT_TRUE(a->lastPage().contains("There are lots of books in my school bag."));
  const QString shownC = a->lastPage();
  EXPECT_TRUE(a->webMain_BeforeNavigate2("cmd:tab:Z"));
  EXPECT_EQ(a->lastPage(), shownC);

  const int helpers = BrowserHelpers();
  a->closeForm();
  ASSERT_TRUE(WaitUntil([] { return !frmAnswerInstance::IsLoaded(); }, 5000));
  // The page's renderer process ends with the window.
  EXPECT_TRUE(WaitUntil([&] { return BrowserHelpers() < helpers; }, 10000)) << helpers;
  EXPECT_TRUE(f_->isEnabled());
  EXPECT_TRUE(f_->treMain->isEnabled());
  EXPECT_EQ(gsNowNodeKey, "QUIZ_E1Q11");
  EXPECT_EQ(f_->txtInput->text(), "There are");
  EXPECT_TRUE(f_->menuButtonEnabled(8));
}

TEST_F(AnswerViewer, AnExerciseWithoutARecordingShowsTheSoundEntryGrey) {
  Open("QUIZ_E1Q12");
  f_->picMenus_Click(6);
  ASSERT_TRUE(frmAnswerInstance::IsLoaded());
  const QString page = frmAnswerInstance::Get()->lastPage();
  EXPECT_FALSE(page.contains("cmd:snd:"));
  EXPECT_TRUE(page.contains("播放語音"));
}

// 其他解答 lists the sentences that interchangeable words make of the
// model answers. E1Q1 and E1Q3 have no such words, so the tab is grey
// there, in the running program as in the screenshot tool (both build the
// bar from the same counts); E1Q11 has them.
TEST_F(AnswerViewer, OtherAnswersAreTheVariantsOfInterchangeableWords) {
  const struct {
    const char* key;
    bool variants;
  } cases[] = {{"QUIZ_E1Q1", false}, {"QUIZ_E1Q3", false}, {"QUIZ_E1Q11", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    Open(c.key);
    f_->picMenus_Click(6);
    ASSERT_TRUE(frmAnswerInstance::IsLoaded());
    frmAnswer* a = frmAnswerInstance::Get();
    const QString page = a->lastPage();
    EXPECT_EQ(page.contains("href='cmd:tab:C'"), c.variants);
    EXPECT_EQ(a->counts.c > 0, c.variants);
    if (c.variants)
      EXPECT_TRUE(page.contains("其他解答(" + QString::number(a->counts.c) + ")"));
    else
      EXPECT_TRUE(page.contains("其他解答</font>"));
    a->closeForm();
    ASSERT_TRUE(WaitUntil([] { return !frmAnswerInstance::IsLoaded(); }, 5000));
  }
}

// A course folder on disk in another case ("eng101/") still has its
// recitations.
TEST_F(AnswerViewer, RecitationsFollowTheCourseFolderWhateverItsCase) {
  const QString work = gsTmpPath + "/" + gsAppFolder;
  ASSERT_TRUE(QDir(work).rename("ENG101", "eng101"));
  SetConnStrings();
  EXPECT_EQ(answerview::RecitationFile("ENG101", "e1q1"), work + "/eng101/xp3/e1q1.xp3");
  EXPECT_EQ(answerview::PlainSoundFile("ENG101", "e1q1"), work + "/eng101/mp3/e1q1.mp3");
  Open("QUIZ_E1Q1");
  f_->picMenus_Click(6);
  ASSERT_TRUE(frmAnswerInstance::IsLoaded());
  EXPECT_TRUE(frmAnswerInstance::Get()->lastPage().contains("href='cmd:snd:e1q1'"));
}

// CI has no sound card: the wait must still end, by the stream's end, an
// error or the length bound, and the temporary copy must be gone.
TEST_F(AnswerViewer, PlaybackEndsWithinItsBoundAndLeavesNoTemporaryFile) {
  gsCourseId = "ENG101";
  ASSERT_TRUE(FileExists(answerview::RecitationFile("ENG101", "e1q1")));
  frmMediaPlayer* p = frmMediaPlayerInstance::Get();
  QElapsedTimer clock;
  clock.start();
  p->PlaySoundDecode("ENG101", "e1q1");
  EXPECT_LT(clock.elapsed(), 15000);
  EXPECT_FALSE(p->playing());
  EXPECT_TRUE(SoundTemps().isEmpty());

  // A file that is no sound ends the wait well before the length bound.
  ASSERT_TRUE(WriteAllBytesAtomic(answerview::RecitationFile("ENG101", "junk"), QByteArray(3000, 'x')));
  clock.restart();
  p->PlaySoundDecode("ENG101", "junk");
  EXPECT_LT(clock.elapsed(), frmMediaPlayer::kMarginMs);
  EXPECT_TRUE(SoundTemps().isEmpty());

  // Missing files and names with folder parts play nothing.
  for (const QString& key : {QString("missing"), QString("../ENG101/xp3/e1q1"), QString()}) {
    clock.restart();
    p->PlaySoundDecode("ENG101", key);
    EXPECT_LT(clock.elapsed(), 1000) << key.toStdString();
  }
  EXPECT_TRUE(SoundTemps().isEmpty());
}

}  // namespace
