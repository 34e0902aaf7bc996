#pragma once
// The truth file of the traffic generator read back: its flights and frames as
// key=value words.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace traffic {

// One "flight ..." or "frame ..." line.
struct truth_line {
  std::map<std::string, std::string> words;

  bool has(const std::string& key) const { return words.count(key) != 0; }
  const std::string& text(const std::string& key) const;  // "" when absent
  double number(const std::string& key) const;            // 0 when absent
};

struct truth {
  std::vector<truth_line> flights;
  std::vector<truth_line> frames;  // in the order of the recording

  // The flight with this address ("%06X"), or none.
  const truth_line* flight(const std::string& icao) const;
  // The frames of one address, in order, of one kind ("" for every kind).
  std::vector<const truth_line*> frames_of(const std::string& icao, const std::string& kind) const;
};

truth read_truth(const std::string& text);

}  // namespace traffic
