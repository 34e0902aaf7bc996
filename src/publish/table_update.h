#pragma once
// What a decoded frame tells the aircraft table about its aircraft: altitude,
// identity code, callsign, position, track and speed.

#include "modes/decoded.h"

void publish_table_update(const decoded_frame& decoded);
