#pragma once
// Keeps the program's resident memory to the code it runs.
//
// When a page of a shared library's code is first touched, the kernel maps the
// pages around it as well (up to 64 KB), so a feeder that calls a few functions
// of a large library is charged for much of its text. Start-up calls this once
// its own work is done: every executable file mapping is told that its pages are
// used at random (no more mapping around) and its mapped pages are let go; the
// pages the feeder goes on running come back one by one from the page cache.

// Best effort: mappings that cannot be read or advised are left as they are.
void trim_resident_code();
