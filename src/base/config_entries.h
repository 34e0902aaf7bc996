#pragma once
// The entry list of beast.cfg, in file order (the public operations are in
// config.h). Internal to the configuration module.

// Releases every entry (config_clear also zeroes the values).
void config_entries_release();
