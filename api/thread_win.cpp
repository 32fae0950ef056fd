#include <windows.h>

#include "thread_id.h"

namespace kiv {

std::uintptr_t current_thread_id() { return GetCurrentThreadId(); }

}  // namespace kiv
