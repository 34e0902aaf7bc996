#pragma once
// Turns a checked frame in frame_bytes into SBS-1 lines and aircraft updates.

// 1 when the frame is worth logging and relaying, 0 when it is refused.
int decode_extended_squitter();
