/*
 * Tests the queue of texts waiting to be sent: its order, its limits and its handling of partial
 * sends. push() adds a text at the end, unsent() shows what remains of the oldest one, and
 * advance() or pop() removes from the front. The helpers read the queue through these calls.
 */
#include "send_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Builds the string from pointer and length, so it holds just the unsent rest of the oldest text.
std::string oldest(const SendQueue& queue) {
    std::size_t length = 0;
    const char* bytes = sendqueue::unsent(queue, &length);
    return std::string(bytes, length);
}

// Takes every waiting text out, oldest first.
std::vector<std::string> drain(SendQueue& queue) {
    std::vector<std::string> texts;
    while (!sendqueue::isEmpty(queue)) {
        texts.push_back(oldest(queue));
        sendqueue::pop(queue);
    }
    return texts;
}

TEST(SendQueueTest, KeepsTheOrderAcrossTheEndOfItsSlots) {
    SendQueue queue;
    for (std::size_t i = 0; i < SEND_QUEUE_LENGTH; ++i) {
        ASSERT_TRUE(sendqueue::push(queue, std::to_string(i).c_str(), std::to_string(i).size()));
    }
    EXPECT_TRUE(sendqueue::isFull(queue));
    EXPECT_FALSE(sendqueue::push(queue, "late", 4)) << "a full queue takes nothing";
    // Two pops make room for two pushes into a queue that was full, so "a" and "b" must come out
    // after the older texts "2", "3" and so on.
    sendqueue::pop(queue);
    sendqueue::pop(queue);
    ASSERT_TRUE(sendqueue::push(queue, "a", 1));
    ASSERT_TRUE(sendqueue::push(queue, "b", 1));
    std::vector<std::string> expected;
    for (std::size_t i = 2; i < SEND_QUEUE_LENGTH; ++i) expected.push_back(std::to_string(i));
    expected.push_back("a");
    expected.push_back("b");
    EXPECT_EQ(drain(queue), expected);
}

TEST(SendQueueTest, APartlySentTextWaitsWithItsRest) {
    SendQueue queue;
    ASSERT_TRUE(sendqueue::push(queue, "hello", 5));
    ASSERT_TRUE(sendqueue::push(queue, "next", 4));
    // Of the five bytes of "hello" two are sent, leaving "llo"; the next three complete it and
    // bring "next" to the front.
    sendqueue::advance(queue, 2);
    EXPECT_EQ(oldest(queue), "llo");
    sendqueue::advance(queue, 3);
    EXPECT_EQ(oldest(queue), "next") << "a text sent whole leaves the queue";
    EXPECT_EQ(queue.count, 1u);
}

TEST(SendQueueTest, RefusesLengthsOutOfBounds) {
    SendQueue queue;
    const std::string longest(CHAT_TEXT_MAX_LENGTH, 'x');
    EXPECT_TRUE(sendqueue::push(queue, longest.c_str(), longest.size()));
    EXPECT_FALSE(sendqueue::push(queue, (longest + "x").c_str(), longest.size() + 1));
    EXPECT_FALSE(sendqueue::push(queue, "", 0));
    // The refused pushes must leave nothing behind, so only the longest allowed text comes out.
    EXPECT_EQ(drain(queue), std::vector<std::string>{longest});
}

}   // namespace
