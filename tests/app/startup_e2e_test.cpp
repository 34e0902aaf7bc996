// The binary's start-up, driven end to end in a temporary directory.

#include <gtest/gtest.h>

#include "support/process.h"
#include "support/temp_dir.h"

namespace {

using support::run_beastfeed;
using support::temp_dir;

TEST(StartupEndToEnd, NoArgumentPrintsUsageBeforeReadingTheConfiguration) {
  temp_dir dir;  // no beast.cfg: the usage check comes first
  const auto result = run_beastfeed({}, dir.path());
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "Please specify input port. (i.e. /dev/ttyUSB0)\n");
  EXPECT_EQ(result.err, "");
}

}  // namespace
