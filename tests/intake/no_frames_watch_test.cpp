// When missing frames are reported, and when their return is.

#include "intake/no_frames_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using std::chrono::seconds;

// One pass and its expected answer: the second it happens, the bytes read, whether a frame was
// accepted, the news expected and, for a missing report only, the byte count it should carry.
struct watch_step {
  int at;
  std::uint64_t bytes;
  bool accepted;
  frames_news news;
  std::uint64_t reported_bytes = 0;
};

void run_watch(const std::vector<watch_step>& steps) {
  no_frames_watch watch;
  // Steps are offsets from a fixed point one hour past the steady clock's zero, so each pass gets
  // a time the test chooses instead of the real clock.
  const auto start = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  for (const watch_step& step : steps) {
    const frames_report report = watch.pass(start + seconds(step.at), step.bytes, step.accepted);
    EXPECT_EQ(report.news, step.news) << "at " << step.at << " s";
    // The byte count is compared only for missing news; for none and back it is not checked.
    if (step.news == frames_news::missing) {
      EXPECT_EQ(report.bytes, step.reported_bytes) << "at " << step.at << " s";
    }
  }
}

TEST(no_frames_watch, reports_after_ten_seconds_of_bytes_without_a_frame) {
  // Passes of 100 bytes without a frame at 0, 5, 9 and 10 s give the missing report at the tenth
  // second with all four passes' 400 bytes; the pass at 11 s stays quiet.
  run_watch({{0, 100, false, frames_news::none},
             {5, 100, false, frames_news::none},
             {9, 100, false, frames_news::none},
             {10, 100, false, frames_news::missing, 400},
             {11, 100, false, frames_news::none}});
}

TEST(no_frames_watch, repeats_at_most_every_five_minutes_and_says_when_frames_are_back) {
  // The first report at 10 s counts 20 bytes (passes at 0 and 10 s); the next may come only at 310
  // s and counts the 30 bytes of the passes at 100, 309 and 310 s; the accepted frame at 311 s
  // gives back once, and the next frame gives none.
  run_watch({{0, 10, false, frames_news::none},
             {10, 10, false, frames_news::missing, 20},
             {100, 10, false, frames_news::none},
             {309, 10, false, frames_news::none},
             {310, 10, false, frames_news::missing, 30},
             {311, 0, true, frames_news::back},
             {312, 0, true, frames_news::none}});
}

TEST(no_frames_watch, frames_and_silence_say_nothing) {
  // Accepted frames at 0 and 9 s keep any ten-second run from forming, passes with no bytes report
  // nothing even fifty seconds on, and a frame after that gives no back because nothing was
  // reported missing.
  run_watch({{0, 100, true, frames_news::none},
             {5, 100, false, frames_news::none},
             {9, 100, true, frames_news::none},
             {18, 100, false, frames_news::none},
             {20, 0, false, frames_news::none},
             {60, 0, false, frames_news::none},
             {61, 0, true, frames_news::none}});
}

}  // namespace
