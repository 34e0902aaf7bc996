#include "app/reader_loop.h"

// Placeholder until the reader loop is written.
void reader_thread() {}
