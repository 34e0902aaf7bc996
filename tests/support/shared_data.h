#pragma once
// The public recordings that some tests cross-check against live outside the
// repository, in BEASTFEED_DATA_DIR (../shared/data beside the source folder). A
// clone of the repository alone does not have them: those tests are then skipped,
// with a message naming the folder, never failed.

#include <filesystem>
#include <string>

namespace support {

// Path of `name` in the public recordings folder.
inline std::string shared_data_file(const std::string& name) {
  return std::string(BEASTFEED_DATA_DIR) + "/" + name;
}

inline bool shared_data_has(const std::string& name) {
  return std::filesystem::is_regular_file(shared_data_file(name));
}

}  // namespace support

// Skips the running test when the public recording `name` is absent.
#define SKIP_WITHOUT_SHARED_DATA(name)                                                    \
  do {                                                                                    \
    if (!support::shared_data_has(name)) {                                                \
      GTEST_SKIP() << "public recordings folder " << BEASTFEED_DATA_DIR << " lacks " << name \
                   << "; this test needs it";                                             \
    }                                                                                     \
  } while (false)
