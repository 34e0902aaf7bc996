#include "publish/sbs_time.h"

#include <ctime>

#include "base/clock.h"
#include "base/log.h"

namespace {

constexpr char kSbsTimeFormat[] = "%Y/%m/%d,%H:%M:%S.000";

// The text changes once a second: format it only when the second moves on.
struct time_text_cache {
  bool filled = false;
  std::time_t second = 0;
  char text[kSbsTimeTextSize] = {};
};

}  // namespace

const char* sbs_time_text() {
  thread_local time_text_cache cache;
  const std::time_t now = clock_now();
  if (!cache.filled || now != cache.second) {
    const std::tm local = local_time(now);
    if (std::strftime(cache.text, sizeof cache.text, kSbsTimeFormat, &local) == 0) {
      cache.text[0] = '\0';
    }
    cache.second = now;
    cache.filled = true;
  }
  return cache.text;
}
