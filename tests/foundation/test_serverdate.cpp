// The date after "ONLINE" in the forms servers write it.
#include "foundation/requests.h"
#include "foundation/serverdate.h"

#include <gtest/gtest.h>

// Each text goes through ParseServerDate; the expected moment is in "yyyy-MM-dd HH:mm:ss". The
// cases take 上午/下午 or AM/PM before or after the time, with or without a blank; 12 under 下午 or PM
// stays 12 and under 上午 or AM turns into 0. With the year last, the month comes first, so
// "5/3/2013" is 3 May. A date alone reads as midnight.
TEST(ServerDate, FormsServersSend) {
  struct Case {
    const char* text;
    const char* moment;  // "yyyy-MM-dd HH:mm:ss", nullptr: no date
  } cases[] = {
      {"2013/5/3 上午 08:30:00", "2013-05-03 08:30:00"},
      {"2013/5/3 下午 01:30:00", "2013-05-03 13:30:00"},
      {"2013/5/3 下午 12:05:00", "2013-05-03 12:05:00"},
      {"2013/5/3 上午 12:05:00", "2013-05-03 00:05:00"},
      {"2013/5/3 上午08:30", "2013-05-03 08:30:00"},
      {"2013/5/3上午 08:30:00", "2013-05-03 08:30:00"},
      {"2013/5/3 1:30:00 PM", "2013-05-03 13:30:00"},
      {"2013/5/3 1:30:00 pm", "2013-05-03 13:30:00"},
      {"2013/5/3 PM 1:30:00", "2013-05-03 13:30:00"},
      {"5/3/2013 8:30:00 AM", "2013-05-03 08:30:00"},
      {"5/3/2013 12:00:00 AM", "2013-05-03 00:00:00"},
      {"5/3/2013 8:30 a.m.", "2013-05-03 08:30:00"},
      {"5/3/2013 20:30:00", "2013-05-03 20:30:00"},
      {"2013/05/03 13:14:15", "2013-05-03 13:14:15"},
      {"2013-5-3 8:30", "2013-05-03 08:30:00"},
      {"2013-05-03T08:30:00", "2013-05-03 08:30:00"},
      {"  2013/5/3   ", "2013-05-03 00:00:00"},
      {"2013/5/3", "2013-05-03 00:00:00"},
      {"5/3/2013", "2013-05-03 00:00:00"},
      // Not a moment.
      {"", nullptr},
      {"hello", nullptr},
      {"2013/2/30 08:30:00", nullptr},
      {"2013/5/3 13:30:00 PM", nullptr},
      {"2013/5/3 0:30:00 AM", nullptr},
      {"2013/5/3 25:00:00", nullptr},
      {"2013/5/3 上午 08:30:00 PM", nullptr},
      {"2013/5/3 08:30:00 XM", nullptr},
      {"2013/5-3", nullptr},
      {"13/5/3", nullptr},
  };
  for (const Case& c : cases) {
    const auto got = ParseServerDate(QString::fromUtf8(c.text));
    // A rejected text must give no value, and IsValidDateText must refuse it too, as with 30
    // February, "13:30:00 PM" or a two-digit year.
    if (!c.moment) {
      EXPECT_FALSE(got.has_value()) << c.text;
      EXPECT_FALSE(IsValidDateText(QString::fromUtf8(c.text))) << c.text;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.text;
    EXPECT_EQ(got->toString("yyyy-MM-dd HH:mm:ss"), c.moment) << c.text;
    // IsValidDateText must accept every text the parser turns into a moment.
    EXPECT_TRUE(IsValidDateText(QString::fromUtf8(c.text))) << c.text;
  }
}
