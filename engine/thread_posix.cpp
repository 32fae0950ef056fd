#include <pthread.h>

#include "thread_id.h"

namespace kiv {

std::uintptr_t current_thread_id() { return reinterpret_cast<std::uintptr_t>(pthread_self()); }

}  // namespace kiv
