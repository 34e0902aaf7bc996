// The receiver line settings applied to the attributes read from the device.

#include <gtest/gtest.h>

#include <termios.h>

#include <utility>
#include <vector>

#include "intake/serial_port.h"

namespace {

// Each rate in the table must give its own termios speed constant, and any other rate, including
// zero, a negative one and near misses, must give no value.
TEST(SerialSpeed, EveryTableRateHasItsConstant) {
  const std::vector<std::pair<int, speed_t>> table{
      {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
      {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
      {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
      {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
      {3500000, B3500000}, {4000000, B4000000}};
  for (const auto& [rate, speed] : table) {
    ASSERT_TRUE(serial_speed(rate).has_value()) << rate;
    EXPECT_EQ(*serial_speed(rate), speed) << rate;
  }
  for (const int other : {0, 9601, 100000, 4000001, -9600}) {
    EXPECT_FALSE(serial_speed(other).has_value()) << other;
  }
}

// Attributes with the speed, parity, hang-up, input, output and local flags and the control
// characters already set, so the tests can tell which settings apply_serial_settings replaces,
// adds to or leaves alone.
termios busy_attributes() {
  termios attributes{};
  cfsetospeed(&attributes, B9600);
  attributes.c_cflag |= HUPCL | PARENB;
  attributes.c_iflag = ICRNL | IXON | BRKINT | INPCK;
  attributes.c_oflag = OPOST | ONLCR;
  attributes.c_lflag = ECHO | ICANON | ISIG | IEXTEN;
  // VMIN 0 and VTIME 5 differ from the 1 and 0 expected after the settings are applied.
  attributes.c_cc[VMIN] = 0;
  attributes.c_cc[VTIME] = 5;
  attributes.c_cc[VINTR] = 3;
  return attributes;
}

TEST(SerialSettings, RawEightBitLineWithHardwareFlowControl) {
  termios attributes = busy_attributes();
  apply_serial_settings(attributes, 921600);
  EXPECT_EQ(cfgetospeed(&attributes), static_cast<speed_t>(B921600));
  // Control flags are only added to: parity and hang-up stay as they were.
  EXPECT_EQ(attributes.c_cflag & (CRTSCTS | CLOCAL | CREAD | CS8),
            static_cast<tcflag_t>(CRTSCTS | CLOCAL | CREAD | CS8));
  EXPECT_EQ(attributes.c_cflag & (HUPCL | PARENB), static_cast<tcflag_t>(HUPCL | PARENB));
  // Input flags are replaced as a whole: ICRNL, IXON, BRKINT and INPCK are gone and only IGNPAR is
  // left.
  EXPECT_EQ(attributes.c_iflag, static_cast<tcflag_t>(IGNPAR));
  // Local flags are cleared entirely, so echo, canonical mode and signal keys are all off.
  EXPECT_EQ(attributes.c_lflag, 0u);
  // Output flags are not touched by the settings.
  EXPECT_EQ(attributes.c_oflag, static_cast<tcflag_t>(OPOST | ONLCR));
  // A read waits for at least one byte and uses no timer between bytes.
  EXPECT_EQ(attributes.c_cc[VMIN], 1);
  EXPECT_EQ(attributes.c_cc[VTIME], 0);
  // Control characters other than VMIN and VTIME keep their values.
  EXPECT_EQ(attributes.c_cc[VINTR], 3);
}

TEST(SerialSettings, ControlFlagsOnAnEmptyLine) {
  termios attributes{};
  apply_serial_settings(attributes, 100000);
  // Starting from zeroed attributes with a rate outside the table, the whole control word is
  // exactly what the settings add to it.
  EXPECT_EQ(attributes.c_cflag, 0x800008b0u);
}

TEST(SerialSettings, RateOutsideTheTableKeepsTheSpeed) {
  termios attributes = busy_attributes();
  apply_serial_settings(attributes, 100000);
  // 100000 is not in the table, so the output speed stays at B9600, while the input flags are
  // still set.
  EXPECT_EQ(cfgetospeed(&attributes), static_cast<speed_t>(B9600));
  EXPECT_EQ(attributes.c_iflag, static_cast<tcflag_t>(IGNPAR));
}

}  // namespace
