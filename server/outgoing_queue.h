// What a participant's socket could not take at once, kept in order until the
// socket becomes writable again.
#pragma once

#include <cstddef>

// Most bytes one participant may have waiting. The relay stops receiving texts a
// little below it (while the slowest reader catches up), so memory stays bounded
// and no queue refuses a line.
inline constexpr std::size_t SLOT_QUEUE_LIMIT = 256 * 1024;

// A ring of SLOT_QUEUE_LIMIT bytes (rounded up to whole pages) mapped twice, back
// to back (mirrored_memory.h), so that the bytes waiting are always one contiguous
// run for a single send, even when they wrap past the ring's end. Appending copies
// the new bytes once and never moves those already waiting. The mapping is made at
// the first append and given back by clear(); pages the ring never reaches cost no
// memory, and an emptied queue starts again at the front.
class OutgoingQueue {
public:
    OutgoingQueue() = default;
    ~OutgoingQueue();
    OutgoingQueue(OutgoingQueue&& other) noexcept;
    OutgoingQueue& operator=(OutgoingQueue&& other) noexcept;
    OutgoingQueue(const OutgoingQueue&) = delete;
    OutgoingQueue& operator=(const OutgoingQueue&) = delete;

    bool empty() const { return head_ == tail_; }
    std::size_t size() const { return tail_ - head_; }
    // The size() waiting bytes, contiguous; valid until the next append, consume or clear.
    const char* data() const { return ring_ ? ring_ + head_ : nullptr; }

    // Appends all of bytes, or nothing and false when the queue would exceed
    // SLOT_QUEUE_LIMIT (or, never in practice, when its memory cannot be mapped).
    bool append(const char* bytes, std::size_t length);
    // Drops the first count bytes (they were sent).
    void consume(std::size_t count);
    // Empties the queue and gives its memory back.
    void clear();

private:
    char* ring_ = nullptr;      // capacity_ bytes, mapped a second time right after themselves
    std::size_t capacity_ = 0;
    std::size_t head_ = 0;      // first byte not yet sent; always below capacity_
    std::size_t tail_ = 0;      // one past the last byte; head_ <= tail_ <= head_ + capacity_
};
