// Chat texts that the socket could not take at once, oldest first, waiting to be
// written as the socket allows. Small and fixed: a server that has stopped reading
// fills the kernel's buffers and then this in a few lines, and the user is told.
#pragma once

#include "chat_protocol.h"

#include <cstddef>

inline constexpr std::size_t SEND_QUEUE_LENGTH = 8;

struct SendQueue {
    char texts[SEND_QUEUE_LENGTH][CHAT_TEXT_MAX_LENGTH] = {};   // no terminating zero
    std::size_t lengths[SEND_QUEUE_LENGTH] = {};
    std::size_t first = 0;     // slot of the oldest text
    std::size_t count = 0;     // texts waiting
    std::size_t written = 0;   // bytes of the oldest text already sent
};

namespace sendqueue {

bool isFull(const SendQueue& queue);
bool isEmpty(const SendQueue& queue);
// Puts 1 to CHAT_TEXT_MAX_LENGTH bytes at the end. False, and nothing stored, when
// the queue is full (or the length is out of bounds).
bool push(SendQueue& queue, const char* bytes, std::size_t length);
// The part of the oldest text not yet sent; *length is 0 when nothing waits.
const char* unsent(const SendQueue& queue, std::size_t* length);
// `count` more bytes of the oldest text went out; a text sent whole leaves the queue.
void advance(SendQueue& queue, std::size_t count);
// Drops the oldest text.
void pop(SendQueue& queue);
void clear(SendQueue& queue);

}   // namespace sendqueue
