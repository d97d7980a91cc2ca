// The bounds of the discovery answers, on a clock of the test's own: per asker, for
// askers that flood, and in all, with a real Client asking among a flood.
#include "discovery_responder.h"

#include <gtest/gtest.h>

namespace {

using Clock = AskerLimit::Clock;
using std::chrono::milliseconds;

constexpr std::uint32_t CLIENT = 0x0A000002;       // 10.0.0.2
constexpr std::uint32_t FLOOD_BASE = 0xC6120000;   // 198.18.0.0, a thousand addresses from it

TEST(AskerLimit, AClientIsAnsweredAFewTimesASecondAndAgainTheNextSecond) {
    AskerLimit limit;
    const Clock::time_point start = Clock::now();
    int answers = 0;
    for (int k = 0; k < 10; ++k) answers += limit.allow(CLIENT, start + milliseconds(k)) ? 1 : 0;
    EXPECT_EQ(answers, ANSWERS_PER_ASKER);
    EXPECT_TRUE(limit.allow(CLIENT, start + milliseconds(1000))) << "ten requests in a second are no flood";
}

TEST(AskerLimit, AnAskerThatFloodsHasNoAnswerWhileItGoesOnAndOneOnceItStops) {
    AskerLimit limit;
    const Clock::time_point start = Clock::now();
    for (int k = 0; k <= REQUESTS_PER_ASKER_LIMIT; ++k) limit.allow(CLIENT, start + milliseconds(k));
    int answers = 0;
    for (int k = 0; k < 50; ++k) answers += limit.allow(CLIENT, start + milliseconds(1000 + 10 * k)) ? 1 : 0;
    EXPECT_EQ(answers, 0) << "the second after a flood";
    // Still flooding in that second: the next is refused too; after a quiet second it is answered.
    EXPECT_FALSE(limit.allow(CLIENT, start + milliseconds(2000)));
    EXPECT_TRUE(limit.allow(CLIENT, start + milliseconds(4000)));
}

// A thousand forged addresses, each asking every few milliseconds (some 100,000
// requests a second in all), and a Client that asks twice a second among them.
TEST(AskerLimit, AFloodFromAThousandAddressesGetsFewAnswersInAllAndTheClientItsOwn) {
    AskerLimit limit;
    const Clock::time_point start = Clock::now();
    constexpr int FLOOD_ADDRESSES = 1000;
    constexpr int SECONDS = 5;
    constexpr int STEP_US = 10;   // one forged request every 10 µs
    int answersOfSecond[SECONDS] = {};
    int clientAsked = 0;
    int clientAnswered = 0;
    for (int step = 0; step < SECONDS * 1'000'000 / STEP_US; ++step) {
        const Clock::time_point now = start + std::chrono::microseconds(step * STEP_US);
        const int second = step * STEP_US / 1'000'000;
        if (limit.allow(FLOOD_BASE + static_cast<std::uint32_t>(step % FLOOD_ADDRESSES), now))
            ++answersOfSecond[second];
        if (step % (500'000 / STEP_US) == 0) {
            bool answered = limit.allow(CLIENT, now);
            answersOfSecond[second] += answered ? 1 : 0;
            if (second >= 1) {   // the flood's first second is spent finding out who floods
                ++clientAsked;
                clientAnswered += answered ? 1 : 0;
            }
        }
    }
    for (int second = 0; second < SECONDS; ++second)
        EXPECT_LE(answersOfSecond[second], ANSWERS_PER_SECOND) << "second " << second;
    EXPECT_EQ(clientAnswered, clientAsked) << "the Client's requests after the flood's first second";
}

// The same thousand addresses, each asking five times a second: no faster than a
// Client, so none counts as flooding. They share the answers until each has had
// one (50 s); a Client that opens its dialog then, or opens it again after a
// while, is answered at once, from the part kept for askers not answered yet.
TEST(AskerLimit, AClientThatComesDuringASlowFloodFromAThousandAddressesIsAnsweredAtOnce) {
    AskerLimit limit;
    const Clock::time_point start = Clock::now();
    constexpr int FLOOD_ADDRESSES = 1000;
    constexpr int SECONDS = 70;
    constexpr int STEP_US = 200;
    constexpr int CLIENT_OPENS_MS[] = {55'500, 67'500};   // mid-second; the Client is quiet in between
    int answersOfSecond[SECONDS] = {};
    for (int step = 0; step < SECONDS * 1'000'000 / STEP_US; ++step) {
        const Clock::time_point now = start + std::chrono::microseconds(step * STEP_US);
        const int second = step * STEP_US / 1'000'000;
        if (limit.allow(FLOOD_BASE + static_cast<std::uint32_t>(step % FLOOD_ADDRESSES), now))
            ++answersOfSecond[second];
        for (int opensMs : CLIENT_OPENS_MS) {
            if (step != opensMs * 1000 / STEP_US) continue;
            const bool answered = limit.allow(CLIENT, now);
            EXPECT_TRUE(answered) << "the Client that opened its dialog at " << opensMs << " ms";
            answersOfSecond[second] += answered ? 1 : 0;
        }
    }
    for (int second = 0; second < SECONDS; ++second)
        EXPECT_LE(answersOfSecond[second], ANSWERS_PER_SECOND) << "second " << second;
}

}   // namespace
