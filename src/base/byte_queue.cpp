#include "base/byte_queue.h"

#include <cstring>
#include <optional>

namespace {

// New capacity for an append that needs `need` bytes; none when it cannot fit.
std::optional<std::uint32_t> grown_capacity(std::uint64_t need) {
  if (need > kByteQueueLimit) return std::nullopt;
  const std::uint64_t roomy = need - 1 + kByteQueueSlack;
  return static_cast<std::uint32_t>(roomy > kByteQueueLimit ? need : roomy);
}

// Moves the contents and their terminator to the start of the block.
void compact(byte_queue& queue) {
  if (queue.front == 0) return;
  std::memmove(queue.block.get(), queue.block.get() + queue.front, queue.length + 1);
  queue.front = 0;
}

bool grow(byte_queue& queue, std::uint32_t new_capacity) {
  void* resized = std::realloc(queue.block.get(), new_capacity);
  if (resized == nullptr) return false;  // the old block stays as it was
  if (queue.block == nullptr) queue.length = 0;
  (void)queue.block.release();
  queue.block.reset(static_cast<char*>(resized));
  queue.capacity = new_capacity;
  return true;
}

}  // namespace

bool byte_queue_append(byte_queue& queue, const void* source, std::uint32_t count) {
  const std::uint64_t need = std::uint64_t{queue.length} + count + 1;
  if (need > queue.capacity) {
    const std::optional<std::uint32_t> new_capacity = grown_capacity(need);
    if (!new_capacity) return false;
    // Compacting first lets realloc copy the contents where they belong; a failed
    // resize leaves them moved but whole.
    if (queue.block != nullptr) compact(queue);
    if (!grow(queue, *new_capacity)) return false;
  } else if (queue.front + need > queue.capacity) {
    compact(queue);
  }
  char* end = queue.data() + queue.length;
  if (source != nullptr) {
    std::memcpy(end, source, count);
  } else {
    std::memset(end, 0, count);
  }
  queue.length += count;
  queue.data()[queue.length] = '\0';
  return true;
}

std::uint32_t byte_queue_consume(byte_queue& queue, void* destination, std::uint32_t count) {
  const std::uint32_t taken = count < queue.length ? count : queue.length;
  if (taken == 0) return 0;
  if (destination != nullptr) std::memcpy(destination, queue.data(), taken);
  queue.length -= taken;
  // The terminator behind the contents is still in place.
  queue.front = queue.length == 0 ? 0 : queue.front + taken;
  queue.data()[queue.length] = '\0';
  return taken;
}

void byte_queue_clear(byte_queue& queue) {
  queue.block.reset();
  queue.capacity = 0;
  queue.length = 0;
  queue.front = 0;
}
