#include <windows.h>

#include "clock.h"

namespace kiv {

namespace {

// The system time read last, and the tick count it was read at.
struct LastReading {
    ULONGLONG tick = 0;
    std::int64_t time = 0;
    bool taken = false;
};
LastReading last;

std::int64_t read_system_time() {
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

}  // namespace

// Every push dates its snapshot. Under Wine GetSystemTimeAsFileTime is a
// call into the Unix side (some 110 ns, a twentieth of a keystroke push),
// while GetTickCount64 reads shared memory there as on Windows: the time is
// read again only once the tick count has moved. Windows moves both with
// the same timer interrupt, so a burst of pushes within one tick gets the
// time each of them would have read.
std::int64_t system_time() {
    const ULONGLONG tick = GetTickCount64();
    if (!last.taken || tick != last.tick) last = {tick, read_system_time(), true};
    return last.time;
}

}  // namespace kiv
