// What the benchmarks do as a host, natively and under Wine alike: blocks
// from the heap that kiv shares, histories built through the exports, and a
// restore callback that applies nothing. Set-up happens outside the timed
// regions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "kiv.h"

namespace kiv::bench {

// A block of the host's, from the same heap as kiv's copies.
class HostBlock {
public:
    explicit HostBlock(std::size_t size);
    void* get() const { return block_.get(); }
    std::size_t size() const;  // what kiv copies: the heap's size for the block

private:
    struct Free {
        void operator()(void* block) const noexcept;
    };
    std::unique_ptr<void, Free> block_;
};

int KIV_CALL apply_nothing(unsigned int id, const char* operation, const void* data, unsigned int size);

void register_file(std::uint32_t id);
void push_many(std::uint32_t id, int count, const HostBlock& block);
void step_back(std::uint32_t id, int count);

// The baseline's blocks: count malloc copies of host, as kiv would keep them.
std::vector<void*> copies_of(const HostBlock& host, int count);

// Each build's own (library.cpp): an empty history list, and its end.
void start_library();
void stop_library();

// A benchmark whose set-up went wrong measures nothing.
[[noreturn]] void fail(const char* what);

}  // namespace kiv::bench
