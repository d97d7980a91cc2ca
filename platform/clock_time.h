// The wall clock as people read it: the local date and time, to the second.
#pragma once

namespace clock_time {

struct LocalTime {
    int year = 0;     // e.g. 2026
    int month = 0;    // 1 to 12
    int day = 0;      // 1 to 31
    int hour = 0;     // 0 to 23
    int minute = 0;   // 0 to 59
    int second = 0;   // 0 to 59 (60 only in a leap second)
};

// Now, in the local time zone (localtime_r on POSIX, GetLocalTime on Windows).
LocalTime localTimeNow();

}   // namespace clock_time
