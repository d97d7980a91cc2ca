/*
 * A ring of fixed slots: push writes behind the newest text, unsent hands out the rest of the
 * oldest, and advance records what the socket took and pops a text that is finished. Which bytes
 * are valid follows from first, count, written and lengths alone, so pop and clear leave the old
 * bytes in their slots.
 */
#include "send_queue.h"

#include <cstring>

namespace sendqueue {

bool isFull(const SendQueue& queue) { return queue.count == SEND_QUEUE_LENGTH; }

bool isEmpty(const SendQueue& queue) { return queue.count == 0; }

bool push(SendQueue& queue, const char* bytes, std::size_t length) {
    if (isFull(queue) || length == 0 || length > CHAT_TEXT_MAX_LENGTH) return false;
    // The slot wraps around: with first 6 and count 3, 9 % 8 gives slot 1.
    const std::size_t slot = (queue.first + queue.count) % SEND_QUEUE_LENGTH;
    std::memcpy(queue.texts[slot], bytes, length);
    queue.lengths[slot] = length;
    ++queue.count;
    return true;
}

const char* unsent(const SendQueue& queue, std::size_t* length) {
    if (isEmpty(queue)) {
        *length = 0;
        return queue.texts[queue.first];
    }
    *length = queue.lengths[queue.first] - queue.written;
    return queue.texts[queue.first] + queue.written;
}

void advance(SendQueue& queue, std::size_t count) {
    if (isEmpty(queue)) return;
    queue.written += count;
    if (queue.written >= queue.lengths[queue.first]) pop(queue);
}

void pop(SendQueue& queue) {
    if (isEmpty(queue)) return;
    queue.first = (queue.first + 1) % SEND_QUEUE_LENGTH;
    --queue.count;
    queue.written = 0;
}

void clear(SendQueue& queue) {
    queue.first = 0;
    queue.count = 0;
    queue.written = 0;
}

}   // namespace sendqueue
