// When a snapshot was recorded: 100-nanosecond ticks since 1 January 1601,
// UTC, as a FILETIME counts them. The platform tells the time: kiv.dll from
// the system clock (api/clock_win.cpp), natively clock_posix.cpp; a test
// sets a clock of its own.
#pragma once
#include <cstdint>

namespace kiv {

std::int64_t system_time();

// The library's clock (library.h), else the system's.
std::int64_t current_time();

using Clock = std::int64_t (*)();
void set_clock(Clock clock);  // null: the system's again

}  // namespace kiv
