// Delivery to the participants: what waits in their outgoing queues, when it goes
// out, and the participants that hold the relay because they do not take it.
//
// Sends never block: the lines for a participant wait in its slot's outgoing queue
// until the end of the pass and, if its socket cannot take them, until it can.
// A participant whose queue passes SLOT_QUEUE_HIGH_WATER holds the relay: it
// receives no texts, the senders' texts wait in their sockets, the senders slow
// down to the pace of the slowest reader, and nothing is lost. The participant lets
// the relay go once it has taken HOLD_RELEASE_SIZE of its queue; one that holds it
// for longer than the hold limit (HOLD_LIMIT), however much it trickles meanwhile,
// leaves the chat like one whose connection broke, so that nobody can stop the
// chat for more than a moment.
#pragma once

#include "buffer_sizes.h"
#include "chat_server.h"
#include "outgoing_queue.h"

#include <chrono>
#include <cstddef>

namespace delivery {

using Clock = std::chrono::steady_clock;

// Most bytes one receive adds to one queue. A receive of n bytes cut into k pieces
// goes out as at most n + 1 + 3k bytes: each piece gains a two-digit index and a
// colon, and the last one a line feed of its own; k is at most (n + 1) / 2.
inline constexpr std::size_t MAX_PIECES_PER_RECEIVE = (RELAY_RECEIVE_SIZE + 1) / 2;
inline constexpr std::size_t RECEIVE_OUTPUT_MAX = RELAY_RECEIVE_SIZE + 1 + 3 * MAX_PIECES_PER_RECEIVE;

// Above this a participant's queue holds the relay. It leaves room under
// SLOT_QUEUE_LIMIT for the receive that crossed it and for one departure notice of
// everybody, so that a queue never refuses a line.
inline constexpr std::size_t SLOT_QUEUE_HIGH_WATER = SLOT_QUEUE_LIMIT - RECEIVE_OUTPUT_MAX -
                                                     MAX_CLIENTS * LEAVE_NOTICE_MAX_LENGTH;
static_assert(SLOT_QUEUE_HIGH_WATER > SLOT_QUEUE_LIMIT / 2);

// While a pass still finds texts to read, a queue goes out only once it holds this
// much: on loopback every send also runs the receiver's side, so fewer, larger
// sends are what makes a busy chat cheap. Well below the high-water mark.
inline constexpr std::size_t FLUSH_BATCH_SIZE = 16 * 1024;
static_assert(FLUSH_BATCH_SIZE < SLOT_QUEUE_HIGH_WATER / 4);

// How much of its queue a participant that holds the relay must take to let it go:
// a reader slower than HOLD_RELEASE_SIZE per hold limit (some 13 KiB/s) is dropped
// under a flood, a faster one never, and it cannot keep the chat at its own trickle
// by taking a byte now and then just below the mark.
inline constexpr std::size_t HOLD_RELEASE_SIZE = 64 * 1024;
inline constexpr std::size_t HOLD_RELEASE_MARK = SLOT_QUEUE_HIGH_WATER - HOLD_RELEASE_SIZE;
static_assert(HOLD_RELEASE_MARK > FLUSH_BATCH_SIZE);

// How long the end of the chat waits, in all, for the queued bytes to go out.
inline constexpr auto FINAL_DELIVERY_TIME = std::chrono::seconds(3);

inline bool holdsTheRelay(const UserSlot& slot) { return isLive(slot) && slot.holding; }

// Milliseconds for a wait that must not end before deadline; 0 once it has passed.
int millisecondsUntil(Clock::time_point deadline);

}   // namespace delivery
