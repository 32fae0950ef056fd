// The file checksum against zlib's crc32: every length around the folding
// steps, odd starting points, and a running value carried between calls.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "persist_format.h"

namespace kiv::test {
namespace {

std::uint32_t zlib_crc(std::uint32_t crc, const unsigned char* data, std::size_t size) {
    return static_cast<std::uint32_t>(crc32(crc, data, static_cast<uInt>(size)));
}

// With the processor's carry-less multiplication where it has it, and with
// zlib's tables alone.
class Crc32Test : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        hardware_ = format::crc_use_hardware();
        if (GetParam() && !hardware_) GTEST_SKIP() << "this processor has no carry-less multiplication";
        format::crc_use_hardware() = GetParam();
        std::mt19937 random(20);
        bytes_.resize(70000);
        for (unsigned char& byte : bytes_) byte = static_cast<unsigned char>(random());
    }
    void TearDown() override { format::crc_use_hardware() = hardware_; }
    bool hardware_ = false;
    std::vector<unsigned char> bytes_;
};

INSTANTIATE_TEST_SUITE_P(Ways, Crc32Test, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Hardware" : "Tables"; });

TEST_P(Crc32Test, EveryLengthAndStartMatchesZlib) {
    for (std::size_t start : {0, 1, 3, 8, 15}) {
        for (std::size_t size = 0; size <= 300; ++size)
            ASSERT_EQ(format::crc32_of(0, bytes_.data() + start, size), zlib_crc(0, bytes_.data() + start, size))
                << "start " << start << ", " << size << " bytes";
        for (std::size_t size : {4095, 4096, 4097, 65536, 69985})
            ASSERT_EQ(format::crc32_of(0, bytes_.data() + start, size), zlib_crc(0, bytes_.data() + start, size));
    }
}

TEST_P(Crc32Test, ARunningValueCarriesOver) {
    std::uint32_t ours = 0, theirs = 0;
    std::size_t at = 0;
    for (std::size_t piece : {8, 64, 1, 200, 17, 4096, 63, 129, 10000}) {
        ours = format::crc32_of(ours, bytes_.data() + at, piece);
        theirs = zlib_crc(theirs, bytes_.data() + at, piece);
        ASSERT_EQ(ours, theirs) << "after " << at + piece << " bytes";
        at += piece;
    }
    // All zeros and all ones fold as any other bytes do.
    std::vector<unsigned char> zeros(1000, 0), ones(1000, 0xFF);
    EXPECT_EQ(format::crc32_of(ours, zeros.data(), zeros.size()), zlib_crc(theirs, zeros.data(), zeros.size()));
    EXPECT_EQ(format::crc32_of(0xFFFFFFFFu, ones.data(), ones.size()), zlib_crc(0xFFFFFFFFu, ones.data(), ones.size()));
}

}  // namespace
}  // namespace kiv::test
