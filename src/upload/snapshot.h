#pragma once
// Every ten seconds: one line per aircraft updated since the last cycle, logged,
// compressed with bzip2 and handed to an upload thread when credentials exist.

// Thread entry; never returns.
void snapshot_thread();
