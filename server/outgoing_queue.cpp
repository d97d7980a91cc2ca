/*
 * Holds waiting bytes in a ring: append() writes at head_ + size_ and consume() advances head_,
 * both folding at SLOT_QUEUE_LIMIT. Sending firstRun() before secondRun() keeps the order;
 * consume() then takes the count sent. Only size_ tells empty from full, as both put the tail on
 * head_.
 */
#include "outgoing_queue.h"

#include <cstring>
#include <new>
#include <utility>

// Zeroed counters match the source's now null ring, leaving it a usable empty queue.
OutgoingQueue::OutgoingQueue(OutgoingQueue&& other) noexcept
    : ring_(std::move(other.ring_)), head_(std::exchange(other.head_, 0)), size_(std::exchange(other.size_, 0)) {}

OutgoingQueue& OutgoingQueue::operator=(OutgoingQueue&& other) noexcept {
    if (this != &other) {
        ring_ = std::move(other.ring_);
        head_ = std::exchange(other.head_, 0);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

OutgoingQueue::Run OutgoingQueue::firstRun() const {
    std::size_t toEnd = SLOT_QUEUE_LIMIT - head_;
    return {ring_ ? ring_.get() + head_ : nullptr, size_ < toEnd ? size_ : toEnd};
}

OutgoingQueue::Run OutgoingQueue::secondRun() const {
    std::size_t toEnd = SLOT_QUEUE_LIMIT - head_;
    return {ring_.get(), size_ > toEnd ? size_ - toEnd : 0};
}

bool OutgoingQueue::append(const char* bytes, std::size_t length) {
    // Subtracting cannot wrap, since size_ never exceeds the limit; length + size_ could.
    if (length > SLOT_QUEUE_LIMIT - size_) return false;
    if (length == 0) return true;
    if (!ring_) {
        ring_.reset(new (std::nothrow) char[SLOT_QUEUE_LIMIT]);
        if (!ring_) return false;
    }
    std::size_t tail = head_ + size_;
    if (tail >= SLOT_QUEUE_LIMIT) tail -= SLOT_QUEUE_LIMIT;
    std::size_t toEnd = SLOT_QUEUE_LIMIT - tail;
    std::size_t first = length < toEnd ? length : toEnd;
    std::memcpy(ring_.get() + tail, bytes, first);
    // With tail 262140 and length 10, 4 bytes fill the end and 6 land here.
    std::memcpy(ring_.get(), bytes + first, length - first);
    size_ += length;
    return true;
}

void OutgoingQueue::consume(std::size_t count) {
    // Clamped so that size_ cannot wrap below zero.
    if (count > size_) count = size_;
    size_ -= count;
    head_ += count;
    if (head_ >= SLOT_QUEUE_LIMIT) head_ -= SLOT_QUEUE_LIMIT;
    // Back to the front: a queue that empties after every flush keeps using its first pages.
    if (size_ == 0) head_ = 0;
}

void OutgoingQueue::clear() {
    ring_.reset();
    head_ = size_ = 0;
}
