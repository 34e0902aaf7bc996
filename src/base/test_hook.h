#pragma once
// Test hooks: environment variables through which the tests shorten the feeder's
// intervals (heartbeats, statistics, history copies, silence bounds). Read once by
// whoever owns the interval; an owner never sets one.

#include <optional>

// The positive whole number held by the environment variable `name`; none when it
// is unset or holds anything else, and the interval keeps its usual length.
std::optional<long> test_hook_number(const char* name);
