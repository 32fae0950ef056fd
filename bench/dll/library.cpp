// The library as the DLL benchmarks start it: through the exports of kiv.dll.
#include <cstdio>
#include <cstdlib>

#include "host.h"

namespace kiv::bench {

void start_library() {
    if (!kiv_init(0x0409, "Software\\kiv bench")) fail("kiv_init");
}

void stop_library() { kiv_uninit(); }

void fail(const char* what) {
    std::fprintf(stderr, "kiv_bench_dll: %s failed\n", what);
    std::exit(1);
}

}  // namespace kiv::bench
