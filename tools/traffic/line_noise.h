#pragma once
// What a serial line adds between frames now and then: stray bytes, a frame cut
// short, a line too short to be a frame.

#include <string>

#include "random_source.h"

// One piece of noise. It never holds a byte that could start or end a frame line
// ('*', '@', ';'), nor the byte that starts a binary receiver record, except for
// a cut frame (which the next frame's '@' interrupts) and a short line.
std::string line_noise(random_source& random);
