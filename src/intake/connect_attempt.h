#pragma once
// One outgoing TCP connection attempt, made on a thread of its own so that a slow
// name lookup or connect never holds up the reader. The attempt may outlive its
// owner (the process stopping meanwhile); what it made is then closed when both
// let go.

#include <memory>
#include <mutex>
#include <optional>

#include "intake/feed_address.h"
#include "intake/feed_source.h"

class connect_attempt {
 public:
  // Starts resolving and connecting to `address` (connect_feed) on a detached
  // thread. None when no thread can be made.
  static std::shared_ptr<connect_attempt> start(const feed_address& address);

  // The connection or the reason there is none, once the attempt has ended; none
  // while it is still under way.
  std::optional<feed_connection> take_result();

 private:
  std::mutex lock_;
  bool done_ = false;
  feed_connection result_;
};
