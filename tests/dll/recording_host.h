// The host's side of the callbacks: a RestoreProc that keeps a copy of what
// it was handed (the pointers are valid during the call only), and host
// blocks from the C run-time heap that kiv shares.
#pragma once
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "kiv.h"

namespace kiv_test {

struct RestoreCall {
    unsigned int id;
    std::string operation;
    std::vector<unsigned char> data;
    unsigned int size;

    bool operator==(const RestoreCall& other) const {
        return id == other.id && operation == other.operation && data == other.data &&
               size == other.size;
    }
};

// For gtest's messages: id, operation, size and a checksum, not every byte.
void PrintTo(const RestoreCall& call, std::ostream* out);

// Every call of record_restore since the last clear.
std::vector<RestoreCall>& restore_calls();

int KIV_CALL record_restore(unsigned int id, const char* operation, const void* data,
                            unsigned int size);

struct FreeBlock {
    void operator()(void* block) const { std::free(block); }
};
using HostBlock = std::unique_ptr<unsigned char, FreeBlock>;

// A malloc block of size bytes, byte i holding (seed + i) % 251.
HostBlock patterned_block(std::size_t size, unsigned seed);
std::vector<unsigned char> pattern(std::size_t size, unsigned seed);

}  // namespace kiv_test
