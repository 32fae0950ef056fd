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

// Keystrokes here and there, pushed whole and as edits: each one's
// difference from the one before is the keystroke, across the checkpoints
// of the deltas too, and the history spliced back from those differences
// holds no more than the one typed.
TEST_F(SnapshotDeltaTest, AKeystrokesDifferenceIsTheKeystrokeAcrossCheckpoints) {
    std::mt19937 random(11);
    std::string text = random_text(64000, random);
    std::vector<SnapshotData> typed;
    typed.push_back(SnapshotData::copy_of(text.data(), text.size()));
    std::size_t cursor = text.size() / 2;
    for (int k = 0; k < 1000; ++k) {
        if (random() % 8 == 0) cursor = random() % text.size();
        const char key = static_cast<char>('A' + random() % 26);
        text.insert(cursor, 1, key);
        typed.push_back(k % 2 ? SnapshotData::edit_of(typed.back(), text.data(), text.size())
                              : SnapshotData::edit_at(typed.back(), std::uint32_t(cursor), 0, &key, 1));
        ASSERT_FALSE(typed.back().empty());
        ++cursor;
    }
    const std::size_t held = fake_heap().live_bytes;
    std::vector<SnapshotData> loaded;
    loaded.push_back(typed[0].share());
    for (std::size_t i = 1; i < typed.size(); ++i) {
        SCOPED_TRACE("keystroke " + std::to_string(i));
        Difference d = difference(typed[i - 1], typed[i]);
        EXPECT_EQ(d.from, d.before_to);
        EXPECT_EQ(d.from + 1, d.after_to);
        std::string middle = bytes_of(typed[i], d.from, d.after_to);
        loaded.push_back(SnapshotData::spliced(loaded.back(), d.from, d.before_to, middle.data(),
                                               std::uint32_t(middle.size())));
    }
    EXPECT_TRUE(bytes_of(loaded.back()) == text);
    EXPECT_LE(fake_heap().live_bytes - held, (held - 64000) * 11 / 10) << "the spliced history beside the typed one";
}

// Two edits of one snapshot, one that ends with its inserted bytes and one
// that ends with the snapshot's own: each one's difference from the other.
TEST_F(SnapshotDeltaTest, TwoEditsOfOneSnapshotDifferAtTheirEdits) {
    std::mt19937 random(12);
    const std::string text = random_text(8000, random);
    SnapshotData base = SnapshotData::copy_of(text.data(), text.size());
    const std::string at_end = text + "xyz", in_middle = text.substr(0, 4000) + "q" + text.substr(4000);
    SnapshotData typed_at_end = SnapshotData::edit_at(base, 8000, 0, "xyz", 3);
    SnapshotData typed_in_middle = SnapshotData::edit_at(base, 4000, 0, "q", 1);
    for (bool forward : {true, false}) {
        const SnapshotData& a = forward ? typed_at_end : typed_in_middle;
        const SnapshotData& b = forward ? typed_in_middle : typed_at_end;
        const std::string& a_text = forward ? at_end : in_middle;
        const std::string& b_text = forward ? in_middle : at_end;
        Difference d = difference(a, b);
        std::string rebuilt_text = a_text.substr(0, d.from) + bytes_of(b, d.from, d.after_to) + a_text.substr(d.before_to);
        EXPECT_TRUE(rebuilt_text == b_text) << (forward ? "end to middle" : "middle to end");
        EXPECT_EQ(4000u, d.from);
    }
}

// What a save writes of a row straight from its delta: the same difference
// as the storage finds by comparing, and the bytes of the newer snapshot
// there; none for a pair that is not a delta and the snapshot it edits.
TEST_F(SnapshotDeltaTest, AnEditsOwnBytesAreItsDifferencesMiddle) {
    std::mt19937 random(13);
    const std::string text = random_text(8000, random);
    SnapshotData base = SnapshotData::copy_of(text.data(), text.size());
    SnapshotData typed = SnapshotData::edit_at(base, 4000, 0, "q", 1);
    SnapshotData cut = SnapshotData::edit_at(typed, 100, 7, nullptr, 0);
    SnapshotData replaced = SnapshotData::edit_at(cut, 7000, 3, "xyz!", 4);
    SnapshotData sibling = SnapshotData::edit_at(base, 8000, 0, "end", 3);
    const SnapshotData none;
    struct Pair {
        const char* what;
        const SnapshotData& before;
        const SnapshotData& after;
        bool own;  // after's bytes there come from its delta
    };
    const Pair pairs[] = {
        {"a keystroke", base, typed, true},     {"a deletion", typed, cut, true},
        {"a replacement", cut, replaced, true}, {"two edits apart", base, cut, false},
        {"the other way", typed, base, false},  {"two edits of one snapshot", typed, sibling, false},
        {"a tree from nothing", none, base, false},
    };
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.what);
        const Difference expected = difference(pair.before, pair.after);
        Difference d{};
        const unsigned char* bytes = edit_bytes(pair.before, pair.after, d);
        EXPECT_EQ(pair.own, bytes != nullptr);
        EXPECT_EQ(expected.from, d.from);
        EXPECT_EQ(expected.before_to, d.before_to);
        EXPECT_EQ(expected.after_to, d.after_to);
        if (bytes) {
            EXPECT_EQ(bytes_of(pair.after, d.from, d.after_to),
                      std::string(reinterpret_cast<const char*>(bytes), d.after_to - d.from));
        }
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
