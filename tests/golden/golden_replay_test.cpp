// Golden replays: every recording under recordings/ goes through the real binary,
// and each output must equal, byte for byte, the file beside the recording.
//
// When an output changes on purpose, rewrite the expected files with
// scripts/regenerate-golden and commit them: the diff of a golden file is the
// change in what the program sends, for a reviewer to read.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "beast_records.h"
#include "golden/golden_replay.h"
#include "support/process.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Set (to anything) to write the outputs as the new expected files.
constexpr char kRegenerateVariable[] = "BEASTFEED_REGENERATE_GOLDEN";

struct recording {
  std::string name;     // test name: folder and input form
  fs::path folder;      // holds the input and the expected outputs
  std::string input;    // file name of the receiver bytes, or of the path to them
  bool binary = false;  // the frame lines go as receiver binary records
};

// The input forms, each giving the same outputs:
//   input.avr   the receiver's bytes as they stand;
//   input.from  the path, relative to the source folder, of a recording kept
//               elsewhere in the repository, of which the frame lines are replayed,
//               once as AVR text and once as binary records.
constexpr char kTextInput[] = "input.avr";
constexpr char kPathInput[] = "input.from";
// Optional beast.cfg lines replacing the replay's own (the home location, say).
constexpr char kSettingsFile[] = "settings.cfg";

struct input_form {
  const char* suffix;
  const char* file;
  bool binary;
};
const input_form kInputForms[] = {
    {"text", kTextInput, false}, {"text", kPathInput, false}, {"binary", kPathInput, true}};

// Test output names the recording rather than dumping its bytes.
void PrintTo(const recording& given, std::ostream* out) { *out << given.name; }

std::vector<recording> recordings() {
  std::vector<recording> found;
  const fs::path root = fs::path(BEASTFEED_GOLDEN_DIR) / "recordings";
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) {
    if (!entry.is_directory()) continue;
    for (const input_form& form : kInputForms) {
      if (!fs::exists(entry.path() / form.file)) continue;
      found.push_back({entry.path().filename().string() + "_" + form.suffix, entry.path(),
                       form.file, form.binary});
    }
  }
  std::sort(found.begin(), found.end(),
            [](const recording& a, const recording& b) { return a.name < b.name; });
  return found;
}

bool is_frame_line(const std::string& line) {
  static const std::regex frame("[*@][0-9A-Fa-f]+;\r?");
  if (!std::regex_match(line, frame)) return false;
  const std::size_t length = line.find(';');
  return length == 15 || length == 29 || (line[0] == '@' && (length == 27 || length == 41));
}

// The frame lines of the recording that `path_file` names, each ending in '\n'.
std::string frame_lines_of(const fs::path& path_file) {
  std::string relative = support::read_whole_file(path_file.string());
  while (!relative.empty() && std::isspace(static_cast<unsigned char>(relative.back()))) {
    relative.pop_back();
  }
  std::istringstream lines(support::read_whole_file(
      (fs::path(BEASTFEED_SOURCE_DIR) / relative).string()));
  std::string frames;
  for (std::string line; std::getline(lines, line);) {
    if (is_frame_line(line)) frames += line + "\n";
  }
  return frames;
}

std::string receiver_bytes(const recording& given) {
  const fs::path input = given.folder / given.input;
  if (given.input == kPathInput) {
    const std::string lines = frame_lines_of(input);
    return given.binary ? records_from_avr_text(lines) : lines;
  }
  return support::read_whole_file(input.string());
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

// A binary form may differ from the text form where the program says what it
// reads (a notice in the system log); such an output has a file of its own,
// "<output>.binary.txt", which takes precedence over the shared one.
fs::path own_expected_file(const recording& given, const output_file& file) {
  if (!given.binary) return {};
  return given.folder / (fs::path(file.name).stem().string() + ".binary.txt");
}

// The text forms write the shared files; a binary form writes its own file only
// where it differs from the shared one.
void regenerate_file(const recording& given, const fs::path& shared, const fs::path& own,
                     const std::string& actual) {
  if (!given.binary) {
    write_whole_file(shared, actual);
    return;
  }
  if (support::read_whole_file(shared.string()) == actual) {
    std::error_code ignored;
    fs::remove(own, ignored);
  } else {
    write_whole_file(own, actual);
  }
}

class golden_replay : public testing::TestWithParam<recording> {};

TEST_P(golden_replay, outputs_equal_the_expected_files) {
  const recording& given = GetParam();
  const std::string receiver = receiver_bytes(given);
  ASSERT_FALSE(receiver.empty()) << "no input in " << given.folder.string();
  const golden::replay_result result = golden::replay(
      receiver, support::read_whole_file((given.folder / kSettingsFile).string()));
  ASSERT_TRUE(result.failure.empty()) << result.failure;

  const bool regenerate = std::getenv(kRegenerateVariable) != nullptr;
  for (const output_file& file : kOutputFiles) {
    const fs::path shared = given.folder / file.name;
    const fs::path own = own_expected_file(given, file);
    const std::string& actual = result.captured.*file.text;
    if (regenerate) {
      regenerate_file(given, shared, own, actual);
      continue;
    }
    const fs::path expected = fs::exists(own) ? own : shared;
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
