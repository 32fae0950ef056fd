// SHA-256 (FIPS 180-4), fed in pieces: a saved history names the document it
// was current with by this digest, on every platform alike.
#pragma once
#include <cstddef>
#include <cstdint>

namespace kiv {

class Sha256 {
public:
    static constexpr std::size_t DIGEST_SIZE = 32;

    Sha256();
    void add(const void* data, std::size_t size);
    void finish(unsigned char (&digest)[DIGEST_SIZE]);

    // The processor's SHA instructions are used where it has them; the
    // tests also run the portable rounds with this cleared.
    static bool& use_hardware();

private:
    void compress(const unsigned char* blocks, std::size_t count);

    std::uint32_t state_[8];
    std::uint64_t length_ = 0;  // bytes added
    unsigned char pending_[64];
    std::size_t pending_size_ = 0;
};

}  // namespace kiv
