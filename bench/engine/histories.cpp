/*
 * Builds and tears down histories through the same kiv calls a host makes. A benchmark starts the
 * library, registers a file, pushes snapshots and then steps back; a refused push or step throws,
 * so no timing runs on a half-built history.
 */
#include "histories.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "history.h"
#include "kiv.h"

namespace kiv::bench {

namespace {
// Reports success without touching any document, so a step back needs no editor behind it.
int KIV_CALL apply_nothing(unsigned int, const char*, const void*, unsigned int) { return 1; }
}  // namespace

HostBlock::HostBlock(std::size_t size) : block_(std::malloc(size)) {
    if (!block_) throw std::bad_alloc();
    std::memset(block_.get(), 'k', size);
}

std::size_t HostBlock::size() const { return malloc_usable_size(block_.get()); }

void HostBlock::Free::operator()(void* block) const noexcept { std::free(block); }

void start_library() {
    // Released first, so each start begins from an empty list even if stop_library was not called.
    release_all_histories();
    if (!start_history_list()) throw std::bad_alloc();
}

void stop_library() { release_all_histories(); }

void register_file(std::uint32_t id) { kiv_initfile("C:\\bench\\document.txt", id, apply_nothing, nullptr); }

void push_many(std::uint32_t id, int count, const HostBlock& block) {
    for (int i = 0; i < count; ++i)
        if (!kiv_push(id, "Typing", block.get())) throw std::runtime_error("kiv_push refused");
}

void step_back(std::uint32_t id, int count) {
    for (int i = 0; i < count; ++i)
        if (!kiv_backward(id)) throw std::runtime_error("kiv_backward refused");
}

}  // namespace kiv::bench
