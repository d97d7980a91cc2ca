// How long a test waits for anything that must come: long enough for a loaded
// machine, so that only a real fault reaches it.
#pragma once

#include <chrono>

using namespace std::chrono_literals;

inline constexpr auto DEADLINE = 15s;
