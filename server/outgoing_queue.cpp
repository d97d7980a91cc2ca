#include "outgoing_queue.h"

#include "mirrored_memory.h"

#include <cstring>
#include <utility>

OutgoingQueue::~OutgoingQueue() { clear(); }

OutgoingQueue::OutgoingQueue(OutgoingQueue&& other) noexcept
    : ring_(std::exchange(other.ring_, nullptr)),
      capacity_(std::exchange(other.capacity_, 0)),
      head_(std::exchange(other.head_, 0)),
      tail_(std::exchange(other.tail_, 0)) {}

OutgoingQueue& OutgoingQueue::operator=(OutgoingQueue&& other) noexcept {
    if (this != &other) {
        clear();
        ring_ = std::exchange(other.ring_, nullptr);
        capacity_ = std::exchange(other.capacity_, 0);
        head_ = std::exchange(other.head_, 0);
        tail_ = std::exchange(other.tail_, 0);
    }
    return *this;
}

bool OutgoingQueue::append(const char* bytes, std::size_t length) {
    if (size() + length > SLOT_QUEUE_LIMIT) return false;
    if (length == 0) return true;
    if (!ring_) {
        std::size_t capacity = memory::mirroredSize(SLOT_QUEUE_LIMIT);
        ring_ = memory::mapMirrored(capacity);
        if (!ring_) return false;
        capacity_ = capacity;
    }
    // tail_ + length <= head_ + capacity_ < 2 * capacity_: within the two mappings.
    std::memcpy(ring_ + tail_, bytes, length);
    tail_ += length;
    return true;
}

void OutgoingQueue::consume(std::size_t count) {
    if (count > size()) count = size();
    head_ += count;
    if (head_ == tail_) {
        // Back to the front: a queue that empties after every pass keeps using its first pages.
        head_ = tail_ = 0;
    } else if (head_ >= capacity_) {
        head_ -= capacity_;
        tail_ -= capacity_;
    }
}

void OutgoingQueue::clear() {
    memory::unmapMirrored(ring_, capacity_);
    ring_ = nullptr;
    capacity_ = 0;
    head_ = tail_ = 0;
}
