#pragma once
// The entry list of beast.cfg, in file order (the public operations are in
// config.h). Internal to the configuration module.

#include <functional>

// Appends an entry read from line `line` of the file. False when memory runs out.
bool config_add_line(const char* name, const char* value, int line);
// The line of the file the first entry with this name came from; 0 when there is
// no such entry or the program set it.
int config_line(const char* name);
// Every entry in file order, with its line.
void config_for_each_entry(const std::function<void(const char* name, int line)>& visit);

// The configuration file's name as it was opened, for messages; empty before a load.
void config_set_file_name(const char* path);
const char* config_file_name();

// Releases every entry (config_clear also zeroes the values).
void config_entries_release();
