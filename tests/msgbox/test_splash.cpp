/*
 * Tests the splash and About form through its shared DefaultInstance wrapper. ShowAbout opens a
 * window that stays, with software, engine and build labels; ShowSplash opens one whose hide timer
 * closes it. Tests drive the form with sent events and by pumping the event loop through DoEvents,
 * PumpFor and WaitUntil. TearDown unloads the shared instance and pumps, so each test starts with
 * no form loaded.
 */
#include "foundation/frmSplash.h"
#include "foundation/globals.h"
#include "foundation/splash.h"
#include "foundation/startuplogic.h"
#include "platform/pump.h"
#include "tests/support/testenv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {
using Splash = DefaultInstance<frmSplash>;

class SplashTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // The instance outlives a test unless unloaded here; the following DoEvents lets queued
    // deletion run before the next test shows it again.
    Splash::Unload();
    DoEvents();
  }
  testenv::WorkRoot root_;
};

TEST_F(SplashTest, ShowsVersionsAndReturnsFadedIn) {
  // The stand-in checker program carries the version stamp 2.1.0.7.
  ASSERT_TRUE(QFile::copy(testenv::ToolsDir() + "/synteq2", gsEnginePath + "synteq2.exe"));
  gsBuildTag = QStringLiteral("beta");
  ShowAbout();
  frmSplash* f = Splash::Peek();
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->fadeInDone());
  // Once fade-in is done, the form's layered alpha is expected to rest at 240.
  EXPECT_EQ(FormLayeredAlpha(f), 240);
  EXPECT_EQ(f->lblVersion->text(), QStringLiteral("軟體版本 : ") + LocalVersionString());
  EXPECT_EQ(f->lblEngineVer->text(), QStringLiteral("引擎版本 : 2.1.0.7"));
  EXPECT_EQ(f->lblVerName->text(), QStringLiteral("beta"));
  // The version label's bottom edge must lie above the engine label's top, so the two never
  // overlap.
  EXPECT_LT(f->lblVersion->y() + f->lblVersion->height(), f->lblEngineVer->y());
  EXPECT_FALSE(f->windowFlags() & Qt::WindowStaysOnTopHint);
  // The About window stays.
  EXPECT_FALSE(f->tmrHide->isActive());
  // Pumping 200 ms proves no timer closes the About window.
  PumpFor(200);
  EXPECT_TRUE(Splash::IsLoaded());
}

TEST_F(SplashTest, MissingCheckerProgramShowsAnEmptyVersion) {
  ShowAbout();
  ASSERT_TRUE(Splash::IsLoaded());
  EXPECT_EQ(Splash::Peek()->lblEngineVer->text(), QStringLiteral("引擎版本 : "));
  // The start removes the program after reading its version: that is shown.
  Splash::Unload();
  DoEvents();
  gsEngineVersion = QStringLiteral("2.1.0.7");
  ShowAbout();
  ASSERT_TRUE(Splash::IsLoaded());
  EXPECT_EQ(Splash::Peek()->lblEngineVer->text(), QStringLiteral("引擎版本 : 2.1.0.7"));
}

TEST_F(SplashTest, StartUpSplashClosesItself) {
  QElapsedTimer clock;
  clock.start();
  ShowSplash();
  ASSERT_TRUE(Splash::IsLoaded());
  EXPECT_TRUE(Splash::Peek()->tmrHide->isActive());
  EXPECT_EQ(Splash::Peek()->tmrHide->interval(), 1500);
  // The 5000 ms limit leaves room for fade-in, the 1500 ms hold and the fade-out.
  EXPECT_TRUE(WaitUntil([] { return !Splash::IsLoaded(); }, 5000));
  // Fade-in, 1.5 s on screen, then 12 ticks of fade-out.
  EXPECT_GE(clock.elapsed(), 1500);
}

TEST_F(SplashTest, ClickFadesOutAndDeactivationRemovesAtOnce) {
  ShowAbout();
  frmSplash* f = Splash::Peek();
  ASSERT_NE(f, nullptr);
  const QPointF at(30, 30);
  QMouseEvent press(QEvent::MouseButtonPress, at, f->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, f->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  const QPoint before = f->pos();
  QCoreApplication::sendEvent(f->picBG, &press);
  QCoreApplication::sendEvent(f->picBG, &release);
  EXPECT_EQ(f->pos(), before);  // not draggable
  EXPECT_TRUE(f->fade().fadingOut());
  EXPECT_TRUE(WaitUntil([] { return !Splash::IsLoaded(); }, 2000));
  // Pumping lets the unloaded form go before ShowAbout makes another.
  DoEvents();

  ShowAbout();
  ASSERT_TRUE(Splash::IsLoaded());
  // Deactivation unloads synchronously, with no fade-out.
  Splash::Peek()->Form_Deactivate();
  EXPECT_FALSE(Splash::IsLoaded());
}

TEST_F(SplashTest, UnloadedDuringItsFadeInTheLoadStepStillReturns) {
  // This 20 ms timer can only fire while ShowSplash pumps events during its fade-in; it unloads
  // the form mid-fade, and ShowSplash must still return.
  QTimer::singleShot(20, [] {
    if (frmSplash* f = Splash::Peek()) f->Form_Deactivate();
  });
  ShowSplash();
  EXPECT_FALSE(Splash::IsLoaded());
}

}  // namespace
