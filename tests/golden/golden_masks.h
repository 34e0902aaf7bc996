#pragma once
// The parts of the outputs that follow the wall clock, masked so that a replay
// gives the same text every time: the four date and time fields of SBS-1 lines
// and the time stamp in front of every system-log and frame-log line.

#include <string>

namespace golden {

// Fields 7 to 10 of every "MSG," line: digits of the dates and of hh:mm:ss become
// letters ("YYYY/MM/DD", "hh:mm:ss.000"); the milliseconds stay as written.
std::string mask_sbs_times(const std::string& sbs);

// The "yyyy.mm.dd hh:mm:ss " stamp at the start of each line becomes
// "YYYY.MM.DD hh:mm:ss ". Continuation lines of a multi-line message have no
// stamp and are kept as they are.
std::string mask_log_times(const std::string& log);

}  // namespace golden
