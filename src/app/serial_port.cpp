#include "app/serial_port.h"

// Placeholder until the serial set-up is written.
namespace {
int fd = -1;
}
int serial_fd() { return fd; }
void set_serial_fd(int value) { fd = value; }
