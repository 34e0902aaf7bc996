#pragma once
// Growable first-in first-out byte buffer: producers append at the end, consumers
// take from the front. The contents are always followed by a NUL byte, so text
// queues can be handed to string functions as they stand.
//
// Taking from the front only moves a read offset, so draining a large queue in
// pieces costs what is taken, not what remains. The contents go back to the start
// of the block when they empty (for free) or when an append finds no room behind
// them (one move of what is left, before any growth).

#include <cstdint>
#include <cstdlib>
#include <memory>

// A queue never grows beyond this many bytes (terminator included).
inline constexpr std::uint32_t kByteQueueLimit = 3'276'800;
// Room added beyond what an append needs, so that appends are amortised.
inline constexpr std::uint32_t kByteQueueSlack = 2048;

struct byte_queue {
  struct free_block {
    void operator()(char* p) const { std::free(p); }
  };
  std::unique_ptr<char, free_block> block;  // null until the first append
  std::uint32_t capacity = 0;  // size of the block
  std::uint32_t length = 0;    // bytes held, the terminator not counted
  std::uint32_t front = 0;     // where the contents begin in the block

  // The contents, followed by their terminator; null before the first append.
  char* data() const { return block == nullptr ? nullptr : block.get() + front; }
};

// Appends count bytes from source (count zeros when source is null), all or none.
// False, with the queue unchanged, when it would exceed its limit or memory runs out.
bool byte_queue_append(byte_queue& queue, const void* source, std::uint32_t count);
// Removes up to count bytes from the front, copying them to destination when it is
// not null. Returns the number removed.
std::uint32_t byte_queue_consume(byte_queue& queue, void* destination, std::uint32_t count);
// Frees the block and empties the queue.
void byte_queue_clear(byte_queue& queue);
