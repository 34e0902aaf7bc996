/*
 * Runs connect_feed on a detached thread that shares ownership of the attempt, and stores the
 * result under the lock. take_result hands the result over once and clears done_, so every later
 * call returns none.
 */
#include "intake/connect_attempt.h"

#include <system_error>
#include <thread>
#include <utility>

std::shared_ptr<connect_attempt> connect_attempt::start(const feed_address& address) {
  auto attempt = std::make_shared<connect_attempt>();
  try {
    std::thread([attempt, address] {
      feed_connection connection = connect_feed(address);
      const std::lock_guard<std::mutex> hold(attempt->lock_);
      attempt->result_ = std::move(connection);
      attempt->done_ = true;
    }).detach();
  } catch (const std::system_error&) {
    return nullptr;
  }
  return attempt;
}

std::optional<feed_connection> connect_attempt::take_result() {
  const std::lock_guard<std::mutex> hold(lock_);
  if (!done_) return std::nullopt;
  done_ = false;
  return std::move(result_);
}
