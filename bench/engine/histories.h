// Histories set up the way a host builds them, outside the timed regions.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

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

void start_library();  // an empty list; the histories of an earlier start are freed
void stop_library();
void register_file(std::uint32_t id);
void push_many(std::uint32_t id, int count, const HostBlock& block);
void step_back(std::uint32_t id, int count);

}  // namespace kiv::bench
