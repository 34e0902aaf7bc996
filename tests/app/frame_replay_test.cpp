// A recorded minute of receiver output fed through the frame handlers line by
// line, as the reader loop would: how many frames of each kind are accepted, and
// whether damaged copies of the recorded squitters come back as the originals.

#include <fstream>
#include <map>
#include <sstream>

#include "base/log.h"
#include "app/frame_path.h"
#include "modes/frames.h"
#include "support/decoding_fixture.h"
#include "support/frame_lines.h"
#include "support/shared_data.h"

namespace {

// Near the receiver that made the recording.
constexpr float kHomeLat = 59.8f;
constexpr float kHomeLon = 30.3f;
constexpr unsigned kDfAllCall = 11;
constexpr unsigned kDfSquitter = 17;

unsigned line_df(const std::string& line) {
  return static_cast<unsigned>(std::stoul(line.substr(13, 2), nullptr, 16)) >> 3;
}

class FrameReplay : public decoding_fixture {
 protected:
  void handle(const std::string& line) {
    if (line.size() == kShortLineStamp) path_.take_short_line(line);
    if (line.size() == kLongLineStamp) path_.take_long_line(line);
  }
  void SetUp() override {
    decoding_fixture::SetUp();
    log_set_level(log_level::warning);  // a quiet run: the counts are what matters
    tracker_.set_home({kHomeLat, kHomeLon});
    SKIP_WITHOUT_SHARED_DATA("beast_ulss7_2018.avr");
    std::ifstream in(support::shared_data_file("beast_ulss7_2018.avr"));
    ASSERT_TRUE(in.good());
    for (std::string line; std::getline(in, line);) {
      if (!line.empty() && line.back() == ';') line.pop_back();
      lines_.push_back(line);
    }
    ASSERT_EQ(lines_.size(), 4464u);
  }

  // Relay lines queued so far, as the frame texts they carry.
  std::vector<std::string> relayed_texts() const {
    std::vector<std::string> texts;
    std::istringstream relay(relayed());
    for (std::string entry; std::getline(relay, entry);) {
      texts.push_back(entry.substr(2, entry.size() - 3));  // without "AV" and ";"
    }
    return texts;
  }

  std::vector<std::string> lines_;
};

TEST_F(FrameReplay, RecordedSessionIsAcceptedAsExpected) {
  std::map<unsigned, int> relayed_per_df;
  for (const std::string& line : lines_) handle(line);
  const std::vector<std::string> texts = relayed_texts();
  for (const std::string& text : texts) ++relayed_per_df[line_df(text)];

  // Replies with the address in their parity field are relayed unchecked.
  EXPECT_EQ(relayed_per_df[0], 220);
  EXPECT_EQ(relayed_per_df[4], 164);
  EXPECT_EQ(relayed_per_df[5], 98);
  // All-call replies: all but the one whose code field reads 0x60, which is no
  // interrogator code and cannot be repaired.
  EXPECT_EQ(relayed_per_df[kDfAllCall], 1988);
  // Squitters: all but the 21 positions that arrived before a partner.
  EXPECT_EQ(relayed_per_df[kDfSquitter], 1718 - 21);
  // Long replies with an overlaid address match no error pattern.
  EXPECT_EQ(relayed_per_df[16] + relayed_per_df[20] + relayed_per_df[21], 0);

  // Every relay line carries a recorded line unchanged, in recorded order.
  auto next = lines_.begin();
  for (const std::string& text : texts) {
    next = std::find(next, lines_.end(), text);
    ASSERT_NE(next, lines_.end()) << text;
  }

  EXPECT_EQ(tracker_.table().records().size(), 11u);
}

TEST_F(FrameReplay, DamagedCopiesOfKnownSquittersComeBackAsRecorded) {
  for (const std::string& line : lines_) handle(line);  // every aircraft is known now

  int repaired = 0;
  int squitters = 0;
  for (std::size_t n = 0; n < lines_.size(); ++n) {
    const std::string& line = lines_[n];
    if (line_df(line) != kDfSquitter) continue;
    ++squitters;
    // One, two or three damaged bits anywhere in the frame, varying per line.
    const auto bit = [&](unsigned k) { return static_cast<unsigned>((n * 37 + k * 41) % 112); };
    std::vector<unsigned> bits = {bit(0)};
    if (n % 3 >= 1) bits.push_back(bit(1));
    if (n % 3 == 2) bits.push_back(bit(2));

    clear_outputs();
    handle(lower_case(flip_bits(line, bits)));
    const std::vector<std::string> texts = relayed_texts();
    ASSERT_LE(texts.size(), 1u);
    if (texts.empty()) continue;  // a position the decoder refused, or an ambiguous pattern
    // The time stamp as received, the frame repaired in upper case.
    EXPECT_EQ(texts[0], lower_case(line.substr(0, 13)) + line.substr(13))
        << "damaged bits " << bits.size();
    ++repaired;
  }
  EXPECT_EQ(squitters, 1718);
  EXPECT_GE(repaired, 1700);
}

}  // namespace
