#include "modes/error_tables.h"

// Placeholder until the error tables are written.
std::span<const error_entry> error_table_1bit() { return {}; }
std::span<const error_entry> error_table_2bit() { return {}; }
std::span<const error_entry> error_table_2bit_short() { return {}; }
std::span<const error_entry> error_table_3bit() { return {}; }
std::span<const error_entry> error_table_3bit_short() { return {}; }
int build_error_tables() { return 0; }
std::optional<std::size_t> find_error_entry(std::span<const error_entry>, std::uint32_t,
                                            std::uint32_t) {
  return std::nullopt;
}
