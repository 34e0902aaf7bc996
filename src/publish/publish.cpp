#include "publish/publish.h"

#include "publish/detail_log.h"
#include "publish/frame_relay.h"
#include "publish/sbs_publisher.h"
#include "publish/table_update.h"

namespace {

// Position outcomes are counted in the statistics.
void count_decoded(const decoded_frame& decoded) {
  if (const auto* airborne = std::get_if<airborne_position>(&decoded)) {
    count_position(airborne->fix.status);
  } else if (const auto* surface = std::get_if<surface_position>(&decoded)) {
    count_position(surface->fix.status);
  }
}

}  // namespace

void publish_frame(const mode_s_frame& frame, const decoded_frame& decoded) {
  count_decoded(decoded);
  publish_detail_log(decoded);
  publish_table_update(decoded);
  publish_sbs_line(decoded);
  if (frame_is_forwarded(decoded)) publish_frame_relay(frame);
}
