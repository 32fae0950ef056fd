/*
 * Records each restore callback in one list shared by the whole process, which tests read and
 * clear through restore_calls, and builds the patterned memory that tests push.
 */
#include "recording_host.h"

#include <cstring>

namespace kiv_test {

void PrintTo(const RestoreCall& call, std::ostream* out) {
    unsigned long sum = 0;
    // The order of the bytes counts: {1, 2} gives 1 * 31 + 2 = 33. Overflow wraps, since sum is
    // unsigned.
    for (unsigned char byte : call.data) sum = sum * 31 + byte;
    *out << "{id " << std::hex << call.id << std::dec << ", \"" << call.operation << "\", size "
         << call.size << ", " << call.data.size() << " bytes with checksum " << sum << "}";
}

std::vector<RestoreCall>& restore_calls() {
    static std::vector<RestoreCall> calls;
    return calls;
}

int KIV_CALL record_restore(unsigned int id, const char* operation, const void* data,
                            unsigned int size) {
    auto bytes = static_cast<const unsigned char*>(data);
    // Null data is kept as no bytes beside the size as given, so a mismatch between the two stays
    // visible.
    restore_calls().push_back({id, operation ? operation : "<null>",
                               std::vector<unsigned char>(bytes, bytes + (bytes ? size : 0)),
                               size});
    return 1;
}

std::vector<unsigned char> pattern(std::size_t size, unsigned seed) {
    std::vector<unsigned char> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<unsigned char>((seed + i) % 251);
    return bytes;
}

HostBlock patterned_block(std::size_t size, unsigned seed) {
    HostBlock block(static_cast<unsigned char*>(std::malloc(size)));
    // The block stays null when malloc fails.
    if (block) {
        std::vector<unsigned char> bytes = pattern(size, seed);
        std::memcpy(block.get(), bytes.data(), size);
    }
    return block;
}

}  // namespace kiv_test
