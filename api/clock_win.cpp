#include <windows.h>

#include "clock.h"

namespace kiv {

std::int64_t system_time() {
    FILETIME now = {};
    GetSystemTimeAsFileTime(&now);
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime);
}

}  // namespace kiv
