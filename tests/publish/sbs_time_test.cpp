/*
 * Pins the clock and the time zone and checks the SBS-1 time text: local date, a comma, then the
 * time with milliseconds that stay .000. The text must follow every pinned second, even one that
 * goes back. TearDown releases the clock and restores UTC so no later test inherits either.
 */
#include "publish/sbs_time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/squitter_test_support.h"

namespace {

using namespace squitter_test;

class SbsTimeTest : public testing::Test {
 protected:
  void TearDown() override {
    clock_release();
    use_time_zone("UTC0");
  }
};

TEST_F(SbsTimeTest, LocalDateAndTimeWithZeroMilliseconds) {
  use_time_zone("UTC0");
  clock_pin(kSomeSecond);
  // One second later the text must change, so it is worked out for each call rather than kept.
  EXPECT_STREQ(sbs_time_text(), "2026/12/06,08:08:11.000");
  clock_pin(kSomeSecond + 1);
  EXPECT_STREQ(sbs_time_text(), "2026/12/06,08:08:12.000");
}

TEST_F(SbsTimeTest, FollowsTheLocalTimeZone) {
  use_time_zone("JST-9");
  clock_pin(kSomeSecond + 60);
  // JST-9 is nine hours ahead, so 60 s later shows 17:09:11; EST5 is five hours behind, so nine
  // hours earlier shows 18:08:11 on the previous day.
  EXPECT_STREQ(sbs_time_text(), "2026/12/06,17:09:11.000");
  use_time_zone("EST5");
  clock_pin(kSomeSecond - 9 * 3600);
  EXPECT_STREQ(sbs_time_text(), "2026/12/05,18:08:11.000");
}

TEST_F(SbsTimeTest, ChangesWithEverySecondEvenGoingBack) {
  use_time_zone("UTC0");
  const std::time_t seconds[] = {kSomeSecond, kSomeSecond, kSomeSecond - 1, kSomeSecond + 3600};
  const char* texts[] = {"2026/12/06,08:08:11.000", "2026/12/06,08:08:11.000",
                         "2026/12/06,08:08:10.000", "2026/12/06,09:08:11.000"};
  for (int i = 0; i < 4; ++i) {
    clock_pin(seconds[i]);
    EXPECT_STREQ(sbs_time_text(), texts[i]);
    // Each text, even one repeated or going back, must fit in kSbsTimeTextSize with its
    // terminating NUL.
    EXPECT_LT(std::strlen(sbs_time_text()), kSbsTimeTextSize);
  }
}

}  // namespace
