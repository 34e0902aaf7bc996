#include "upload/snapshot_compress.h"

#include <bzlib.h>

#include "base/log.h"

namespace {

// bzip2 settings of the upload format: 500 kB blocks, quiet, default work factor.
constexpr int kBlockSize100k = 5;
constexpr int kVerbosity = 0;
constexpr int kWorkFactor = 30;

// Offsets just past each line end; a last line without its line feed counts too.
std::vector<std::size_t> line_ends(std::string_view text) {
  std::vector<std::size_t> ends;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t feed = text.find('\n', at);
    at = feed == std::string_view::npos ? text.size() : feed + 1;
    ends.push_back(at);
  }
  return ends;
}

// Cuts the lines of a text into compressed parts, taking as many lines per part
// as fit: doubling the count until it no longer fits, then halving the gap.
class part_cutter {
 public:
  part_cutter(std::string_view text, std::size_t limit)
      : text_(text), limit_(limit), ends_(line_ends(text)) {}

  std::vector<std::vector<std::uint8_t>> cut() {
    std::vector<std::vector<std::uint8_t>> parts;
    std::size_t first = 0;
    while (first < ends_.size()) {
      std::size_t taken = 0;
      std::optional<std::vector<std::uint8_t>> body = largest_part(first, taken);
      if (body) {
        parts.push_back(std::move(*body));
      } else {
        log_printf(log_level::warning, "Snapshot line too long to upload");
        taken = 1;
      }
      first += taken;
    }
    return parts;
  }

 private:
  std::optional<std::vector<std::uint8_t>> compress_lines(std::size_t first,
                                                          std::size_t count) const {
    const std::size_t begin = first == 0 ? 0 : ends_[first - 1];
    const std::size_t end = ends_[first + count - 1];
    return compress_snapshot_text(text_.substr(begin, end - begin), limit_);
  }

  // The compressed form of the most lines from `first` on that fit; `taken` says
  // how many. Nothing when not even one line fits.
  std::optional<std::vector<std::uint8_t>> largest_part(std::size_t first,
                                                        std::size_t& taken) const {
    const std::size_t available = ends_.size() - first;
    std::optional<std::vector<std::uint8_t>> best = compress_lines(first, 1);
    if (!best) return std::nullopt;
    std::size_t fits = 1;
    std::size_t fails = available + 1;  // smallest count known not to fit
    while (fits < available) {
      const std::size_t trial = fits * 2 < available ? fits * 2 : available;
      auto body = compress_lines(first, trial);
      if (!body) {
        fails = trial;
        break;
      }
      best = std::move(body);
      fits = trial;
    }
    while (fails - fits > 1 && fits < available) {
      const std::size_t trial = fits + (fails - fits) / 2;
      auto body = compress_lines(first, trial);
      if (body) {
        best = std::move(body);
        fits = trial;
      } else {
        fails = trial;
      }
    }
    taken = fits;
    return best;
  }

  std::string_view text_;
  std::size_t limit_;
  std::vector<std::size_t> ends_;
};

}  // namespace

std::optional<std::vector<std::uint8_t>> compress_snapshot_text(std::string_view text,
                                                                std::size_t limit) {
  std::vector<std::uint8_t> body(limit);
  unsigned int length = static_cast<unsigned int>(limit);
  // The compressor reads its source without changing it; its interface is older
  // than const.
  // An empty view may have no storage at all, which the compressor refuses.
  char* source = const_cast<char*>(text.empty() ? "" : text.data());
  const int result = BZ2_bzBuffToBuffCompress(
      reinterpret_cast<char*>(body.data()), &length, source,
      static_cast<unsigned int>(text.size()), kBlockSize100k, kVerbosity, kWorkFactor);
  if (result != BZ_OK) return std::nullopt;
  body.resize(length);
  return body;
}

std::vector<std::vector<std::uint8_t>> compress_snapshot_parts(std::string_view text,
                                                               std::size_t limit) {
  if (auto whole = compress_snapshot_text(text, limit)) {
    std::vector<std::vector<std::uint8_t>> parts;
    parts.push_back(std::move(*whole));
    return parts;
  }
  return part_cutter(text, limit).cut();
}
