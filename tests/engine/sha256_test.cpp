// SHA-256 against the published test vectors, fed whole and in odd pieces.
#include <gtest/gtest.h>

#include <string>

#include "sha256.h"

namespace kiv::test {
namespace {

// Feeds the message in pieces of the given size, which must not be 0 or the loop would not
// advance. An empty message skips the loop, so its digest comes from finish alone.
std::string hex_of(const std::string& message, std::size_t piece) {
    Sha256 sha;
    for (std::size_t at = 0; at < message.size(); at += piece) sha.add(message.data() + at, std::min(piece, message.size() - at));
    unsigned char digest[Sha256::DIGEST_SIZE];
    sha.finish(digest);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    // The high four bits come first: 0xba gives 11 and 10, written "ba".
    for (unsigned char byte : digest) hex += {digits[byte >> 4], digits[byte & 15]};
    return hex;
}

struct Vector {
    std::string message;
    const char* digest;
};

// Both ways of computing it: the processor's instructions where it has
// them, and the portable rounds.
class Sha256Test : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // Stored before the skip, because TearDown runs for a skipped test too and writes this
        // value back.
        hardware_ = Sha256::use_hardware();
        if (GetParam() && !hardware_) GTEST_SKIP() << "this processor has no SHA instructions";
        // use_hardware returns a reference to a setting that outlives the test, so without the
        // restore in TearDown the choice would leak into later tests.
        Sha256::use_hardware() = GetParam();
    }
    void TearDown() override { Sha256::use_hardware() = hardware_; }
    bool hardware_ = false;
};

INSTANTIATE_TEST_SUITE_P(Rounds, Sha256Test, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "hardware" : "portable"; });

TEST_P(Sha256Test, MatchesTheKnownDigestsHoweverTheMessageIsCut) {
    const Vector vectors[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrs"
         "mnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Vector& v : vectors) {
        // SHA-256 works on 64-byte blocks: 1, 3 and 63 leave partly filled ones between calls, 64
        // fills them exactly, and 1 << 20 takes even the million bytes in one call.
        for (std::size_t piece : {std::size_t(1), std::size_t(3), std::size_t(63), std::size_t(64), std::size_t(1) << 20})
            EXPECT_EQ(v.digest, hex_of(v.message, piece)) << v.message.size() << " bytes in pieces of " << piece;
    }
}

// Lengths around the padding's edges agree however they are fed.
TEST_P(Sha256Test, PaddingEdgesDoNotDependOnThePieces) {
    // Padding adds at least 9 bytes, a marker and the 8-byte length. So 55 bytes still fit one
    // block and 56 need a second, just as 119 fill two and 120 need a third.
    for (std::size_t length : {55u, 56u, 63u, 64u, 65u, 119u, 120u}) {
        std::string message(length, 'q');
        EXPECT_EQ(hex_of(message, length), hex_of(message, 1)) << length;
    }
}

}  // namespace
}  // namespace kiv::test
