#pragma once
// The periodic statistics report: the statistics line in the system log and, when
// stats_file is set, the same values in the Prometheus text format in that file,
// replaced whole so that a collector never reads it half-written.

#include <chrono>
#include <optional>
#include <string>

// Time between two reports.
inline constexpr std::chrono::seconds kStatsInterval{60};
// Environment variable that sets a shorter interval in milliseconds. For tests
// only; read once, when the reporter starts.
inline constexpr char kStatsIntervalVariable[] = "BEASTFEED_TEST_STATS_INTERVAL_MS";

// kStatsInterval, or the test interval when the variable holds a positive number.
std::chrono::milliseconds stats_interval();

// One report now. A statistics file that cannot be written is reported at the
// error level once, and again only after it has been written in between.
void report_statistics(const std::optional<std::string>& stats_file);
// One report, after which no other report starts (the process is ending).
void report_final_statistics(const std::optional<std::string>& stats_file);

// Thread entry: a report every interval, forever; the thread owns its copy of the
// file's path (none: the log line only).
void stats_reporter_thread(std::optional<std::string> stats_file);
