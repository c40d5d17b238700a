#include "foundation/accountrefusal.h"
#include "foundation/appforms.h"
#include "foundation/catalogue.h"
#include "foundation/frmMessage.h"
#include "foundation/globals.h"
#include "foundation/messagefit.h"
#include "foundation/msgbox.h"
#include "foundation/uploadqueue.h"
#include "foundation/updatejournal.h"
#include "foundation/workfolders.h"
#include "platform/pump.h"
#include "platform/twips.h"
#include "tests/support/testenv.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {
using Box = DefaultInstance<frmMessage>;

// A stand-in main window registered the way the main window layer does.
class MessageBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qunsetenv("LEXORIN_AUTOANSWER");
    main_ = std::make_unique<QWidget>();
    QWidget* m = main_.get();
    RegisteredForms().mainWidget = [m] { return m; };
    gbMainLoaded = true;
  }
  void TearDown() override {
    UnloadMessageBox();
    UnloadMessageBox();
    Box::Unload();
    DoEvents();
    RegisteredForms().mainWidget = nullptr;
  }
  QWidget* main() { return main_.get(); }
  testenv::WorkRoot root_;
  std::unique_ptr<QWidget> main_;
};

QList<QPushButton*> Shown(frmMessage* f) {
  QList<QPushButton*> out;
  for (QPushButton* b : {f->cmdOK, f->cmdCancel, f->cmdYes, f->cmdNo})
    if (!b->isHidden()) out.append(b);
  std::sort(out.begin(), out.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
  return out;
}

TEST_F(MessageBoxTest, ButtonLayoutAndFocusPerFormType) {
  struct Case {
    const char* formType;
    QStringList leftToRight;  // button captions in screen order
    QString focused;
    QString closeAnswer;
  };
  const Case cases[] = {
      {"OK", {"確定"}, "確定", "OK"},
      {"OK_CANCEL", {"確定", "取消"}, "取消", "CANCEL"},
      {"YES_NO", {"是", "否"}, "是", "NO"},
      {"OK_CANCEL_NO", {"確定", "取消", "否"}, "取消", "CANCEL"},
      {"MAYBE", {}, "", "CANCEL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formType);
    MessageBox("40", 2, QString::fromLatin1(c.formType), "2");
    frmMessage* f = Box::Peek();
    ASSERT_NE(f, nullptr);
    const QList<QPushButton*> shown = Shown(f);
    QStringList captions;
    for (QPushButton* b : shown) captions << b->text();
    EXPECT_EQ(captions, c.leftToRight);
    EXPECT_TRUE(f->picProgress->isHidden());
    auto* focus = qobject_cast<QPushButton*>(f->focusWidget());
    EXPECT_EQ(focus ? focus->text() : QString(), c.focused);
    EXPECT_EQ(f->closeAnswer(), c.closeAnswer);

    // Placement round the centre: a single or middle button centred, a
    // pair split by the centre with 100 twips on either side of it, and
    // neighbours 100 twips apart.
    const int W = f->Width();
    auto left = [](QPushButton* b) { return PxToTwips(b->x()); };
    auto width = [](QPushButton* b) { return PxToTwips(b->width()); };
    const int slack = kTwipsPerPixel;  // twips land on whole pixels
    if (shown.size() == 1 || shown.size() == 3) {
      QPushButton* mid = shown.at(shown.size() / 2);
      EXPECT_NEAR(left(mid), (W - width(mid)) / 2, slack);
    }
    if (shown.size() == 2) {
      EXPECT_NEAR(left(shown[0]) + width(shown[0]), W / 2 - 100, slack);
      EXPECT_NEAR(left(shown[1]), W / 2 + 100, slack);
    }
    if (shown.size() == 3) {
      EXPECT_NEAR(left(shown[1]) - (left(shown[0]) + width(shown[0])), 100, slack);
      // The third button stands one button width plus 100 twips to the
      // right of the middle one's left edge.
      EXPECT_NEAR(left(shown[2]), left(shown[1]) + width(shown[2]) + 100, slack);
    }
    if (QPushButton* close = f->closeButton()) close->click();
    else f->close();
    EXPECT_EQ(gsMsgBoxReturn, c.closeAnswer);
    DoEvents();
  }
}

TEST_F(MessageBoxTest, QuestionWithShortTextAndCancelAnswer) {
  MessageBox("40", 2, "OK_CANCEL", "2");
  frmMessage* f = Box::Peek();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(gsMsgBoxReturn, QString());
  EXPECT_EQ(f->lblCaption->text(), QStringLiteral("請選擇"));
  EXPECT_EQ(f->messageText(), QStringLiteral("\r\n您確定要離開本程式嗎?"));
  EXPECT_FALSE(main()->isEnabled());
  EXPECT_FALSE(f->imgIcon->pixmap().isNull());
  f->cmdCancel->click();
  EXPECT_EQ(gsMsgBoxReturn, QStringLiteral("CANCEL"));
  EXPECT_TRUE(main()->isEnabled());
  EXPECT_FALSE(Box::IsLoaded());
}

TEST_F(MessageBoxTest, ButtonsStoreTheirAnswers) {
  const std::pair<const char*, const char*> cases[] = {
      {"OK", "OK"}, {"OK_CANCEL", "CANCEL"}, {"YES_NO", "YES"}, {"YES_NO", "NO"}, {"OK_CANCEL_NO", "NO"}};
  for (const auto& [formType, answer] : cases) {
    MessageBox("2801", 2, formType, "1");
    frmMessage* f = Box::Peek();
    QPushButton* b = QString(answer) == "OK" ? f->cmdOK : QString(answer) == "CANCEL" ? f->cmdCancel
                     : QString(answer) == "YES"                                        ? f->cmdYes
                                                                                        : f->cmdNo;
    b->click();
    EXPECT_EQ(gsMsgBoxReturn, QString::fromLatin1(answer)) << formType;
    EXPECT_TRUE(main()->isEnabled());
    DoEvents();
  }
}

TEST_F(MessageBoxTest, BeforeTheMainWindowLoadedItStaysEnabled) {
  gbMainLoaded = false;
  MessageBox("1", 1, "OK", "1");
  EXPECT_TRUE(main()->isEnabled());
  Box::Peek()->cmdOK->click();
  EXPECT_EQ(gsMsgBoxReturn, QStringLiteral("OK"));
}

TEST_F(MessageBoxTest, UnknownIdGivesAnEmptyBoxWithTheButtons) {
  MessageBox("16001", 0, "YES_NO", "9");
  frmMessage* f = Box::Peek();
  EXPECT_EQ(f->messageText(), QStringLiteral("\r\n"));
  EXPECT_EQ(f->lblCaption->text(), QString());
  EXPECT_EQ(Shown(f).size(), 2);
}

TEST_F(MessageBoxTest, WindowManagerCloseAnswersAndReenablesMain) {
  const std::pair<const char*, const char*> cases[] = {
      {"OK", "OK"}, {"OK_CANCEL", "CANCEL"}, {"YES_NO", "NO"}, {"OK_CANCEL_NO", "CANCEL"}, {"", "CANCEL"}};
  for (const auto& [formType, answer] : cases) {
    MessageBox("40", 2, formType, "2");
    ASSERT_FALSE(main()->isEnabled());
    Box::Peek()->close();
    EXPECT_EQ(gsMsgBoxReturn, QString::fromLatin1(answer)) << formType;
    EXPECT_TRUE(main()->isEnabled()) << formType;
    EXPECT_FALSE(Box::IsLoaded()) << formType;
    DoEvents();
  }
  // Escape does the same.
  MessageBox("40", 2, "YES_NO", "2");
  ASSERT_TRUE(QTest::qWaitForWindowActive(Box::Peek()));
  QTest::keyClick(Box::Peek()->windowHandle(), Qt::Key_Escape);
  EXPECT_EQ(gsMsgBoxReturn, QStringLiteral("NO"));
}

// Keys typed into the box window the way the window system delivers them:
// to the focused button first, then to the window.
TEST_F(MessageBoxTest, KeysAnswerThroughTheActiveWindow) {
  struct Case {
    const char* formType;
    QList<Qt::Key> keys;
    const char* answer;
  };
  const Case cases[] = {
      {"OK_CANCEL", {Qt::Key_Return}, "CANCEL"},  // Cancel has the focus
      {"OK_CANCEL", {Qt::Key_Escape}, "CANCEL"},
      {"OK_CANCEL", {Qt::Key_Tab, Qt::Key_Return}, "OK"},
      {"OK_CANCEL", {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Enter}, "CANCEL"},
      {"YES_NO", {Qt::Key_Tab, Qt::Key_Return}, "NO"},
      {"YES_NO", {Qt::Key_Escape}, "NO"},
      {"OK", {Qt::Key_Return}, "OK"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((QString::fromLatin1(c.formType) + " " + QString::number(c.keys.size()) + " keys, ending " +
                  QKeySequence(c.keys.last()).toString())
                     .toStdString());
    MessageBox("40", 2, QString::fromLatin1(c.formType), "2");
    frmMessage* f = Box::Peek();
    ASSERT_NE(f, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    for (Qt::Key k : c.keys) QTest::keyClick(f->windowHandle(), k);
    EXPECT_EQ(gsMsgBoxReturn, QString::fromLatin1(c.answer));
    EXPECT_FALSE(MessageBoxOpen());
    DoEvents();
  }
}

TEST_F(MessageBoxTest, ProgramExitUnloadingAnOpenQuestionEndsItsWait) {
  QTimer::singleShot(30, [] {
    ProgressMsgBox("3000", 0, "", "0");  // a notice beside the question
    Form::UnloadAll();
  });
  EXPECT_EQ(MessageBoxWait("4", 2, "YES_NO", "3"), QStringLiteral("NO"));
  EXPECT_EQ(gsMsgBoxReturn, QStringLiteral("NO"));
  EXPECT_TRUE(main()->isEnabled());
  EXPECT_FALSE(ProgressBoxOpen());
  // The next notice gets a live window, not the unloaded one.
  ProgressMsgBox("3001", 0, "", "0");
  ASSERT_NE(Box::Peek(), nullptr);
  EXPECT_TRUE(Box::Peek()->isVisible());
  EXPECT_EQ(gsMsgBoxReturn, QStringLiteral("OK"));
}

TEST_F(MessageBoxTest, MessageBoxWaitReturnsTheButtonsAnswer) {
  QTimer::singleShot(30, [] { Box::Peek()->cmdYes->click(); });
  EXPECT_EQ(MessageBoxWait("4", 2, "YES_NO", "3"), QStringLiteral("YES"));
  qputenv("LEXORIN_AUTOANSWER", "no");
  EXPECT_EQ(MessageBoxWait("4", 2, "YES_NO", "3"), QStringLiteral("NO"));
  qunsetenv("LEXORIN_AUTOANSWER");
}

TEST_F(MessageBoxTest, ProgressNoticeNeverAnswersAnOpenQuestion) {
  QString answer;
  bool asked = false;
  QTimer::singleShot(20, [&] {
    // Work elsewhere shows and ends a notice while the question waits.
    ProgressMsgBox("3004", 0, "", "0");
    EXPECT_EQ(gsMsgBoxReturn, QString());
    EXPECT_TRUE(ProgressBoxOpen());
    frmMessage* q = Box::Peek();
    ASSERT_NE(q, nullptr);
    EXPECT_TRUE(q->isOpenQuestion());
    EXPECT_FALSE(q->cmdOK->isHidden());
    EXPECT_FALSE(q->cmdCancel->isHidden());
    EXPECT_EQ(q->messageText(), QStringLiteral("\r\n您確定要離開本程式嗎?"));
    PumpFor(50);
    UnloadMessageBox();
    EXPECT_FALSE(ProgressBoxOpen());
    EXPECT_TRUE(MessageBoxOpen());
    EXPECT_EQ(gsMsgBoxReturn, QString());
    asked = true;
    QTimer::singleShot(20, [] { Box::Peek()->cmdOK->click(); });
  });
  answer = MessageBoxWait("40", 2, "OK_CANCEL", "2");
  EXPECT_TRUE(asked);
  EXPECT_EQ(answer, QStringLiteral("OK"));
  EXPECT_EQ(gsMsgBoxReturn, QStringLiteral("OK"));
}

TEST_F(MessageBoxTest, ProgressBoxAnswersOkAtOnceAndIsReplacedByAQuestion) {
  ProgressMsgBox("4001", 0, "ignored", "0");
  frmMessage* f = Box::Peek();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(gsMsgBoxReturn, QStringLiteral("OK"));
  EXPECT_TRUE(main()->isEnabled());
  EXPECT_EQ(f->lblCaption->text(), QStringLiteral("處理中"));
  EXPECT_EQ(f->messageText(), QStringLiteral("\r\n正在載入課程並取得設定資料中，請稍候...."));
  EXPECT_TRUE(Shown(f).isEmpty());
  EXPECT_FALSE(f->picProgress->isHidden());
  EXPECT_TRUE(f->lblMessage->alignment() & Qt::AlignHCenter);

  // The same window turns into the question.
  MessageBox("2801", 2, "YES_NO", "1");
  EXPECT_EQ(Box::Peek(), f);
  EXPECT_EQ(gsMsgBoxReturn, QString());
  EXPECT_TRUE(f->picProgress->isHidden());
  EXPECT_FALSE(f->tmrProgressFlash->isActive());
  // The notice's own ending leaves the question standing.
  UnloadMessageBox();
  EXPECT_TRUE(MessageBoxOpen());
  f->cmdYes->click();
  EXPECT_EQ(gsMsgBoxReturn, QStringLiteral("YES"));
}

TEST_F(MessageBoxTest, WindowTitleFollowsTheCaption) {
  // The same window shows a notice, then questions with other captions;
  // an empty caption leaves the program's name as the title.
  struct Step {
    bool progress;
    const char* captionId;
    QString title;
  } steps[] = {{true, "0", QStringLiteral("處理中")},
               {false, "3", QStringLiteral("軟體更新")},
               {false, "9", QCoreApplication::applicationName()},
               {false, "1", QStringLiteral("訊息")}};
  for (const Step& s : steps) {
    if (s.progress) ProgressMsgBox("4001", 0, "", s.captionId);
    else MessageBox("2801", 1, "OK", s.captionId);
    frmMessage* f = Box::Peek();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(f->windowTitle(), s.title) << s.captionId;
    EXPECT_FALSE(f->windowTitle().isEmpty());
  }
}

TEST_F(MessageBoxTest, ReplacedQuestionEndsItsOwnWait) {
  QString inner;
  QTimer::singleShot(20, [&] {
    QTimer::singleShot(20, [] { Box::Peek()->cmdOK->click(); });
    inner = MessageBoxWait("1", 1, "OK", "1");
  });
  EXPECT_EQ(MessageBoxWait("4", 2, "YES_NO", "3"), QStringLiteral("NO"));
  EXPECT_EQ(inner, QStringLiteral("OK"));
}

TEST_F(MessageBoxTest, ShineTravelsAndReentersFromTheLeft) {
  ProgressMsgBox("3000", 0, "", "0");
  frmMessage* f = Box::Peek();
  EXPECT_TRUE(f->tmrProgressFlash->isActive());
  EXPECT_EQ(f->tmrProgressFlash->interval(), 30);
  f->imgProgressFlash->move(0, 0);
  f->tmrProgressFlash_Timer();
  EXPECT_EQ(f->imgProgressFlash->x(), TwipsToPx(200));
  f->imgProgressFlash->move(f->picProgress->width() - 1, 0);
  f->tmrProgressFlash_Timer();
  EXPECT_EQ(f->imgProgressFlash->x(), -f->imgProgressFlash->width());
}

TEST_F(MessageBoxTest, WaitForTheEngineSitsLowAndRight) {
  ProgressMsgBox("1001", 0, "", "0");
  frmMessage* f = Box::Peek();
  const QRect s = QGuiApplication::primaryScreen()->geometry();
  EXPECT_NEAR(f->x(), s.x() + (s.width() - f->width()) / 1.8, 1);
  EXPECT_NEAR(f->y(), s.y() + (s.height() - f->height()) / 1.2, 1);
  // Above its own main window only, never above other programs.
  EXPECT_FALSE(f->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(FormLayeredAlpha(f), 250);
}

// A refused account is told once; a notice dropped because the account
// changed before it could show was never told, so the next refusal of
// that account is.
TEST_F(MessageBoxTest, ARefusedAccountNoticeDroppedUnseenIsToldNextTime) {
  auto toldRefused = [] {
    return Box::IsLoaded() && Box::Peek()->isOpenQuestion() && Box::Peek()->messageText() == MessageText("58");
  };
  gsEdition = "LXR";
  gsPno = "A123";
  gsPassword = "mistyped";
  MessageBox("40", 2, "YES_NO", "2");  // the screen is held
  NoteAccountRefused("A123", "mistyped");
  gsPassword = "other";  // changed before the notice could show
  Box::Peek()->cmdYes->click();
  PumpFor(700);
  EXPECT_FALSE(toldRefused());

  gsPassword = "mistyped";
  NoteAccountRefused("A123", "mistyped");
  EXPECT_TRUE(WaitUntil(toldRefused, 3000));
  Box::Peek()->cmdOK->click();
  DoEvents();
  NoteAccountRefused("A123", "mistyped");  // told already
  PumpFor(700);
  EXPECT_FALSE(toldRefused());
}

// The window's text box holds five lines of its label's width: a text that
// wraps to more, or a word wider than the box, loses its end, where the
// texts say what the learner can do. Course names and folders are long
// ones, as learners have them.
TEST_F(MessageBoxTest, EveryTextFitsTheBox) {
  const QString course = QStringLiteral("日常生活英文句型進階練習（第二冊）");
  const QString home = QStringLiteral("/home/chen.weiting/.local/share/lexorin/");
  const QString media = QStringLiteral("/media/chen.weiting/USB_DISK_2026/學習資料/英文寫作練習/暫存資料夾/"
                                       "lexorin-work-folder/2026-second-term/lexorin-1000/");
  const QString asideName = QStringLiteral("Lexorin.old-20261213-004739");
  // An update file refused beside a program folder, as a learner could
  // have installed it.
  const QString usualUpdate = QStringLiteral("/home/chen.weiting/.local/opt/.Lexorin.journal");
  // A kept queue's name alone is wider than a line: it is always cut.
  const QString queueName = QStringLiteral("uploadqueue.mdb.damaged-20261213-004739.unread");
  struct Case {
    const char* id;
    QString path;       // the folder or file the text names
    bool whole = true;  // shown as it is
  };
  const Case cases[] = {{"57", home + queueName, false},
                        {"57", media + queueName, false},
                        {"58", ""},
                        {"59", home + queueName, false},
                        {"59", media + queueName, false},
                        {"1005", ""},
                        {"1006", ""},
                        {"1007", ""},
                        {"1007", home + queueName.chopped(7), false},
                        {"1007", media + queueName.chopped(7), false},
                        {"1008", home + queueName, false},
                        {"1008", media + queueName, false},
                        {"1101", ""},
                        {"1102", home + asideName},
                        {"1102", media + asideName, false},
                        {"2803", ""},
                        {"2804", ""},
                        {"2974", ""},
                        {"2975", ""},
                        {"2976", ""},
                        {"2980", ""},
                        {"2998", ""},
                        {"2999", ""},
                        {"54", ""},
                        {"56", ""},
                        {"12", ""},
                        {"1140", usualUpdate},
                        {"1140", media + asideName, false}};
  gsCourseName = course;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id) + " " + c.path.toStdString());
    SetWorkFolderSetAside(c.path);
    uploadqueue::SetShownQueueFile(c.path);
    SetUpdateFilesRefused(c.path);
    MessageBox(c.id, 1, "OK", "1");
    const QLabel* l = Box::Peek()->lblMessage;
    const QFontMetrics fm(l->font());
    const QRect need = fm.boundingRect(QRect(0, 0, l->width(), 1000), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                                       l->text());
    EXPECT_LE(need.width(), l->width()) << l->text().toStdString();
    EXPECT_LE(need.height(), 5 * fm.lineSpacing()) << l->text().toStdString();
    // Only a path too long for the box is shortened, never the words. What
    // is shown reads as written but for invisible break chances in a path.
    const QString text = QString(Box::Peek()->messageText()).replace("\r\n", "\n");
    const QString shown = QString(l->text()).remove(QChar(0x200B));
    if (c.whole) {
      EXPECT_EQ(shown, text);
      continue;
    }
    // The path keeps where it starts and its last characters.
    const QStringList lines = shown.split('\n'), asWritten = text.split('\n');
    ASSERT_EQ(lines.size(), asWritten.size());
    ASSERT_TRUE(asWritten.contains(c.path));
    for (qsizetype i = 0; i < lines.size(); ++i) {
      if (asWritten[i] != c.path) {
        EXPECT_EQ(lines[i], asWritten[i]);
        continue;
      }
      EXPECT_TRUE(lines[i].startsWith(c.path.section('/', 0, 1) + QStringLiteral("/…/"))) << lines[i].toStdString();
      EXPECT_TRUE(c.path.endsWith(lines[i].section(QStringLiteral("…"), -1))) << lines[i].toStdString();
      EXPECT_TRUE(lines[i].endsWith(c.path.right(13))) << lines[i].toStdString();
    }
  }
  SetWorkFolderSetAside(QString());
  uploadqueue::SetShownQueueFile(QString());
  SetUpdateFilesRefused(QString());
}

// A path is shortened in its middle only when the text does not fit, and a
// date with slashes is no path.
TEST(FitPaths, ShortensOnlyAPathThatDoesNotFit) {
  QFont font;
  font.setPixelSize(15);
  const QFontMetrics fm(font);
  const int width = 326;
  const QString filler(60, QChar(0x5b57));  // three lines of other words
  const QString tail = QStringLiteral("/lexorin/Lexorin.old-20261213-004739");
  for (const QString& text : {QStringLiteral("保留於：\n/home/a") + tail,
                              QStringLiteral("預計所有習題應於【2013/5/3】完成。") + filler})
    EXPECT_EQ(FitPaths(text, fm, width, kMessageLines), text);

  const QString path = QStringLiteral("/home/chen.weiting/Documents/English Writing/第一學期/暫存資料夾") + tail;
  const QString fitted = FitPaths(QStringLiteral("保留於：") + path + "\n" + filler, fm, width, kMessageLines);
  EXPECT_TRUE(TextFits(fitted, fm, width, kMessageLines)) << fitted.toStdString();
  ASSERT_TRUE(fitted.startsWith(QStringLiteral("保留於：/home/…/"))) << fitted.toStdString();
  ASSERT_TRUE(fitted.endsWith(tail + "\n" + filler)) << fitted.toStdString();
  EXPECT_TRUE(path.endsWith(fitted.section('\n', 0, 0).mid(11))) << fitted.toStdString();

  // A last name too wide for a line is shown whole over two lines where
  // the box has room for them; the break chances are invisible.
  const QString queue = QStringLiteral("/tmp/rev/work/uploadqueue.mdb.damaged-20261213-082253.unread");
  const QString line(20, QChar(0x5b57));
  const QString asked = QStringLiteral("原檔保留於：\n") + queue + "\n" + line;
  ASSERT_FALSE(TextFits(asked, fm, width, kMessageLines));
  const QString kept = FitPaths(asked, fm, width, kMessageLines);
  EXPECT_TRUE(TextFits(kept, fm, width, kMessageLines)) << kept.toStdString();
  EXPECT_EQ(QString(kept).remove(QChar(0x200B)), asked);

  // A last name too long for any line: one line, cut in its middle.
  const QString giant = FitPaths("/home/" + QString(200, 'x'), fm, width, kMessageLines);
  EXPECT_TRUE(giant.contains(QStringLiteral("…")));
  EXPECT_TRUE(TextFits(giant, fm, width, 1)) << giant.toStdString();
}

}  // namespace
