// The HTTP library is opened only by a feeder that serves the page: it brings TLS
// libraries along whose start-up alone costs more than a megabyte of memory.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "support/feeder_run.h"
#include "support/pty.h"
#include "web/microhttpd_library.h"
#include "web_fixture.h"

namespace {

bool maps_library(pid_t pid) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::stringstream text;
  text << maps.rdbuf();
  return text.str().find(kMicrohttpdLibrary) != std::string::npos;
}

}  // namespace

TEST(web_library, stays_unloaded_without_the_page) {
  support::pseudo_terminal line;
  support::feeder_run run;
  ASSERT_TRUE(run.start(line.slave_path())) << run.dir.read_file("beast.log");
  EXPECT_FALSE(maps_library(run.program->pid()));
}

TEST_F(web_end_to_end, the_page_loads_the_http_library) {
  ASSERT_TRUE(start());
  EXPECT_EQ(get("/data/aircraft.json").status, 200);
  EXPECT_TRUE(maps_library(program->pid()));
}
