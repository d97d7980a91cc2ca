/*
 * Reads the system's local date and time, down to whole seconds.
 */
#include "clock_time.h"

#include <windows.h>

namespace clock_time {

LocalTime localTimeNow() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return LocalTime{now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

}   // namespace clock_time
