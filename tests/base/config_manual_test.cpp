// beast.cfg(5) documents every key the configuration knows.

#include <gtest/gtest.h>

#include <string>

#include "base/config_options.h"
#include "support/temp_dir.h"

namespace {

TEST(ConfigManual, EveryKeyHasItsEntry) {
  const std::string page = support::read_whole_file(BEASTFEED_SOURCE_DIR "/man/beast.cfg.5");
  ASSERT_FALSE(page.empty()) << BEASTFEED_SOURCE_DIR "/man/beast.cfg.5";
  for (const option_def& option : option_table()) {
    // Each key opens its own tagged paragraph: ".TP" then ".B key".
    EXPECT_NE(page.find(".TP\n.B " + std::string(option.name) + "\n"), std::string::npos)
        << option.name;
  }
}

}  // namespace
