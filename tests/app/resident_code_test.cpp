#include "app/resident_code.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

// Relocated tables of the program itself: a virtual call goes through them.
struct shape {
  virtual ~shape() = default;
  virtual double area() const = 0;
};
struct square final : shape {
  explicit square(double side) : side_(side) {}
  double area() const override { return side_ * side_; }
  double side_;
};

// Everything a feeder goes on using after start-up, each through pages that
// trimming let go: library code, relocated tables read through it, unwinding data.
bool program_still_runs() {
  const std::unique_ptr<shape> one = std::make_unique<square>(3.0);
  if (one->area() != 9.0) return false;
  if (std::fabs(std::acos(-1.0) - 3.141592653589793) > 1e-15) return false;
  std::ostringstream text;
  text << std::hex << 0x4840D6 << ' ' << 52.5;
  if (text.str() != "4840d6 52.5") return false;
  try {
    throw std::runtime_error("unwound");
  } catch (const std::runtime_error& error) {
    return std::string(error.what()) == "unwound";
  }
}

TEST(resident_code, the_program_runs_on_after_its_code_pages_are_let_go) {
  ASSERT_TRUE(program_still_runs());
  // In a child of its own: a page lost by mistake would end only that process.
  EXPECT_EXIT(
      {
        trim_resident_code();
        std::exit(program_still_runs() && program_still_runs() ? 0 : 2);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
