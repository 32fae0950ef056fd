// What a saved history relies on from the storage: the difference of two
// snapshots is what one edit changed (the rest is shared), and splicing
// that difference back into the older one rebuilds the newer one byte for
// byte, in a tree of the same shape, for edits anywhere and of any size.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "fake_heap.h"
#include "piece_tree.h"
#include "snapshot_delta.h"

namespace kiv::test {
namespace {

std::string bytes_of(const SnapshotData& data, std::uint32_t from, std::uint32_t to) {
    std::string out;
    for_each_piece(data, from, to, [&](const unsigned char* bytes, std::uint32_t length) {
        out.append(reinterpret_cast<const char*>(bytes), length);
        return true;
    });
    return out;
}

std::string bytes_of(const SnapshotData& data) { return bytes_of(data, 0, std::uint32_t(data.size())); }

std::string random_text(std::size_t size, std::mt19937& random) {
    std::string text(size, '\0');
    for (char& byte : text) byte = static_cast<char>('a' + random() % 26);
    return text;
}

SnapshotData rebuilt(const SnapshotData& before, const SnapshotData& after) {
    Difference d = difference(before, after);
    std::string middle = bytes_of(after, d.from, d.after_to);
    return SnapshotData::spliced(before, d.from, d.before_to, middle.data(), std::uint32_t(middle.size()));
}

class SnapshotDeltaTest : public ::testing::Test {
protected:
    void SetUp() override { reset_fake_heap(); }
    void TearDown() override {
        EXPECT_EQ(0u, fake_heap().live);
        reset_fake_heap();
    }
};

struct Edit {
    const char* what;
    std::size_t at;      // where, in thousandths of the document
    std::size_t remove;  // bytes taken out there
    std::size_t insert;  // bytes put in
};

TEST_F(SnapshotDeltaTest, AnEditsDifferenceIsItsMiddleAndSplicesBackIntoTheSameTree) {
    const Edit edits[] = {
        {"keystroke in the middle", 500, 0, 1}, {"deletion at the start", 0, 3, 0},
        {"typing at the end", 1000, 0, 2},      {"paste of 20 KiB", 300, 0, 20000},
        {"cut of 30 KiB", 200, 30000, 0},       {"replace the whole", 0, 64000, 5000},
        {"nothing changed", 400, 0, 0},         {"overwrite", 750, 700, 700},
    };
    std::mt19937 random(7);
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.what);
        std::string text = random_text(64000, random);
        SnapshotData first = SnapshotData::copy_of(text.data(), text.size());
        // A few edits first, so that the trees have more than one piece.
        SnapshotData before = std::move(first);
        for (int k = 0; k < 20; ++k) {
            text.insert(random() % text.size(), 1, 'K');
            before = SnapshotData::edit_of(before, text.data(), text.size());
        }
        std::size_t at = std::min(text.size(), text.size() * e.at / 1000);
        std::string next = text;
        next.replace(at, std::min(e.remove, next.size() - at), random_text(e.insert, random));
        SnapshotData after = SnapshotData::edit_of(before, next.data(), next.size());
        ASSERT_FALSE(after.empty());

        Difference d = difference(before, after);
        EXPECT_LE(d.after_to - d.from, e.insert + 2 * pieces::MIN_PIECE + 2)
            << "only what the edit copied is in the difference";
        EXPECT_EQ(text.size() - d.before_to, next.size() - d.after_to);

        SnapshotData again = rebuilt(before, after);
        ASSERT_FALSE(again.empty());
        EXPECT_TRUE(bytes_of(again) == next);
        pieces::Shape original = pieces::shape_of(after.tree(), std::uint32_t(after.size()));
        pieces::Shape shape = pieces::shape_of(again.tree(), std::uint32_t(again.size()));
        EXPECT_TRUE(shape.valid);
        EXPECT_EQ(original.nodes, shape.nodes);
        EXPECT_EQ(original.pieces, shape.pieces);
    }
}

TEST_F(SnapshotDeltaTest, SplicesEveryRangeOfAShortSnapshot) {
    const std::string text = "0123456789";
    SnapshotData base = SnapshotData::copy_of(text.data(), text.size());
    for (std::uint32_t from = 0; from <= 10; ++from)
        for (std::uint32_t to = from; to <= 10; ++to)
            for (const std::string middle : {"", "x", "yz"}) {
                std::string expected = text;
                expected.replace(from, to - from, middle);
                SnapshotData spliced =
                    SnapshotData::spliced(base, from, to, middle.data(), std::uint32_t(middle.size()));
                if (expected.empty()) {
                    EXPECT_FALSE(spliced.empty()) << "an empty document";
                    EXPECT_EQ(0u, spliced.size());
                    continue;
                }
                ASSERT_FALSE(spliced.empty()) << from << " " << to << " " << middle;
                EXPECT_EQ(expected, bytes_of(spliced)) << from << " " << to << " " << middle;
            }
    EXPECT_TRUE(SnapshotData::spliced(base, 4, 3, "x", 1).empty()) << "a reversed range";
    EXPECT_TRUE(SnapshotData::spliced(base, 4, 11, "x", 1).empty()) << "a range past the end";
}

TEST_F(SnapshotDeltaTest, PiecesOfARangeComeInOrder) {
    std::mt19937 random(3);
    std::string text = random_text(20000, random);
    SnapshotData data = SnapshotData::copy_of(text.data(), text.size());
    for (int k = 0; k < 40; ++k) {
        text.insert(random() % text.size(), 1, 'K');
        data = SnapshotData::edit_of(data, text.data(), text.size());
    }
    for (std::uint32_t from : {0u, 1u, 511u, 9000u})
        for (std::uint32_t to : {from, from + 1, from + 700, std::uint32_t(text.size())})
            EXPECT_EQ(text.substr(from, to - from), bytes_of(data, from, to)) << from << " " << to;
}

}  // namespace
}  // namespace kiv::test
