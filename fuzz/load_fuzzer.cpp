// Feeds the input to the loader of saved histories as a file's bytes: a
// refusal must leave nothing allocated, and a history read from it must be
// whole (every row's tree in shape and as long as its size says, the
// position among the rows). The first byte, when the input is long enough,
// refuses one allocation of the read, so that every failure path runs too;
// the second says whether the checksums are put right first, so that
// mutated records get past them to the checks behind.
// Built for libFuzzer (tools/fuzz.sh) and as a plain program that replays
// fuzz/load_corpus (ctest).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fake_heap.h"
#include "persist_format.h"
#include "persist_read.h"
#include "piece_tree.h"
#include "snapshot_delta.h"

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "kiv fuzz: %s\n", what);
    std::abort();
}

void check(const kiv::ReadHistory& read) {
    if (read.rows.empty()) fail("a history without rows was read");
    if (read.position < 0 || read.position >= static_cast<int>(read.rows.size())) fail("position out of the rows");
    for (const kiv::Snapshot& row : read.rows) {
        if (row.data.empty()) fail("a row holds no bytes");
        kiv::pieces::Shape shape = kiv::pieces::shape_of(row.data.tree(), row.size());
        if (!shape.valid) fail("a row's tree is out of shape");
        std::uint64_t seen = 0;
        kiv::for_each_piece(row.data, 0, row.size(), [&](const unsigned char* bytes, std::uint32_t length) {
            seen += length;
            return bytes != nullptr;
        });
        if (seen != row.size()) fail("a row's pieces do not add up");
    }
}

// The header's and every whole record's checksum made to match.
void mend_checksums(std::vector<unsigned char>& file) {
    using namespace kiv::format;
    if (file.size() < HEADER_SIZE) return;
    put32(file.data() + 12, crc32_of(0, file.data(), 12));
    std::uint64_t at = HEADER_SIZE;
    while (file.size() - at >= RECORD_FRAME) {
        const std::uint32_t length = get32(file.data() + at + 4);
        if (length > file.size() - at - RECORD_FRAME) break;
        put32(file.data() + at + RECORD_HEAD + length, crc32_of(0, file.data() + at, RECORD_HEAD + std::uint64_t(length)));
        at += RECORD_FRAME + std::uint64_t(length);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kiv::test::reset_fake_heap();
    int refuse = -1;
    if (size > 64 && data[0] < 32) refuse = data[0];
    std::vector<unsigned char> file(data, data + size);
    if (size > 64 && (data[1] & 1)) mend_checksums(file);
    {
        kiv::test::fake_heap().fail_in = refuse;
        kiv::ReadHistory read;
        kiv::PersistError error = kiv::read_history(file.data(), file.size(), 1, read);
        kiv::test::fake_heap().fail_in = -1;
        if (error == kiv::PersistError::none) check(read);
        else if (!read.rows.empty() || kiv::test::fake_heap().live != 0) fail("a refused read kept memory");
    }
    if (kiv::test::fake_heap().live != 0) fail("a read history left blocks behind");
    return 0;
}
