#include "outgoing_queue.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace {

// The waiting bytes in the order a flush sends them: the run up to the ring's end, then the rest.
std::string contents(const OutgoingQueue& queue) {
    OutgoingQueue::Run first = queue.firstRun(), second = queue.secondRun();
    EXPECT_EQ(first.length + second.length, queue.size());
    if (second.length > 0) {
        EXPECT_EQ(first.bytes + first.length, second.bytes + SLOT_QUEUE_LIMIT) << "not wrapped at the end";
    }
    return std::string(first.bytes, first.length) + std::string(second.bytes, second.length);
}

TEST(OutgoingQueue, KeepsOrderAcrossPartialSends) {
    OutgoingQueue queue;
    EXPECT_TRUE(queue.empty());
    EXPECT_TRUE(queue.append("0:hello\n", 8));
    queue.consume(3);
    EXPECT_TRUE(queue.append("1\n", 2));
    EXPECT_EQ(contents(queue), "ello\n1\n");
    queue.consume(7);
    EXPECT_TRUE(queue.empty());
}

TEST(OutgoingQueue, RefusesWhatWouldPassTheLimitAndKeepsWhatItHas) {
    OutgoingQueue queue;
    std::string chunk(1000, 'x');
    std::size_t held = 0;
    while (queue.append(chunk.data(), chunk.size())) held += chunk.size();
    EXPECT_LE(held, SLOT_QUEUE_LIMIT);
    EXPECT_GT(held + chunk.size(), SLOT_QUEUE_LIMIT);
    EXPECT_EQ(queue.size(), held);
    queue.consume(chunk.size());   // room again after a send
    EXPECT_TRUE(queue.append(chunk.data(), chunk.size()));
    EXPECT_TRUE(queue.append("", 0));
    EXPECT_FALSE(queue.append("y", SLOT_QUEUE_LIMIT - queue.size() + 1));
}

// Lines go in and partial sends come out for many times the queue's size: the
// queue is filled to its limit again and again, so the waiting bytes wrap past the
// end of its memory at ever other places; each time its two runs must be exactly
// the bytes in order.
TEST(OutgoingQueue, KeepsBytesInOrderWhenTheyWrap) {
    OutgoingQueue queue;
    std::string model;   // what the queue should hold, from modelStart on
    std::size_t modelStart = 0, written = 0, sent = 0;
    unsigned seed = 12345;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    auto send = [&](std::size_t count) {
        queue.consume(count);
        modelStart += count < model.size() - modelStart ? count : model.size() - modelStart;
        sent += count;
    };
    while (sent < 8 * SLOT_QUEUE_LIMIT) {
        char line[120];
        std::size_t length = 1 + next() % sizeof line;
        for (std::size_t k = 0; k < length; ++k) line[k] = static_cast<char>('a' + (written + k) % 26);
        if (queue.append(line, length)) {
            model.append(line, length);
            written += length;
            if (next() % 4 == 0) send(next() % 100);
            continue;
        }
        model.erase(0, modelStart);
        modelStart = 0;
        ASSERT_GT(model.size() + length, SLOT_QUEUE_LIMIT) << "refused with room left";
        ASSERT_EQ(queue.size(), model.size());
        ASSERT_EQ(contents(queue), model) << "after " << sent << " bytes sent";
        send(1 + next() % model.size());
    }
    EXPECT_EQ(contents(queue), model.substr(modelStart));
    queue.clear();
    EXPECT_TRUE(queue.empty());
    EXPECT_TRUE(queue.append("0\n", 2));
    EXPECT_EQ(contents(queue), "0\n");
}

}   // namespace
