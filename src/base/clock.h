#pragma once
// Wall clock in whole seconds, the only time source of the system. Tests may pin
// it to a chosen value so that expiry, CPR pairing and time stamps are repeatable.

#include <ctime>

std::time_t clock_now();

// Pins clock_now() to `fixed` (for tests); clock_release() returns to the wall clock.
void clock_pin(std::time_t fixed);
void clock_release();
