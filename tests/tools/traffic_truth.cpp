/*
 * Parses truth text line by line: the first word of each line picks flights or frames, and any
 * other first word discards the line. The remaining key=value words fill one map per line, which
 * the lookups then scan in file order, by address and by kind.
 */
#include "traffic_truth.h"

#include <cstdlib>
#include <sstream>

namespace traffic {

const std::string& truth_line::text(const std::string& key) const {
  // A function-local static gives a lasting object to return by reference for an absent key, so
  // callers get "" without a dangling reference.
  static const std::string kNone;
  const auto found = words.find(key);
  return found == words.end() ? kNone : found->second;
}

double truth_line::number(const std::string& key) const { return std::atof(text(key).c_str()); }

const truth_line* truth::flight(const std::string& icao) const {
  for (const truth_line& line : flights) {
    if (line.text("icao") == icao) return &line;
  }
  return nullptr;
}

std::vector<const truth_line*> truth::frames_of(const std::string& icao, const std::string& kind) const {
  std::vector<const truth_line*> found;
  for (const truth_line& line : frames) {
    if (line.text("icao") == icao && (kind.empty() || line.text("kind") == kind)) found.push_back(&line);
  }
  return found;
}

truth read_truth(const std::string& text) {
  truth result;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string what;
    words >> what;
    truth_line parsed;
    for (std::string word; words >> word;) {
      const std::size_t equals = word.find('=');
      // Words without an equals sign are dropped. A repeated key keeps its last value, and "a=b=c"
      // stores key a with value "b=c" because only the first '=' splits.
      if (equals != std::string::npos) parsed.words[word.substr(0, equals)] = word.substr(equals + 1);
    }
    if (what == "flight") result.flights.push_back(std::move(parsed));
    if (what == "frame") result.frames.push_back(std::move(parsed));
  }
  return result;
}

}  // namespace traffic
