#include <ctime>

#include "clock.h"

namespace kiv {

std::int64_t system_time() {
    // Seconds between 1601 and 1970, the Unix epoch.
    constexpr std::int64_t EPOCH_1970 = 11644473600LL;
    std::timespec now = {};
#ifdef CLOCK_REALTIME_COARSE
    // Every push dates its snapshot: the time as of the last timer tick,
    // which is what Windows dates it with too, reads in 6 ns where the
    // precise time takes 30.
    if (clock_gettime(CLOCK_REALTIME_COARSE, &now) != 0)
#endif
        std::timespec_get(&now, TIME_UTC);
    return (static_cast<std::int64_t>(now.tv_sec) + EPOCH_1970) * 10000000 + now.tv_nsec / 100;
}

}  // namespace kiv
