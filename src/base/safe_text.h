#pragma once
// Bytes from outside (the receiver, a feed, a client) made fit for the system
// log: one input line stays one log line, and nothing reaches a terminal that
// reads the log as a control sequence.

#include <string>
#include <string_view>

// `bytes` with every byte below ' ' (line feeds, escapes), DEL and every byte
// over 126 written as "\x" and two lower-case hex digits; printable ASCII is kept
// as it is, so ordinary input reads the same as before.
std::string printable_text(std::string_view bytes);
