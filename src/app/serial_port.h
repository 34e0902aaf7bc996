#pragma once
// The receiver's serial device: opened non-blocking and set up as a raw 8-bit line.

// Descriptor of the open serial device, or -1 (read by the reader thread).
int serial_fd();
void set_serial_fd(int fd);
