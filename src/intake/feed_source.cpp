/*
 * Provides an intake_source that reads a TCP feed and keeps it connected. Each read call steps a
 * phase machine from waiting, through an attempt running on a connect_attempt thread, to reading
 * the non-blocking socket. A failure, a closed connection or a long silence drops the socket, asks
 * reconnect_backoff for a delay, reports to the health monitor and logs; the next attempt starts
 * once that delay has passed. connect_feed runs on the attempt's thread, resolves the host and
 * tries each address in turn.
 */
#include "intake/feed_source.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <optional>

#include "base/log.h"
#include "base/test_hook.h"
#include "intake/connect_attempt.h"
#include "intake/reconnect_backoff.h"

namespace {

using std::chrono::steady_clock;

// The first byte of every binary record; it never appears in AVR text.
constexpr char kBinaryRecordStart = 0x1a;

// How long one second of the silence bounds lasts: a second, unless a test
// shortens it through kFeedSecondVariable.
steady_clock::duration silence_second() {
  if (const std::optional<long> milliseconds = test_hook_number(kFeedSecondVariable)) {
    return std::chrono::milliseconds(*milliseconds);
  }
  return std::chrono::seconds(1);
}

// Waits for a non-blocking connect to finish; 0 or the error number.
int finish_connect(int fd) {
  // Polls for writability for at most kFeedConnectTimeout, converted to milliseconds for poll;
  // when no descriptor is ready the wait timed out.
  pollfd waiting{fd, POLLOUT, 0};
  const auto timeout = std::chrono::milliseconds(kFeedConnectTimeout);
  const int ready = ::poll(&waiting, 1, static_cast<int>(timeout.count()));
  if (ready == 0) return ETIMEDOUT;
  if (ready < 0) return errno;
  int error = 0;
  socklen_t size = sizeof error;
  // Once the socket is writable, SO_ERROR holds the outcome of the connect, and 0 means it
  // succeeded.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) < 0) return errno;
  return error;
}

// A connected socket to one address, or invalid with the error number in `error`.
unique_fd connect_one(const addrinfo& address, int& error) {
  // Non-blocking, so connect returns at once with EINPROGRESS and finish_connect bounds the wait;
  // close-on-exec keeps the socket out of child processes.
  unique_fd socket(::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            address.ai_protocol));
  if (!socket) {
    error = errno;
    return socket;
  }
  if (::connect(socket.get(), address.ai_addr, address.ai_addrlen) < 0) {
    error = errno == EINPROGRESS ? finish_connect(socket.get()) : errno;
    // On failure the socket is closed and returned invalid, with `error` set.
    if (error != 0) socket.reset();
  }
  if (socket) {
    // A feed that vanishes without closing is still noticed, in time.
    const int on = 1;
    ::setsockopt(socket.get(), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  }
  return socket;
}

struct addrinfo_free {
  void operator()(addrinfo* list) const { ::freeaddrinfo(list); }
};

class feed_source final : public intake_source {
 public:
  // The silence second is read once, when the source is made.
  feed_source(feed_address address, health_monitor* health)
      : address_(std::move(address)), second_(silence_second()), health_(health) {}

  // Never blocks on the connection: the waiting and connecting phases return nothing until their
  // time or result comes, so the caller keeps polling.
  intake_read read(char* buffer, std::size_t capacity) override {
    const steady_clock::time_point now = steady_clock::now();
    switch (phase_) {
      case phase::waiting:
        // next_attempt_ starts at the clock's epoch, so the first call starts an attempt at once.
        if (now >= next_attempt_) start_attempt(now);
        return {};
      case phase::connecting:
        return finish_attempt(now);
      case phase::connected:
        return read_connected(buffer, capacity, now);
    }
    return {};
  }

  const char* advice_without_frames() const override {
    return "check that the feed serves AVR lines or binary records";
  }

  // Between connections the next attempt is due at a time, not on an event.
  int wait_fd() const override { return phase_ == phase::connected ? socket_.get() : -1; }

 private:
  enum class phase { waiting, connecting, connected };

  void start_attempt(steady_clock::time_point now) {
    // None when no thread could be made; the source then waits, just as after a failed connect.
    attempt_ = connect_attempt::start(address_);
    if (attempt_) {
      phase_ = phase::connecting;
    } else {
      retry_later(now, "cannot connect: no thread for the attempt");
    }
  }

  intake_read finish_attempt(steady_clock::time_point now) {
    std::optional<feed_connection> result = attempt_->take_result();
    // The attempt is still under way, so return nothing and ask again on the next call.
    if (!result) return {};
    feed_connection connection = std::move(*result);
    // The attempt's thread has finished, so dropping this shared pointer lets the attempt go.
    attempt_.reset();
    if (!connection.socket) {
      retry_later(now, connection.failure);
      return {};
    }
    socket_ = std::move(connection.socket);
    // Both the connection's duration and the silence are timed from here. The binary flag and the
    // silence warning start afresh for each connection.
    connected_at_ = now;
    last_byte_at_ = now;
    silence_told_ = false;
    binary_records_ = false;
    phase_ = phase::connected;
    log_printf(log_level::info, "Connected to feed %s", address_.text().c_str());
    if (health_ != nullptr) health_->note_feed(address_.text(), true, {});
    // The only path that returns no bytes with the second field true: the call on which the
    // connection is made.
    return {0, true};
  }

  intake_read read_connected(char* buffer, std::size_t capacity,
                             steady_clock::time_point now) {
    // The socket is non-blocking, so this returns at once with bytes, with -1 and EAGAIN when none
    // are waiting, or with 0 at end of stream.
    const ssize_t got = ::read(socket_.get(), buffer, capacity);
    if (got > 0) {
      const auto count = static_cast<std::size_t>(got);
      last_byte_at_ = now;
      silence_told_ = false;
      if (!binary_records_) {
        // Only the bytes just read are searched. Once a record start is seen, the flag stays set
        // until the next connection.
        binary_records_ = std::memchr(buffer, kBinaryRecordStart, count) != nullptr;
      }
      return {count, false};
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
      // The silence is checked only when there are no bytes to read.
      watch_silence(now);
      return {};
    }
    const std::string reason = got == 0 ? std::string("the feed closed the connection")
                                        : std::string("read failed: ") + std::strerror(errno);
    socket_.reset();
    // The backoff is told how long the connection lasted before retry_later takes the delay.
    backoff_.connection_ended(now - connected_at_);
    retry_later(now, reason);
    return {};
  }

  // Seconds of silence as the messages count them.
  long long silent_seconds(steady_clock::time_point now) const {
    // Duration division truncates: with second_ at 1 s, 2.9 s of silence counts as 2; with second_
    // shortened to 100 ms by the test hook, it counts as 29.
    return static_cast<long long>((now - last_byte_at_) / second_);
  }

  // Tells a silence once it lasts kFeedSilenceWarning; ends the connection once
  // it lasts its limit, and the back-off makes a new one.
  void watch_silence(steady_clock::time_point now) {
    const long long silent = silent_seconds(now);
    // A feed that has sent a binary record gets kBinaryFeedSilenceLimit instead of
    // kFeedSilenceLimit.
    const std::chrono::seconds limit =
        binary_records_ ? kBinaryFeedSilenceLimit : kFeedSilenceLimit;
    if (silent >= limit.count()) {
      socket_.reset();
      backoff_.connection_ended(now - connected_at_);
      retry_later(now, "no byte for " + std::to_string(limit.count()) +
                           " s, connection closed");
      return;
    }
    // The warning is logged once per silence, and any byte that arrives clears silence_told_.
    if (!silence_told_ && silent >= kFeedSilenceWarning.count()) {
      silence_told_ = true;
      log_printf(log_level::warning,
                 "Feed %s: no byte for %lld s; the connection is closed after %lld s of silence",
                 address_.text().c_str(), static_cast<long long>(kFeedSilenceWarning.count()),
                 static_cast<long long>(limit.count()));
    }
  }

  // Logs why there is no connection and when the next attempt follows.
  void retry_later(steady_clock::time_point now, const std::string& reason) {
    // next_delay is taken on every retry, including after a failed attempt that never connected.
    const std::chrono::seconds delay = backoff_.next_delay();
    next_attempt_ = now + delay;
    phase_ = phase::waiting;
    if (health_ != nullptr) health_->note_feed(address_.text(), false, reason);
    log_printf(log_level::error, "Feed %s: %s; next attempt in %lld s", address_.text().c_str(),
               reason.c_str(), static_cast<long long>(delay.count()));
  }

  feed_address address_;
  phase phase_ = phase::waiting;
  steady_clock::time_point next_attempt_{};
  steady_clock::time_point connected_at_{};
  steady_clock::time_point last_byte_at_{};
  steady_clock::duration second_;  // one second of the silence bounds
  bool silence_told_ = false;      // this silence has been told
  bool binary_records_ = false;    // the feed has sent a binary record
  std::shared_ptr<connect_attempt> attempt_;
  unique_fd socket_;
  reconnect_backoff backoff_;
  health_monitor* health_;
};

}  // namespace

feed_connection connect_feed(const feed_address& address) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int resolved = ::getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found);
  if (resolved != 0) {
    return {unique_fd(), std::string("cannot resolve host: ") + ::gai_strerror(resolved)};
  }
  // Frees the address list on every return below.
  const std::unique_ptr<addrinfo, addrinfo_free> addresses(found);
  int error = 0;
  // Tries each resolved address in order and returns the first connected socket; `error` keeps the
  // number from the last failure for the message.
  for (const addrinfo* each = addresses.get(); each != nullptr; each = each->ai_next) {
    unique_fd socket = connect_one(*each, error);
    if (socket) return {std::move(socket), {}};
  }
  return {unique_fd(), std::string("cannot connect: ") + std::strerror(error)};
}

std::unique_ptr<intake_source> make_feed_source(const feed_address& address,
                                                health_monitor* health) {
  return std::make_unique<feed_source>(address, health);
}
