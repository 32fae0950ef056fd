// What the benchmarks do as a host: blocks from the CRT heap that kiv shares,
// histories built through the exports, and a restore callback that applies
// nothing.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "kiv.h"

namespace kiv::bench {

class HostBlock {
public:
    explicit HostBlock(std::size_t size);
    void* get() const { return block_.get(); }
    std::size_t size() const;  // what kiv copies: _msize of the block

private:
    struct Free {
        void operator()(void* block) const noexcept;
    };
    std::unique_ptr<void, Free> block_;
};

int KIV_CALL apply_nothing(unsigned int id, const char* operation, const void* data, unsigned int size);

void start_library();  // kiv_init; fails loudly when it cannot
void register_file(std::uint32_t id);
void push_many(std::uint32_t id, int count, const HostBlock& block);
void step_back(std::uint32_t id, int count);

// Fails loudly: a benchmark whose set-up went wrong measures nothing.
[[noreturn]] void fail(const char* what);

}  // namespace kiv::bench
