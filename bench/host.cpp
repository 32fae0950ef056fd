#include "host.h"

#include <malloc.h>

#include <cstdlib>
#include <cstring>

namespace kiv::bench {

HostBlock::HostBlock(std::size_t size) : block_(std::malloc(size)) {
    if (!block_) fail("malloc of a host block");
    std::memset(block_.get(), 'k', size);
}

std::size_t HostBlock::size() const {
#ifdef _WIN32
    return _msize(block_.get());
#else
    return malloc_usable_size(block_.get());
#endif
}

void HostBlock::Free::operator()(void* block) const noexcept { std::free(block); }

int KIV_CALL apply_nothing(unsigned int, const char*, const void*, unsigned int) { return 1; }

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

std::vector<void*> copies_of(const HostBlock& host, int count) {
    std::vector<void*> blocks(static_cast<std::size_t>(count));
    for (void*& block : blocks) {
        block = std::malloc(host.size());
        std::memcpy(block, host.get(), host.size());
    }
    return blocks;
}

}  // namespace kiv::bench
