#include "modes/extended_squitter.h"

// Placeholder until extended squitter decoding is written.
int decode_extended_squitter() { return 1; }
