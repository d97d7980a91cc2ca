// How long a test waits for what must come, and the one loop that waits for a
// condition no event announces.
#pragma once

#include <chrono>
#include <thread>

// Long enough for a loaded machine, so that only a real fault reaches it.
inline constexpr std::chrono::milliseconds DEADLINE{15'000};
// A Windows program under wine: every process start takes seconds, every window
// draws slower than a native one.
inline constexpr std::chrono::milliseconds WINE_DEADLINE{30'000};
// Between two looks at a condition that nothing announces.
inline constexpr std::chrono::milliseconds POLL_PAUSE{10};

// Checks `done` until it holds (true) or `limit` has passed (false). Between
// checks `pass()` lets time go by: a pause (POLL_PAUSE by default), or one turn
// of the test's event or message loop where the condition comes from that loop.
template <typename Condition, typename Pass>
bool waitUntil(Condition done, std::chrono::milliseconds limit, Pass pass) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        pass();
    }
    return true;
}

template <typename Condition>
bool waitUntil(Condition done, std::chrono::milliseconds limit = DEADLINE,
               std::chrono::milliseconds pause = POLL_PAUSE) {
    return waitUntil(done, limit, [pause] { std::this_thread::sleep_for(pause); });
}
