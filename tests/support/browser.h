#pragma once
// A headless Chromium driven through its DevTools pipe, for tests of the web page
// that need more than the page's final text: what a script on the page measures
// (sizes, positions), and real mouse clicks. Host names resolve to nothing, so the
// browser reaches loopback only. Every wait is bounded; the browser is killed
// with its object.

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

#include "support/json.h"

namespace support {

inline constexpr char kChromiumPath[] = "/usr/bin/chromium";

struct browser_window {
  int width = 1280;
  int height = 800;
  bool phone = false;  // a touch screen that honours the page's viewport
};

class headless_browser {
 public:
  // Starts the browser with its profile in `profile_dir` and opens one blank tab
  // of this size. ready() tells whether that worked; error() why not.
  headless_browser(const std::string& profile_dir, browser_window window,
                   std::chrono::milliseconds timeout);
  ~headless_browser();
  headless_browser(const headless_browser&) = delete;
  headless_browser& operator=(const headless_browser&) = delete;

  bool ready() const { return !session_.empty(); }
  const std::string& error() const { return error_; }

  // Loads `url` in the tab (returns once the browser took the request).
  bool open(const std::string& url);
  // The value of a JavaScript expression in the page (promises awaited), as JSON;
  // none when it threw or the browser did not answer within the timeout.
  std::optional<json_value> evaluate(const std::string& expression);
  // Waits until the expression is true, checking every few hundred milliseconds.
  bool wait_for(const std::string& expression, std::chrono::milliseconds timeout);
  // Saves what the tab shows as a PNG file.
  bool screenshot(const std::string& path);
  // A left click at this point of the viewport, pressed and released as a mouse does.
  bool click(double x, double y);

 private:
  std::optional<json_value> call(const std::string& method, const std::string& params,
                                 bool in_tab);
  bool send(const std::string& message);
  std::optional<json_value> receive_answer(int id);

  pid_t pid_ = -1;
  int to_browser_ = -1;
  int from_browser_ = -1;
  std::string buffered_;
  std::string session_;
  std::string error_;
  int next_id_ = 1;
  std::chrono::milliseconds timeout_;
};

// `text` as a JSON string, quotes included.
std::string json_quoted(const std::string& text);

}  // namespace support
