#include "upload/snapshot.h"

// Placeholder until the snapshot cycle is written.
void snapshot_thread() {}
