// The download class as the updater uses it: its log hook.
#include "platform/clsVic.h"

#include <gtest/gtest.h>

TEST(UpdaterDownloadClass, KillVicWhileIdleLogsTheIgnoredErrorAndStillCancels) {
  clsVic vic;
  QStringList log;
  vic.LogHook = [&log](const QString& line) { log << line; };
  int cancelled = 0;
  QObject::connect(&vic, &clsVic::VicDLCancelled, [&cancelled] { ++cancelled; });
  vic.KillVic();
  EXPECT_EQ(log, QStringList({"Binding Error Ignored"}));
  EXPECT_EQ(cancelled, 1);
  EXPECT_FALSE(vic.IsBinding());
}
