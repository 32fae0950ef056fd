// The library as the native benchmarks start it: through the exports, as
// the DLL benchmarks do, with the native build's in-memory settings.
#include <stdexcept>
#include <string>

#include "host.h"
#include "kiv.h"

namespace kiv::bench {

void start_library() {
    kiv_uninit();  // the histories of an earlier start
    if (!kiv_init(0x0409, "Software\\kiv bench")) fail("kiv_init");
}

void stop_library() { kiv_uninit(); }

void fail(const char* what) { throw std::runtime_error(std::string(what) + " failed"); }

}  // namespace kiv::bench
