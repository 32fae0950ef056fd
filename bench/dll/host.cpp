/*
 * Sets the library up for timing: start_library comes first, then register_file for an id, then
 * pushes and steps back on that id. A zero from kiv_init, kiv_push or kiv_backward ends the
 * process.
 */
#include "host.h"

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kiv::bench {

HostBlock::HostBlock(std::size_t size) : block_(std::malloc(size)) {
    if (!block_) fail("malloc of a host block");
    // Writing each byte touches the block's pages here rather than inside a timed call.
    std::memset(block_.get(), 'k', size);
}

// Asks the CRT heap, so the block must come from malloc.
std::size_t HostBlock::size() const { return _msize(block_.get()); }

void HostBlock::Free::operator()(void* block) const noexcept { std::free(block); }

int KIV_CALL apply_nothing(unsigned int, const char*, const void*, unsigned int) { return 1; }

void start_library() {
    if (!kiv_init(0x0409, "Software\\kiv bench")) fail("kiv_init");
}

void register_file(std::uint32_t id) {
    kiv_initfile("C:\\bench\\document.txt", id, apply_nothing, nullptr);
}

void push_many(std::uint32_t id, int count, const HostBlock& block) {
    for (int i = 0; i < count; ++i)
        if (!kiv_push(id, "Typing", block.get())) fail("kiv_push");
}

void step_back(std::uint32_t id, int count) {
    for (int i = 0; i < count; ++i)
        if (!kiv_backward(id)) fail("kiv_backward");
}

void fail(const char* what) {
    std::fprintf(stderr, "kiv_bench_dll: %s failed\n", what);
    std::exit(1);
}

}  // namespace kiv::bench
