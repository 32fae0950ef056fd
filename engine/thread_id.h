// The calling thread, as the platform names it: GetCurrentThreadId in
// kiv.dll (api/thread_win.cpp), pthread_self natively (thread_posix.cpp).
#pragma once
#include <cstdint>

namespace kiv {

std::uintptr_t current_thread_id();

}  // namespace kiv
