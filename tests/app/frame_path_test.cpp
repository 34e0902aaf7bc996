// The frame path as the intake's consumer: which frames prove that the intake
// reads real receiver output, judged from the parity check's verdict on the frame
// as received.

#include "app/frame_path.h"

#include <string>
#include <vector>

#include "base/byte_queue.h"
#include "base/log.h"
#include "intake/line_cutter.h"
#include "support/beast_stream.h"
#include "support/decoding_fixture.h"

namespace {

class frame_path_evidence : public decoding_fixture {
 protected:
  bool found(const std::string& bytes) {
    byte_queue queue;
    byte_queue_append(queue, bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    const bool result = line_cutter().cut(queue, path_).found_frames;
    byte_queue_clear(queue);
    return result;
  }
};

TEST_F(frame_path_evidence, sound_text_frames_are_found_and_noise_is_not) {
  struct stream_case {
    std::string bytes;
    bool found;
  };
  const stream_case cases[] = {
      {"*8D4840D6202CC371C32CE0576098;", true},          // extended squitter
      {"@0123456789ab5D484FDEA248F5;", true},            // all-call reply
      {"*8D4840D6202CC371C32CE0576099;", false},         // damaged squitter
      {"*2000183859C38D;*A0001838CA380031440000F24177;", false},  // address in parity
      {"*00000000000000;*0000000000000G;", false},
  };
  for (const stream_case& c : cases) EXPECT_EQ(found(c.bytes), c.found) << c.bytes;
}

// A squitter with one damaged bit is repaired once its aircraft is known, and
// decoded; still it proves nothing, as it did not arrive sound.
TEST_F(frame_path_evidence, a_repaired_frame_is_no_evidence) {
  ASSERT_TRUE(found("*8D4840D6202CC371C32CE0576098;"));
  clear_outputs();
  EXPECT_FALSE(found("*8D4840D6202CC371C32CE0576099;"));
  EXPECT_NE(relayed().find("AV*8D4840D6202CC371C32CE0576098;"), std::string::npos) << relayed();
}

// A binary record is relayed as the stamped AVR line it used to become: '@', the
// stamp's and the frame's upper-case digits.
TEST_F(frame_path_evidence, a_record_is_relayed_as_a_stamped_line) {
  std::string bytes;
  ASSERT_TRUE(append_record_from_avr_line(bytes, "@00ABCDEF01238d4840d6202cc371c32ce0576098",
                                          0x33));
  EXPECT_TRUE(found(bytes));
  EXPECT_EQ(relayed(), "AV@00ABCDEF01238D4840D6202CC371C32CE0576098;\n");
}

}  // namespace
