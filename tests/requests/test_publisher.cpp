// The news window: the OK and tick rules and the modal wait.
#include "foundation/ui/frmPublisher.h"
#include "foundation/globals.h"
#include "foundation/newscheck.h"
#include "foundation/settings.h"
#include "platform/pump.h"
#include "platform/web/browserpane.h"
#include "tests/support/testenv.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class PublisherTest : public ::testing::Test {
 protected:
  void SetUp() override { root.pointServersAt(svc.baseUrl()); }
  void TearDown() override {
    frmPublisherInstance::Unload();
    DoEvents();
  }
  QString recorded() const { return SetFileValue(gsSetupSetFile, "R", "publisher", ""); }
  QString page(const QString& name) const { return svc.baseUrl() + name; }

  testenv::WorkRoot root;
  testenv::LocalService svc;
};

TEST_F(PublisherTest, OkRecordsTheShownAddressOnlyWhenTicked) {
  // Unticked: nothing stored, the same page comes again next time.
  frmPublisher* f = frmPublisherInstance::Get();
  f->Navigate(page("news/2026-12.htm"));
  f->show();
  f->cmdOK_Click();
  EXPECT_FALSE(frmPublisherInstance::IsLoaded());
  EXPECT_EQ(recorded(), "");

  // Ticked through the label: the pane's current address is stored.
  f = frmPublisherInstance::Get();
  f->Navigate(page("news/2026-12.htm?id=3"));
  f->show();
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(f->lblNoshow, &release);
  EXPECT_TRUE(f->chkNoShow->isChecked());
  // The label never unticks.
  QCoreApplication::sendEvent(f->lblNoshow, &release);
  EXPECT_TRUE(f->chkNoShow->isChecked());
  const QString shown = f->LocationURL();
  f->cmdOK_Click();
  EXPECT_EQ(recorded(), NewsAddressForSetting(shown));
  EXPECT_EQ(recorded(), NewsAddressForSetting(page("news/2026-12.htm?id=3")));
}

TEST_F(PublisherTest, AfterFollowingALinkTheLinkedPageIsRecorded) {
  frmPublisher* f = frmPublisherInstance::Get();
  f->Navigate(page("news/2026-12.htm"));
  f->show();
  ASSERT_TRUE(f->webMain->WaitLoaded(15000));
  // News pages run no scripts of their own; the test follows the link from
  // the program's own script world.
  f->webMain->RunScript("location.href = '" + page("news/2026-12.htm?p=2") + "'; 1", 5000, true);
  ASSERT_TRUE(WaitUntil([&] { return f->LocationURL().endsWith("?p=2") && !f->webMain->IsBusy(); }, 15000));
  f->chkNoShow->setChecked(true);
  f->cmdOK_Click();
  // The first page is not the one recorded, so it comes again next time.
  EXPECT_EQ(recorded(), NewsAddressForSetting(page("news/2026-12.htm?p=2")));
}

TEST_F(PublisherTest, WindowManagerCloseActsLikeOk) {
  frmPublisher* f = frmPublisherInstance::Get();
  f->Navigate(page("news/2026-12.htm"));
  f->show();
  f->chkNoShow->setChecked(true);
  f->close();
  EXPECT_TRUE(WaitUntil([] { return !frmPublisherInstance::IsLoaded(); }, 5000));
  EXPECT_EQ(recorded(), page("news/2026-12.htm"));
}

TEST_F(PublisherTest, StartUpWaitsWhileTheWindowIsOpen) {
  RegisterNewsForm();
  bool clicked = false;
  QTimer::singleShot(300, [&] {
    ASSERT_TRUE(frmPublisherInstance::IsLoaded());
    EXPECT_TRUE(frmPublisherInstance::Peek()->isModal());
    clicked = true;
    frmPublisherInstance::Peek()->cmdOK->click();
  });
  // The news check opens the window for the unrecorded page and returns
  // only once it was closed.
  CheckPublisherNews();
  EXPECT_TRUE(clicked);
  EXPECT_FALSE(frmPublisherInstance::IsLoaded());
}

}  // namespace
