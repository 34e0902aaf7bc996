/*
 * Parses JSON text into json_value trees for tests of web data. json_reader walks the text once
 * with a single position and picks the object, array, string, literal or number reader from the
 * first character of each value. It fails the whole document on a syntax error, nesting beyond the
 * depth limit, a repeated object name, or text left after the value. operator[] returns a shared
 * null value for absent members.
 */
#include "support/json.h"

#include <cctype>
#include <cstdlib>

namespace support {

namespace {

// A code point of the Basic Multilingual Plane as UTF-8 (a browser escapes text
// such as "°" and "–" this way); a surrogate half stays a '?'.
void append_utf8(std::string& out, long code) {
  constexpr long kSurrogatesFirst = 0xD800, kSurrogatesLast = 0xDFFF;
  // Worked values: 0xB0 is below 0x800 and gives the two bytes 0xC2 0xB0, and 0x2013 gives the
  // three bytes 0xE2 0x80 0x93.
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code >= kSurrogatesFirst && code <= kSurrogatesLast) {
    out += '?';
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}


// Deep enough for any of the web data; bounds the recursion on hostile input.
constexpr int kMaxDepth = 32;

class json_reader {
 public:
  explicit json_reader(std::string_view text) : text_(text) {}

  std::optional<json_value> document() {
    json_value value;
    if (!read_value(value, 0)) return std::nullopt;
    skip_space();
    // Anything other than white space after the top value rejects the document; for example, "1 2"
    // fails.
    if (at_ != text_.size()) return std::nullopt;
    return value;
  }

 private:
  void skip_space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' ||
                                  text_[at_] == '\r')) {
      ++at_;
    }
  }
  bool take(char c) {
    skip_space();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // Skips no white space, because read_value has already done so before trying a literal.
  bool literal(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool read_value(json_value& value, int depth) {
    // The top value is at depth 0 and each enclosing array or object adds one, so a value nested
    // more than 32 levels deep fails instead of recursing further.
    if (depth > kMaxDepth) return false;
    skip_space();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '{') return read_object(value, depth);
    if (c == '[') return read_array(value, depth);
    if (c == '"') {
      value.type = json_value::kind::string;
      return read_string(value.text);
    }
    if (literal("null")) return true;
    if (literal("true") || literal("false")) {
      value.type = json_value::kind::boolean;
      // After either literal, at_ sits just past it. Only "true" ends in 'e' with those four
      // characters before at_, so "false" gives false.
      value.flag = text_[at_ - 1] == 'e' && text_.substr(at_ - 4, 4) == "true";
      return true;
    }
    return read_number(value);
  }

  bool read_number(json_value& value) {
    const std::size_t start = at_;
    if (at_ < text_.size() && text_[at_] == '-') ++at_;
    const auto digits = [this] {
      const std::size_t from = at_;
      while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_]))) ++at_;
      return at_ - from;
    };
    const std::size_t integer_start = at_;
    const std::size_t integer_digits = digits();
    if (integer_digits == 0) return false;
    // Rejects leading zeros such as "012", while "0" and "0.5" pass.
    if (integer_digits > 1 && text_[integer_start] == '0') return false;
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (digits() == 0) return false;
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
      if (digits() == 0) return false;
    }
    value.type = json_value::kind::number;
    // The digits are copied into a std::string because strtod needs NUL-terminated text and a
    // string_view is not.
    value.number = std::strtod(std::string(text_.substr(start, at_ - start)).c_str(), nullptr);
    return true;
  }

  bool read_string(std::string& out) {
    ++at_;  // the opening quote
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      // JSON requires control characters below 0x20 to be escaped, so a raw one inside a string
      // fails it.
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char escaped = text_[at_++];
      switch (escaped) {
        case '"': case '\\': case '/': out += escaped; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          if (at_ + 4 > text_.size()) return false;
          for (std::size_t i = 0; i < 4; ++i) {
            if (!std::isxdigit(static_cast<unsigned char>(text_[at_ + i]))) return false;
          }
          // All four digits were checked to be hexadecimal, so strtol reads all of them; for
          // example, "00b0" gives 0xB0.
          const long code = std::strtol(std::string(text_.substr(at_, 4)).c_str(), nullptr, 16);
          at_ += 4;
          append_utf8(out, code);
          break;
        }
        default:
          return false;
      }
    }
    return false;
  }

  bool read_array(json_value& value, int depth) {
    ++at_;
    value.type = json_value::kind::array;
    // take skips white space first, so "[ ]" is read as an empty array.
    if (take(']')) return true;
    do {
      json_value item;
      if (!read_value(item, depth + 1)) return false;
      value.items.push_back(std::move(item));
    } while (take(','));
    // The closing bracket must follow the last item. "[1,]" fails earlier, because read_value
    // finds no value at ']'.
    return take(']');
  }

  bool read_object(json_value& value, int depth) {
    ++at_;
    value.type = json_value::kind::object;
    if (take('}')) return true;
    do {
      skip_space();
      // Object names must be strings, and read_string expects at_ to be on the opening quote.
      if (at_ >= text_.size() || text_[at_] != '"') return false;
      std::string name;
      if (!read_string(name) || !take(':')) return false;
      json_value member;
      if (!read_value(member, depth + 1)) return false;
      // A repeated name is no valid data of ours.
      if (!value.members.emplace(std::move(name), std::move(member)).second) return false;
    } while (take(','));
    return take('}');
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

const json_value& json_value::operator[](const std::string& name) const {
  // Absent names get a reference to one static default value, so a chained lookup such as
  // v["a"]["b"] still works when "a" is missing.
  static const json_value kNull;
  const auto found = members.find(name);
  return found != members.end() ? found->second : kNull;
}

std::optional<json_value> parse_json(std::string_view text) { return json_reader(text).document(); }

}  // namespace support
