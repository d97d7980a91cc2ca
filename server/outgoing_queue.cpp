#include "outgoing_queue.h"

bool OutgoingQueue::append(const char* bytes, std::size_t length) {
    if (size() + length > SLOT_QUEUE_LIMIT) return false;
    // Move the unsent bytes to the front before growing, so the vector stays within the limit.
    if (head_ > 0 && bytes_.size() + length > bytes_.capacity()) {
        bytes_.erase(bytes_.begin(), bytes_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
    }
    bytes_.insert(bytes_.end(), bytes, bytes + length);
    return true;
}

void OutgoingQueue::consume(std::size_t count) {
    if (count > size()) count = size();
    head_ += count;
    if (head_ == bytes_.size()) {
        bytes_.clear();
        head_ = 0;
    }
}

void OutgoingQueue::clear() {
    std::vector<char>().swap(bytes_);
    head_ = 0;
}
