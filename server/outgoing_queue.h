// What a participant's socket could not take at once, kept in order until the
// socket becomes writable again.
#pragma once

#include <cstddef>
#include <memory>

// Most bytes one participant may have waiting. The relay stops receiving texts a
// little below it (while the slowest reader catches up), so memory stays bounded
// and no queue refuses a line.
inline constexpr std::size_t SLOT_QUEUE_LIMIT = 256 * 1024;

// A ring of SLOT_QUEUE_LIMIT bytes: appending copies the new bytes once and never
// moves those already waiting. When the waiting bytes wrap past the ring's end
// they are two runs, the one up to the end first, which a flush sends in one call
// (net::sendPiecesWithoutWaiting). The ring is allocated at the first append and given back by clear(); an
// emptied queue starts again at the front, so pages it never reaches cost no memory.
class OutgoingQueue {
public:
    struct Run {
        const char* bytes;
        std::size_t length;
    };

    OutgoingQueue() = default;
    OutgoingQueue(OutgoingQueue&& other) noexcept;
    OutgoingQueue& operator=(OutgoingQueue&& other) noexcept;
    OutgoingQueue(const OutgoingQueue&) = delete;
    OutgoingQueue& operator=(const OutgoingQueue&) = delete;

    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    // The waiting bytes from the first one up to the ring's end, or all of them when
    // they do not wrap; the rest, if any, is secondRun(). Valid until the next change.
    Run firstRun() const;
    Run secondRun() const;

    // Appends all of bytes, or nothing and false when the queue would exceed
    // SLOT_QUEUE_LIMIT (or, never in practice, when its memory cannot be had).
    bool append(const char* bytes, std::size_t length);
    // Drops the first count bytes (they were sent).
    void consume(std::size_t count);
    // Empties the queue and gives its memory back.
    void clear();

private:
    std::unique_ptr<char[]> ring_;   // SLOT_QUEUE_LIMIT bytes once anything was appended
    std::size_t head_ = 0;           // first byte not yet sent; always below SLOT_QUEUE_LIMIT
    std::size_t size_ = 0;           // bytes waiting from head_ on, wrapping to the front
};
