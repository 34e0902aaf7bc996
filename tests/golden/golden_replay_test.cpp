// Golden replays: every recording under recordings/ goes through the real binary,
// and each output must equal, byte for byte, the file beside the recording.
//
// When an output changes on purpose, rewrite the expected files with
// scripts/regenerate-golden and commit them: the diff of a golden file is the
// change in what the program sends, for a reviewer to read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "golden/golden_replay.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Set (to anything) to write the outputs as the new expected files.
constexpr char kRegenerateVariable[] = "BEASTFEED_REGENERATE_GOLDEN";

struct recording {
  std::string name;   // test name: folder and input form
  fs::path folder;    // holds the input and the expected outputs
  std::string input;  // file name of the receiver bytes
};

// Input forms of a recording, each giving the same outputs.
const std::vector<std::pair<std::string, std::string>> kInputForms = {{"text", "input.avr"}};

// Test output names the recording rather than dumping its bytes.
void PrintTo(const recording& given, std::ostream* out) { *out << given.name; }

std::vector<recording> recordings() {
  std::vector<recording> found;
  const fs::path root = fs::path(BEASTFEED_GOLDEN_DIR) / "recordings";
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) {
    if (!entry.is_directory()) continue;
    for (const auto& [form, file] : kInputForms) {
      if (!fs::exists(entry.path() / file)) continue;
      found.push_back({entry.path().filename().string() + "_" + form, entry.path(), file});
    }
  }
  std::sort(found.begin(), found.end(),
            [](const recording& a, const recording& b) { return a.name < b.name; });
  return found;
}

struct output_file {
  const char* name;
  std::string golden::outputs::*text;
};

const output_file kOutputFiles[] = {
    {"sbs.txt", &golden::outputs::sbs},
    {"relay.txt", &golden::outputs::relay},
    {"frame_log.txt", &golden::outputs::frame_log},
    {"log.txt", &golden::outputs::log},
    {"snapshot.txt", &golden::outputs::snapshot},
};

void write_whole_file(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// A unified diff of the expected and the actual text, for the failure message.
std::string difference(const fs::path& expected, const std::string& actual) {
  support::temp_dir scratch;
  scratch.write_file("actual", actual);
  const support::process_result diff = support::run_process(
      "/usr/bin/diff", {"-u", expected.string(), scratch.file("actual")}, scratch.path());
  return diff.out.empty() ? "(no readable diff; is diff installed?)" : diff.out;
}

class golden_replay : public testing::TestWithParam<recording> {};

TEST_P(golden_replay, outputs_equal_the_expected_files) {
  const recording& given = GetParam();
  const golden::replay_result result =
      golden::replay(support::read_whole_file((given.folder / given.input).string()));
  ASSERT_TRUE(result.failure.empty()) << result.failure;

  const bool regenerate = std::getenv(kRegenerateVariable) != nullptr;
  for (const output_file& file : kOutputFiles) {
    const fs::path expected = given.folder / file.name;
    const std::string& actual = result.captured.*file.text;
    if (regenerate) {
      write_whole_file(expected, actual);
      continue;
    }
    EXPECT_TRUE(support::read_whole_file(expected.string()) == actual)
        << file.name << " differs from " << expected.string() << ":\n"
        << difference(expected, actual)
        << "If the change is intended, run scripts/regenerate-golden and commit the files.";
  }
}

INSTANTIATE_TEST_SUITE_P(recordings, golden_replay, testing::ValuesIn(recordings()),
                         [](const testing::TestParamInfo<recording>& info) {
                           return info.param.name;
                         });

}  // namespace
