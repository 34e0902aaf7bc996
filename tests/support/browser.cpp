/*
 * Runs a headless Chromium as a child process and talks the DevTools protocol to it over two
 * pipes. Each command is JSON ending in a NUL byte and carries a fresh id. receive_answer buffers
 * what the browser writes, splits it at NUL bytes, and drops messages with other ids until the
 * answer comes or the timeout runs out. The constructor forks, execs, creates one blank target,
 * attaches to it, and sets the window metrics. A stored session id is what makes ready() true, and
 * every tab call carries that id. The destructor closes both pipe ends and kills and reaps the
 * child.
 */
#include "support/browser.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string_view>
#include <thread>
#include <vector>

namespace support {

namespace {

// The DevTools pipe: the browser reads commands from descriptor 3 and writes
// answers and events to descriptor 4, each message ending in a NUL byte.
constexpr int kBrowserReads = 3;
constexpr int kBrowserWrites = 4;
// Any free number from 10 up is above both 3 and 4, so the pipe ends can be copied there before
// dup2 overwrites 3 and 4.
constexpr int kFirstSpareFd = 10;
// Pause between evaluations in wait_for.
constexpr std::chrono::milliseconds kPollInterval{200};

using clock_type = std::chrono::steady_clock;

// Only async-signal-safe calls between fork and exec.
[[noreturn]] void exec_browser(int command_end, int answer_end, int log_fd, char* const argv[]) {
  // Moved out of the way first: either end may already sit on 3 or 4.
  const int commands = ::fcntl(command_end, F_DUPFD, kFirstSpareFd);
  const int answers = ::fcntl(answer_end, F_DUPFD, kFirstSpareFd);
  // stdin becomes /dev/null, and stdout and stderr become the log file. If the log could not be
  // opened, log_fd is negative, dup2 fails, and the child exits 127. After the dup2 calls,
  // close_range shuts every descriptor above 4, including the spare copies.
  const int null_fd = ::open("/dev/null", O_RDONLY);
  if (commands < 0 || answers < 0 || null_fd < 0 || ::dup2(null_fd, STDIN_FILENO) < 0 ||
      ::dup2(log_fd, STDOUT_FILENO) < 0 || ::dup2(log_fd, STDERR_FILENO) < 0 ||
      ::dup2(commands, kBrowserReads) < 0 || ::dup2(answers, kBrowserWrites) < 0) {
    ::_exit(127);
  }
  ::close_range(kBrowserWrites + 1, ~0U, 0);
  ::execv(argv[0], argv);
  ::_exit(127);
}

// RFC 4648 base64 to bytes; characters outside the alphabet are skipped.
std::string from_base64(const std::string& text) {
  // Each alphabet character adds 6 bits, and a byte is emitted whenever 8 or more are pending. For
  // example, 'T' (19) and 'W' (22) give count 12, so (19 << 6 | 22) >> 4 = 77 is emitted and 4
  // bits remain. '=' padding is not in the alphabet and is skipped. Bits shifted out of the top of
  // the 32-bit value are never needed.
  static constexpr std::string_view kAlphabet =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  std::uint32_t bits = 0;
  int count = 0;
  for (const char c : text) {
    const auto value = kAlphabet.find(c);
    if (value == std::string_view::npos) continue;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return bytes;
}

}  // namespace

std::string json_quoted(const std::string& text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

headless_browser::headless_browser(const std::string& profile_dir, browser_window window,
                                   std::chrono::milliseconds timeout)
    : timeout_(timeout) {
  // The test writes commands[1] and the browser reads commands[0]; the browser writes answers[1]
  // and the test reads answers[0]. O_CLOEXEC keeps these ends out of the exec'd browser except for
  // the copies that dup2 makes in the child.
  int commands[2], answers[2];
  if (::pipe2(commands, O_CLOEXEC) != 0) return;
  if (::pipe2(answers, O_CLOEXEC) != 0) {
    ::close(commands[0]);
    ::close(commands[1]);
    return;
  }
  const std::string log_path = profile_dir + ".log";
  const int log_fd = ::open(log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  std::vector<std::string> words = {
      kChromiumPath, "--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
      "--no-first-run", "--disable-background-networking", "--disable-component-update",
      "--disable-sync", "--remote-debugging-pipe",
      // Every host name fails: the public tile server is never contacted.
      "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
      "--user-data-dir=" + profile_dir,
      "--window-size=" + std::to_string(window.width) + "," + std::to_string(window.height),
      "about:blank"};
  std::vector<char*> argv;
  // argv points into words, which stays alive through the fork and the exec in the child.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // The child never returns from exec_browser, so everything below runs only in the parent.
  pid_ = ::fork();
  if (pid_ == 0) exec_browser(commands[0], answers[1], log_fd, argv.data());
  ::close(commands[0]);
  ::close(answers[1]);
  if (log_fd >= 0) ::close(log_fd);
  // These ends are stored even when fork failed, so the destructor closes them. call refuses to
  // run while pid_ is not positive.
  to_browser_ = commands[1];
  from_browser_ = answers[0];
  if (pid_ < 0) {
    error_ = "fork failed";
    return;
  }

  // A browser-level call, sent without a session id.
  const std::optional<json_value> target =
      call("Target.createTarget", "{\"url\":\"about:blank\"}", false);
  if (!target) {
    error_ = "no answer to Target.createTarget";
    return;
  }
  const std::optional<json_value> attached = call(
      "Target.attachToTarget",
      "{\"targetId\":" + json_quoted((*target)["targetId"].text) + ",\"flatten\":true}", false);
  // A missing session id leaves session_ empty, so ready() stays false.
  if (!attached || (*attached)["sessionId"].text.empty()) {
    error_ = "no answer to Target.attachToTarget";
    return;
  }
  session_ = (*attached)["sessionId"].text;
  const std::string metrics = "{\"width\":" + std::to_string(window.width) +
                              ",\"height\":" + std::to_string(window.height) +
                              ",\"deviceScaleFactor\":1,\"mobile\":" +
                              (window.phone ? "true" : "false") + "}";
  // When the metrics are refused, the session is cleared, so ready() is false and open and
  // evaluate refuse to run.
  if (!call("Emulation.setDeviceMetricsOverride", metrics, true)) {
    error_ = "the window size was refused";
    session_.clear();
  }
}

// SIGKILL and then waitpid, so the browser neither outlives the object nor stays a zombie.
headless_browser::~headless_browser() {
  if (to_browser_ >= 0) ::close(to_browser_);
  if (from_browser_ >= 0) ::close(from_browser_);
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

// Adds the NUL terminator and writes until every byte is out, retrying partial writes. A write
// that returns 0 or less ends the call with false.
bool headless_browser::send(const std::string& message) {
  std::string bytes = message;
  bytes += '\0';
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t wrote = ::write(to_browser_, bytes.data() + sent, bytes.size() - sent);
    if (wrote <= 0) return false;
    sent += static_cast<std::size_t>(wrote);
  }
  return true;
}

std::optional<json_value> headless_browser::receive_answer(int id) {
  // One deadline covers the whole wait, not each read.
  const auto deadline = clock_type::now() + timeout_;
  for (;;) {
    // Every complete message in the buffer is parsed and erased, matched or not. Events and
    // answers to other ids are lost, and unparsable text is skipped.
    for (auto end = buffered_.find('\0'); end != std::string::npos; end = buffered_.find('\0')) {
      const std::optional<json_value> message = parse_json(std::string_view(buffered_).substr(0, end));
      buffered_.erase(0, end + 1);
      if (!message || !message->has("id") || (*message)["id"].number != id) continue;  // an event
      // An error answer gives none, just as a timeout does.
      if (message->has("error")) return std::nullopt;
      return (*message)["result"];
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{from_browser_, POLLIN, 0};
    // The time left is recomputed each round, so the total wait never exceeds timeout_. A poll
    // that times out or fails ends the wait.
    if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
    char chunk[65536];
    const ssize_t got = ::read(from_browser_, chunk, sizeof chunk);
    // End of file means the browser closed its end of the pipe.
    if (got <= 0) return std::nullopt;
    buffered_.append(chunk, static_cast<std::size_t>(got));
  }
}

// ids count up from 1 for each object. params must already be JSON object text, because it is
// pasted into the message as it stands.
std::optional<json_value> headless_browser::call(const std::string& method,
                                                 const std::string& params, bool in_tab) {
  if (pid_ <= 0) return std::nullopt;
  const int id = next_id_++;
  std::string message = "{\"id\":" + std::to_string(id) + ",\"method\":" + json_quoted(method) +
                        ",\"params\":" + params;
  if (in_tab) message += ",\"sessionId\":" + json_quoted(session_);
  message += "}";
  if (!send(message)) return std::nullopt;
  return receive_answer(id);
}

bool headless_browser::open(const std::string& url) {
  return ready() && call("Page.navigate", "{\"url\":" + json_quoted(url) + "}", true).has_value();
}

// returnByValue makes the browser send the value itself as JSON. A thrown exception shows up as
// exceptionDetails and gives none.
std::optional<json_value> headless_browser::evaluate(const std::string& expression) {
  if (!ready()) return std::nullopt;
  const std::optional<json_value> answer = call(
      "Runtime.evaluate",
      "{\"expression\":" + json_quoted(expression) + ",\"returnByValue\":true,\"awaitPromise\":true}",
      true);
  if (!answer || answer->has("exceptionDetails")) return std::nullopt;
  return (*answer)["result"]["value"];
}

// Boolean(...) turns any truthy value into true. A failed evaluation counts as false and polling
// goes on, and the expression is checked at least once even with a zero timeout.
bool headless_browser::wait_for(const std::string& expression, std::chrono::milliseconds timeout) {
  const auto deadline = clock_type::now() + timeout;
  for (;;) {
    const std::optional<json_value> value = evaluate("Boolean(" + expression + ")");
    if (value && value->flag) return true;
    if (clock_type::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

// The PNG arrives as base64 in data. The result is false when data is missing or empty, or when
// the file stream reports an error after writing.
bool headless_browser::screenshot(const std::string& path) {
  const std::optional<json_value> shot = call("Page.captureScreenshot", "{\"format\":\"png\"}", true);
  if (!shot || (*shot)["data"].text.empty()) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file << from_base64((*shot)["data"].text);
  return static_cast<bool>(file);
}

// std::to_string prints the coordinates with six decimals. The release is sent only when the press
// was answered, because && stops at the first failure.
bool headless_browser::click(double x, double y) {
  const std::string at = "\"x\":" + std::to_string(x) + ",\"y\":" + std::to_string(y) +
                         ",\"button\":\"left\",\"clickCount\":1";
  return call("Input.dispatchMouseEvent", "{\"type\":\"mousePressed\"," + at + "}", true) &&
         call("Input.dispatchMouseEvent", "{\"type\":\"mouseReleased\"," + at + "}", true);
}

}  // namespace support
