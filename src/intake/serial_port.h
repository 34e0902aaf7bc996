#pragma once
// The receiver's serial device: opened non-blocking and set up as a raw 8-bit line.

#include <termios.h>

#include <optional>
#include <string>

// True when the descriptor is a character device (a serial adapter, a terminal):
// its end of stream means the receiver has gone. False for a plain file or pipe
// standing in for one, which may simply have nothing more yet. The decision uses
// the file's type, which stays readable after the line has hung up.
bool is_serial_device(int fd);

// The terminal speed constant of a baud rate the line supports, looked up by exact
// value; none for any other rate (the line then keeps the speed it has).
std::optional<speed_t> serial_speed(int baudrate);

// Applies the receiver's line settings to attributes read from the device: output
// speed from serial_speed(), hardware flow control, local line, receiver on and
// 8 bits added to the control flags; input flags IGNPAR alone; local flags 0;
// VMIN 1, VTIME 0. Output flags and everything else stay as read.
void apply_serial_settings(termios& attributes, int baudrate);

// Opens the device for reading and writing, as no controlling terminal,
// non-blocking. The descriptor, or -1 with errno set.
int open_serial_device(const char* path);

// Makes the descriptor non-blocking, applies the line settings at once and
// discards input received before. Failures of these calls are not reported.
void configure_serial_line(int fd, int baudrate);

// Where the system lists the serial adapters plugged in, by a name that stays.
inline constexpr char kSerialDevicesById[] = "/dev/serial/by-id/";

// What to do when the device could not be opened for the reason `error` (an
// errno): for EACCES the group that owns it and how to join it, for ENOENT the
// serial devices there are. Empty for other reasons.
std::string serial_open_advice(const char* path, int error);
