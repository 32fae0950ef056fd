// The library as the native benchmarks start it: the engine's own list, with
// no registry behind it.
#include <stdexcept>
#include <string>

#include "history.h"
#include "host.h"

namespace kiv::bench {

void start_library() {
    release_all_histories();  // the histories of an earlier start
    if (!start_history_list()) fail("start_history_list");
}

void stop_library() { release_all_histories(); }

void fail(const char* what) { throw std::runtime_error(std::string(what) + " failed"); }

}  // namespace kiv::bench
