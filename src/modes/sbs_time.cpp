#include "modes/sbs_time.h"

// Placeholder until the time text is written.
const char* sbs_time_text() { return "1970/01/01,00:00:00.000"; }
