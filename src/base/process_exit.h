#pragma once
// Ending the process from any thread. Every log line is already flushed, so the
// process ends at once without running destructors that other threads may still
// be using.

[[noreturn]] void end_process(int status);
