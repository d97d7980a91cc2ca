#include "outgoing_queue.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string contents(const OutgoingQueue& queue) { return std::string(queue.data(), queue.size()); }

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

}  // namespace
