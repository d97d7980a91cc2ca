#include "outgoing_queue.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace {

std::size_t ringCapacity() {
    long page = sysconf(_SC_PAGESIZE);
    std::size_t pageSize = page > 0 ? static_cast<std::size_t>(page) : 4096;
    return (SLOT_QUEUE_LIMIT + pageSize - 1) / pageSize * pageSize;
}

// Maps capacity bytes of shared memory twice in a row: byte k and byte capacity + k
// are the same byte. mremap() with an old size of 0 duplicates a shared mapping, so
// no descriptor is needed (the server may have none left when a queue first fills).
// Returns the start, or nullptr.
char* mapMirroredRing(std::size_t capacity) {
    // Reserve both halves first, so that nothing else can land in the second.
    void* area = mmap(nullptr, 2 * capacity, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (area == MAP_FAILED) return nullptr;
    char* start = static_cast<char*>(area);
    if (mmap(start, capacity, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED ||
        mremap(start, 0, capacity, MREMAP_MAYMOVE | MREMAP_FIXED, start + capacity) == MAP_FAILED) {
        munmap(area, 2 * capacity);
        return nullptr;
    }
    return start;
}

}  // namespace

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
        std::size_t capacity = ringCapacity();
        ring_ = mapMirroredRing(capacity);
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
    if (ring_) munmap(ring_, 2 * capacity_);
    ring_ = nullptr;
    capacity_ = 0;
    head_ = tail_ = 0;
}
