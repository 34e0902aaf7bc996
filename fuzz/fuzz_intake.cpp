// Fuzzes the intake: receiver bytes, read in two pieces as a serial read may
// deliver them, are cut into frames from AVR lines and binary records and handed
// to the frame path, which repairs and decodes them and feed the aircraft table, the
// relay, the SBS-1 queue, the frame log and the system log.

#include <cstddef>
#include <cstdint>
#include <ctime>

#include "app/frame_path.h"
#include "base/byte_queue.h"
#include "base/clock.h"
#include "base/log.h"
#include "intake/line_cutter.h"
#include "publish/publish.h"
#include "tracking/aircraft_tracker.h"
#include "modes/error_tables.h"
#include "modes/parity.h"

namespace {

// A fixed second, so that pairing and expiry do not follow the wall clock.
constexpr std::time_t kFixedTime = 1'800'000'000;
// The aircraft table is emptied after this many inputs, so that it stays small.
constexpr unsigned kInputsPerTable = 1000;

// The fuzzer's own tracker, queues and frame path, kept from one input to the next
// as a running feeder keeps them.
struct fuzz_parts {
  aircraft_tracker tracker;
  byte_queue intake;
  publish_outputs outputs;
  frame_path path{tracker, outputs};
};

bool set_up(fuzz_parts& parts) {
  // Every message at every level is formatted and written, to nowhere.
  log_open("/dev/null");
  log_set_level(log_level::debug);
  adsb_log_open("/dev/null");
  clock_pin(kFixedTime);
  fill_bit_mask();
  build_error_tables();
  parts.tracker.set_home({52.3f, 4.76f});
  return true;
}

// Cuts until nothing more can be cut, as the reader's passes do one after another.
void cut_all(line_cutter& cutter, byte_queue& queue, frame_path& path) {
  for (;;) {
    const std::uint32_t before = queue.length;
    const std::size_t lines = cutter.cut(queue, path).handed_on;
    if (lines == 0 && queue.length == before) return;
  }
}

void empty_outputs(publish_outputs& outputs) {
  byte_queue_clear(outputs.relay);
  byte_queue_clear(outputs.sbs);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz_parts parts;
  static const bool ready = set_up(parts);
  static line_cutter cutter;
  static unsigned inputs = 0;
  static_cast<void>(ready);
  if (size == 0) return 0;

  // The first byte says where the serial read ends; the rest are the bytes.
  const std::size_t split = data[0] % size;
  const std::uint8_t* bytes = data + 1;
  const std::size_t count = size - 1;
  const std::size_t first = split < count ? split : count;
  byte_queue_clear(parts.intake);
  byte_queue_append(parts.intake, bytes, static_cast<std::uint32_t>(first));
  cut_all(cutter, parts.intake, parts.path);
  byte_queue_append(parts.intake, bytes + first, static_cast<std::uint32_t>(count - first));
  cut_all(cutter, parts.intake, parts.path);
  empty_outputs(parts.outputs);

  parts.tracker.table().expire(kFixedTime);
  if (++inputs % kInputsPerTable == 0) parts.tracker.table().clear();
  return 0;
}
