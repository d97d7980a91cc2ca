// What a participant's socket could not take at once, kept in order until the
// socket becomes writable again.
#pragma once

#include <cstddef>
#include <vector>

// Most bytes one participant may have waiting. The relay stops receiving texts a
// little below it (while the slowest reader catches up), so memory stays bounded
// and no queue refuses a line.
inline constexpr std::size_t SLOT_QUEUE_LIMIT = 256 * 1024;

class OutgoingQueue {
public:
    bool empty() const { return head_ == bytes_.size(); }
    std::size_t size() const { return bytes_.size() - head_; }
    const char* data() const { return bytes_.data() + head_; }

    // Appends all of bytes, or nothing and false when the queue would exceed SLOT_QUEUE_LIMIT.
    bool append(const char* bytes, std::size_t length);
    // Drops the first count bytes (they were sent).
    void consume(std::size_t count);
    // Empties the queue and gives its memory back.
    void clear();

private:
    std::vector<char> bytes_;
    std::size_t head_ = 0;   // first byte not yet sent
};
