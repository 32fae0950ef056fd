// SnapshotData against plain strings: every handle reads back exactly the
// bytes it was made from, edits share what they did not change, the tree
// keeps its shape, and the counting heap ends at zero whatever order
// handles go in and whichever allocation is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fake_heap.h"
#include "piece_tree.h"
#include "snapshot_chain.h"
#include "snapshot_data.h"

namespace kiv::test {
namespace {

using pieces::MIN_PIECE;

std::string random_bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

std::string bytes_of(const SnapshotData& data) {
    ContiguousBytes whole = data.contiguous();
    if (!whole.data) return "<out of memory>";
    return std::string(static_cast<const char*>(whole.data), data.size());
}

// Reads back as expected, and its tree is in shape.
void expect_holds(const SnapshotData& data, const std::string& expected) {
    ASSERT_FALSE(data.empty());
    EXPECT_EQ(expected.size(), data.size());
    EXPECT_TRUE(bytes_of(data) == expected) << "bytes differ";
    pieces::Shape shape = pieces::shape_of(data.tree(), static_cast<std::uint32_t>(data.size()));
    EXPECT_TRUE(shape.valid);
    if (shape.pieces > 1) {
        EXPECT_GE(shape.shortest_piece, MIN_PIECE);
    }
}

SnapshotData copy(const std::string& bytes) { return SnapshotData::copy_of(bytes.data(), bytes.size()); }
SnapshotData edit(const SnapshotData& previous, const std::string& bytes) {
    return SnapshotData::edit_of(previous, bytes.data(), bytes.size());
}

class SnapshotDataTest : public ::testing::Test {
protected:
    void SetUp() override { reset_fake_heap(); }
    void TearDown() override {
        EXPECT_EQ(0u, fake_heap().live) << "blocks left after every handle went";
        reset_fake_heap();
    }
};

constexpr std::size_t DOC = 64 << 10;

struct Edit {
    const char* name;
    std::string before;
    std::function<std::string(std::string)> change;
    std::size_t most_new_bytes;  // heap bytes the edit may add: what it shares shows here
};

void PrintTo(const Edit& e, std::ostream* out) { *out << e.name; }

std::string with(std::string s, std::size_t at, std::size_t erase, const std::string& insert) {
    return s.replace(at, erase, insert);
}

std::string flipped(const std::string& s, std::size_t at) {
    return with(s, at, 1, std::string(1, static_cast<char>(s.at(at) ^ 1)));
}

// A copied middle of up to three pieces' worth, and one path of nodes per level.
constexpr std::size_t KEYSTROKE = 4 * MIN_PIECE + 2048;

const Edit edits[] = {
    {"identical", random_bytes(DOC, 1), [](std::string s) { return s; }, 0},
    {"overwrite_at_start", random_bytes(DOC, 2), [](std::string s) { return flipped(s, 0); }, KEYSTROKE},
    {"insert_at_start", random_bytes(DOC, 3), [](std::string s) { return "x" + s; }, KEYSTROKE},
    {"delete_at_start", random_bytes(DOC, 4), [](std::string s) { return s.substr(1); }, KEYSTROKE},
    {"overwrite_at_end", random_bytes(DOC, 5), [](std::string s) { return flipped(s, DOC - 1); }, KEYSTROKE},
    {"append", random_bytes(DOC, 6), [](std::string s) { return s + "x"; }, KEYSTROKE},
    {"delete_at_end", random_bytes(DOC, 7), [](std::string s) { s.pop_back(); return s; }, KEYSTROKE},
    {"overwrite_in_middle", random_bytes(DOC, 8), [](std::string s) { return flipped(s, DOC / 2); }, KEYSTROKE},
    {"insert_in_middle", random_bytes(DOC, 9), [](std::string s) { return with(s, DOC / 2, 0, "x"); }, KEYSTROKE},
    {"delete_in_middle", random_bytes(DOC, 10), [](std::string s) { return with(s, DOC / 2, 1, ""); }, KEYSTROKE},
    {"paste_in_middle", random_bytes(DOC, 11),
     [](std::string s) { return with(s, 1000, 0, random_bytes(10000, 99)); }, 10000 + KEYSTROKE},
    {"cut_most", random_bytes(DOC, 12), [](std::string s) { return with(s, 100, DOC - 200, ""); },
     KEYSTROKE},
    {"wholly_different", random_bytes(DOC, 13), [](std::string) { return random_bytes(DOC, 14); },
     DOC + 64},
    {"shrink_to_one_byte", random_bytes(DOC, 15), [](std::string s) { return s.substr(7, 1); }, 64},
    {"grow_from_one_byte", "a", [](std::string s) { return s + random_bytes(DOC, 16); }, DOC + 64},
    {"grow_a_short_block", random_bytes(100, 17), [](std::string s) { return s + random_bytes(50, 18); },
     150 + 64},
    {"same_size_shuffled_halves", random_bytes(DOC, 19),
     [](std::string s) { return s.substr(DOC / 2) + s.substr(0, DOC / 2); }, DOC + 64},
};

class EditTest : public SnapshotDataTest, public ::testing::WithParamInterface<Edit> {};

TEST_P(EditTest, SharesWhatDidNotChange) {
    const Edit& e = GetParam();
    const std::string after = e.change(e.before);
    SnapshotData first = copy(e.before);
    expect_holds(first, e.before);
    std::size_t held = fake_heap().live_bytes;
    SnapshotData second = edit(first, after);
    expect_holds(second, after);
    expect_holds(first, e.before);
    EXPECT_LE(fake_heap().live_bytes - held, e.most_new_bytes);

    // An edit of an edit works on a tree as on a whole buffer.
    SnapshotData third = edit(second, e.before);
    expect_holds(third, e.before);
    expect_holds(second, after);
}

INSTANTIATE_TEST_SUITE_P(Edits, EditTest, ::testing::ValuesIn(edits),
                         [](const auto& info) { return std::string(info.param.name); });

// An empty document is a snapshot of 0 bytes, not a failure; only a
// default handle is empty.
TEST_F(SnapshotDataTest, AnEmptyDocumentIsASnapshotOfNoBytes) {
    for (const SnapshotData& nothing :
         {SnapshotData::copy_of("", 0), SnapshotData::copy_of(nullptr, 0), edit(copy("a"), "")}) {
        EXPECT_FALSE(nothing.empty());
        EXPECT_EQ(0u, nothing.size());
        EXPECT_NE(nullptr, nothing.contiguous().data);
    }
    EXPECT_TRUE(SnapshotData::copy_of(nullptr, 1).empty());
    EXPECT_TRUE(SnapshotData().empty());
    EXPECT_EQ(nullptr, SnapshotData().contiguous().data);
    SnapshotData from_nothing = SnapshotData::edit_of(SnapshotData(), "abc", 3);
    expect_holds(from_nothing, "abc");
    expect_holds(edit(SnapshotData::copy_of(nullptr, 0), "abc"), "abc");
}

TEST_F(SnapshotDataTest, OnePieceIsHandedOutWithoutACopy) {
    std::string bytes = random_bytes(DOC, 20);
    SnapshotData whole = copy(bytes);
    std::size_t allocated = fake_heap().allocated;
    ContiguousBytes view = whole.contiguous();
    EXPECT_FALSE(view.owned);
    EXPECT_EQ(allocated, fake_heap().allocated);
    EXPECT_TRUE(std::string(static_cast<const char*>(view.data), DOC) == bytes);

    SnapshotData edited = edit(whole, with(bytes, DOC / 2, 1, "x"));
    ContiguousBytes copied = edited.contiguous();
    EXPECT_TRUE(copied.owned);
    EXPECT_EQ(copied.owned.get(), copied.data);
}

TEST_F(SnapshotDataTest, ContiguousThatCannotBeAllocatedIsNull) {
    std::string bytes = random_bytes(DOC, 22);
    SnapshotData whole = copy(bytes);
    SnapshotData edited = edit(whole, with(bytes, 10, 0, "x"));
    fake_heap().fail_next = 1;
    ContiguousBytes view = edited.contiguous();
    EXPECT_EQ(nullptr, view.data);
    EXPECT_FALSE(view.owned);
    expect_holds(edited, with(bytes, 10, 0, "x"));
}

// Keystrokes, pastes and cuts as a host pushes them, at a moving cursor and
// at random places.
class Typist {
public:
    // keystrokes_only: no pastes or cuts, so that the pieces pile up.
    Typist(unsigned seed, bool keystrokes_only) : random_(seed), keystrokes_only_(keystrokes_only) {}

    std::string next(std::string doc) {
        std::size_t at = pick(doc.size() + 1);
        if (pick(4) == 0) cursor_ = at;  // a jump; otherwise typing goes on where it was
        cursor_ = std::min(cursor_, doc.size());
        switch (keystrokes_only_ ? 2 + pick(18) : pick(20)) {
        case 0: return with(doc, cursor_, 0, random_bytes(1 + pick(5000), next_seed()));  // paste
        case 1: return with(doc, cursor_, std::min(doc.size() - cursor_, pick(5000)), "");  // cut
        case 2: case 3: case 4: case 5:
            if (cursor_ < doc.size()) return with(doc, cursor_, 1, "o");  // overwrite
            [[fallthrough]];
        case 6: case 7: case 8:
            if (cursor_ > 0) return with(doc, --cursor_, 1, "");  // backspace
            [[fallthrough]];
        default: return with(doc, cursor_++, 0, std::string(1, static_cast<char>('a' + pick(26))));
        }
    }

private:
    std::size_t pick(std::size_t below) { return below ? random_() % below : 0; }
    unsigned next_seed() { return static_cast<unsigned>(random_()); }
    std::mt19937 random_;
    bool keystrokes_only_;
    std::size_t cursor_ = 0;
};

struct Chain {
    std::vector<std::string> docs;
    std::vector<SnapshotData> data;
};

Chain chain_of(std::size_t size, int edits, unsigned seed, bool keystrokes_only = false) {
    Chain chain;
    chain.docs.push_back(random_bytes(size, seed));
    chain.data.push_back(copy(chain.docs.back()));
    Typist typist(seed, keystrokes_only);
    for (int i = 0; i < edits; ++i) {
        chain.docs.push_back(typist.next(chain.docs.back()));
        chain.data.push_back(edit(chain.data.back(), chain.docs.back()));
    }
    return chain;
}

TEST_F(SnapshotDataTest, LongChainsReadBackAndReleaseInAnyOrder) {
    for (unsigned seed : {1u, 2u, 3u}) {
        Chain chain = chain_of(DOC, 2000, seed, seed == 3);
        for (std::size_t i = 0; i < chain.docs.size(); ++i) {
            SCOPED_TRACE("snapshot " + std::to_string(i) + " of seed " + std::to_string(seed));
            expect_holds(chain.data[i], chain.docs[i]);
        }
        pieces::Shape shape = pieces::shape_of(chain.data.back().tree(), static_cast<std::uint32_t>(DOC));
        EXPECT_GE(shape.height, 2) << "the chain should have grown a tree of several levels";
        // Sharing, not copying: far less than a document per snapshot.
        std::size_t held = fake_heap().live_bytes - chain.docs.back().size();
        EXPECT_LT(held / chain.docs.size(), DOC / 8);

        // Half of them go at random; the rest still read back.
        std::vector<std::size_t> order(chain.docs.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::shuffle(order.begin(), order.end(), std::mt19937(seed));
        for (std::size_t i = 0; i < order.size() / 2; ++i) chain.data[order[i]] = SnapshotData();
        for (std::size_t i = order.size() / 2; i < order.size(); ++i)
            EXPECT_TRUE(bytes_of(chain.data[order[i]]) == chain.docs[order[i]]);
        for (std::size_t i = 0; i < chain.docs.size(); ++i)
            if (!chain.data[i].empty()) chain.data[i] = edit(chain.data[i], chain.docs[i] + "!");
        chain.data.clear();
        EXPECT_EQ(0u, fake_heap().live);
    }
}

TEST_F(SnapshotDataTest, LargeCutsAndPastesKeepADeepTreeInShape) {
    Chain chain = chain_of(DOC, 1500, 50, true);
    std::mt19937 random(51);
    for (int i = 0; i < 300; ++i) {
        const std::string& doc = chain.docs.back();
        std::size_t at = random() % doc.size();
        std::size_t cut = std::min(doc.size() - at, std::size_t(random() % (doc.size() / 2)));
        std::size_t paste = doc.size() - cut < DOC / 2 ? DOC / 4 + random() % DOC : random() % 3000;
        chain.docs.push_back(with(doc, at, cut, random_bytes(paste, static_cast<unsigned>(random()))));
        chain.data.push_back(edit(chain.data.back(), chain.docs.back()));
        SCOPED_TRACE("edit " + std::to_string(i));
        expect_holds(chain.data.back(), chain.docs.back());
    }
}

// Several ranges of a tree replaced in one splice read back as the same
// replacements made one at a time from the last, and the tree keeps its
// shape, whether they lie apart, touch, insert at either end or cover most
// of the tree.
TEST_F(SnapshotDataTest, ReplacingSeveralRangesAtOnceMakesWhatOneAtATimeMakes) {
    struct Range {
        std::uint32_t from, to, inserted;
    };
    SnapshotData tree = copy(random_bytes(DOC, 60));
    std::string doc = bytes_of(tree);
    std::mt19937 random(61);
    for (int i = 0; i < 200; ++i) {  // a tree of several levels
        const std::size_t at = random() % doc.size();
        const std::string paste = random_bytes(SMALL_EDIT + 1 + random() % 700, 62 + unsigned(i));
        doc = with(doc, at, 0, paste);
        tree = edit(tree, doc);
    }
    ASSERT_GE(pieces::shape_of(tree.tree(), std::uint32_t(doc.size())).height, 2);
    const auto size = static_cast<std::uint32_t>(doc.size());
    const std::vector<std::vector<Range>> cases = {
        {{100, 200, 50}, {5000, 5000, 10}, {size - 10, size, 0}},
        {{0, 0, 20}, {size / 2, size / 2 + 3000, 1}, {size, size, 20}},
        {{1000, 2000, 30}, {2000, 2000, 40}, {2000, 3000, 50}},
        {{10, size - 10, 600}, {size - 5, size - 5, 7}},
        [&] {
            std::vector<Range> eight;
            for (std::uint32_t k = 0; k < pieces::MAX_REPLACEMENTS; ++k)
                eight.push_back({k * (size / 8) + 300, k * (size / 8) + 1000, 600 + k});
            return eight;
        }(),
    };
    for (const std::vector<Range>& ranges : cases) {
        SCOPED_TRACE("replacements from " + std::to_string(ranges.front().from));
        std::vector<pieces::Ref> middles;
        std::vector<pieces::Replacement> replacements;
        std::string expected = doc;
        for (std::size_t k = ranges.size(); k-- > 0;) {
            const std::string inserted = random_bytes(ranges[k].inserted, 70 + unsigned(k));
            expected = with(expected, ranges[k].from, ranges[k].to - ranges[k].from, inserted);
        }
        for (std::size_t k = 0; k < ranges.size(); ++k) {
            const std::string inserted = random_bytes(ranges[k].inserted, 70 + unsigned(k));
            middles.push_back(pieces::new_buffer(inserted.data(), std::uint32_t(inserted.size())));
            ASSERT_TRUE(middles.back());
            replacements.push_back({ranges[k].from, ranges[k].to, {middles.back().get(), 0, ranges[k].inserted}});
        }
        pieces::Ref made = pieces::replace_each(pieces::Entry{const_cast<pieces::Header*>(tree.tree()), 0, size},
                                                replacements.data(), int(replacements.size()));
        ASSERT_TRUE(made);
        const auto made_size = static_cast<std::uint32_t>(expected.size());
        EXPECT_TRUE(pieces::shape_of(made.get(), made_size).valid);
        std::string read(made_size, '\0');
        pieces::copy_range(pieces::Entry{made.get(), 0, made_size}, 0, made_size, reinterpret_cast<unsigned char*>(&read[0]));
        EXPECT_TRUE(read == expected) << "bytes differ";
    }
}

TEST_F(SnapshotDataTest, SharedSnapshotsReleasedInEveryOrder) {
    // Each shares with the one before, and the last two are identical.
    const std::string base = random_bytes(8 * MIN_PIECE, 30);
    const std::vector<std::string> docs = {base, with(base, 3 * MIN_PIECE, 0, "typed"),
                                           with(base, 3 * MIN_PIECE, 0, "typed") + "end",
                                           with(base, 3 * MIN_PIECE, 0, "typed") + "end"};
    std::vector<int> order = {0, 1, 2, 3};
    do {
        std::vector<std::unique_ptr<SnapshotData>> data;
        data.push_back(std::make_unique<SnapshotData>(copy(docs[0])));
        for (std::size_t i = 1; i < docs.size(); ++i)
            data.push_back(std::make_unique<SnapshotData>(edit(*data.back(), docs[i])));
        for (int gone : order) {
            data[gone].reset();
            for (std::size_t i = 0; i < docs.size(); ++i) {
                if (data[i]) {
                    EXPECT_TRUE(bytes_of(*data[i]) == docs[i]);
                }
            }
        }
        EXPECT_EQ(0u, fake_heap().live);
    } while (std::next_permutation(order.begin(), order.end()));
}

struct RefusedCase {
    const char* name;
    std::function<std::string(const std::string&)> change;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RefusedAllocationTest : public SnapshotDataTest,
                              public ::testing::WithParamInterface<RefusedCase> {};

// Every allocation an edit makes is refused in turn: the edit comes back
// empty, holds nothing, and the snapshot it followed is as it was.
TEST_P(RefusedAllocationTest, LeavesNothingAndThePreviousWhole) {
    Chain chain = chain_of(DOC, 1500, 40, true);  // a tree of many pieces
    const SnapshotData& previous = chain.data.back();
    const std::string& before = chain.docs.back();
    const std::string after = GetParam().change(before);
    for (int refused = 0;; ++refused) {
        ASSERT_LT(refused, 1000) << "the edit never finished";
        std::size_t live = fake_heap().live;
        std::size_t bytes = fake_heap().live_bytes;
        fake_heap().fail_in = refused;
        SnapshotData result = edit(previous, after);
        bool refused_one = fake_heap().fail_in < 0;
        fake_heap().fail_in = -1;
        if (!refused_one) {
            expect_holds(result, after);
            break;
        }
        SCOPED_TRACE("allocation " + std::to_string(refused) + " refused");
        EXPECT_TRUE(result.empty());
        EXPECT_EQ(live, fake_heap().live);
        EXPECT_EQ(bytes, fake_heap().live_bytes);
        expect_holds(previous, before);
    }
    for (std::size_t i = 0; i < chain.docs.size(); i += 37) expect_holds(chain.data[i], chain.docs[i]);
}

const RefusedCase refused_cases[] = {
    {"keystroke", [](const std::string& s) { return with(s, s.size() / 3, 0, "k"); }},
    {"cut_across_leaves", [](const std::string& s) { return with(s, 1000, s.size() - 3000, ""); }},
    {"paste", [](const std::string& s) { return with(s, 5000, 0, random_bytes(20000, 41)); }},
    {"shrink_to_one_byte", [](const std::string& s) { return s.substr(0, 1); }},
    {"wholly_different", [](const std::string& s) { return random_bytes(s.size(), 42); }},
};

INSTANTIATE_TEST_SUITE_P(Edits, RefusedAllocationTest, ::testing::ValuesIn(refused_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// Edits given as a range, as kiv_push_edit gives them, against plain strings.
struct RangeEdit {
    std::uint32_t pos;
    std::uint32_t removed;
    std::string inserted;
};

SnapshotData edit_at(const SnapshotData& previous, const RangeEdit& e) {
    return SnapshotData::edit_at(previous, e.pos, e.removed, e.inserted.data(),
                                 static_cast<std::uint32_t>(e.inserted.size()));
}

RangeEdit random_edit(std::mt19937& random, std::size_t size) {
    auto pick = [&](std::size_t below) { return static_cast<std::uint32_t>(below ? random() % below : 0); };
    std::uint32_t pos = pick(size + 1);
    switch (pick(8)) {
    case 0: return {pos, std::min<std::uint32_t>(pick(3000), static_cast<std::uint32_t>(size) - pos), ""};
    case 1: return {pos, 0, random_bytes(1 + pick(3000), static_cast<unsigned>(random()))};
    case 2: return {pos, pos < size ? 1u : 0u, "o"};
    default: return {pos, 0, std::string(1, static_cast<char>('a' + pick(26)))};
    }
}

TEST_F(SnapshotDataTest, EditsAtARangeReadBackAndShareTheRest) {
    std::mt19937 random(90);
    std::vector<std::string> docs{random_bytes(DOC, 91)};
    std::vector<SnapshotData> data;
    data.push_back(copy(docs[0]));
    const std::size_t start = fake_heap().live_bytes;
    std::size_t allowed = 0;
    std::size_t by_deltas = 0, allowed_deltas = DELTA_SLAB;  // the slab being filled
    for (int i = 0; i < 1500; ++i) {
        RangeEdit e = random_edit(random, docs.back().size());
        std::size_t before = fake_heap().live_bytes;
        data.push_back(edit_at(data.back(), e));
        docs.push_back(with(docs.back(), e.pos, e.removed, e.inserted));
        SCOPED_TRACE("edit " + std::to_string(i));
        expect_holds(data.back(), docs.back());
        // The inserted bytes, a piece's worth on either side and a path of
        // nodes; a checkpoint makes the tree for the deltas before it at once.
        allowed += e.inserted.size() + 3 * MIN_PIECE + 4096;
        EXPECT_LE(fake_heap().live_bytes - start, allowed);
        if (pieces::is_delta(data.back().tree())) {
            // The edit, or a new slab for it and the small deltas after it.
            const std::size_t added = fake_heap().live_bytes - before;
            EXPECT_LE(added, std::max(e.inserted.size() + 64, DELTA_SLAB)) << "a delta is the edit";
            by_deltas += added;
            allowed_deltas += e.inserted.size() + 64;
            EXPECT_LE(by_deltas, allowed_deltas) << "deltas cost their edits, slabs included";
        }
    }
    for (std::size_t i = 0; i < docs.size(); i += 61) expect_holds(data[i], docs[i]);
}

// Keystrokes share slabs; once the rows around the survivors of a slab are
// gone, settling their chain moves them out, so that the slab goes with
// the rest.
TEST_F(SnapshotDataTest, SurvivorsOfASlabLeaveItWhenTheirChainIsSettled) {
    std::string doc = random_bytes(4096, 95);
    SnapshotData base = copy(doc);
    const std::size_t base_bytes = fake_heap().live_bytes;
    std::vector<SnapshotData> typed;
    std::vector<std::string> docs;
    for (std::uint32_t i = 0; i < 40; ++i) {
        const RangeEdit key{2000 + i, 0, "k"};
        typed.push_back(edit_at(typed.empty() ? base : typed.back(), key));
        doc = with(doc, key.pos, key.removed, key.inserted);
        docs.push_back(doc);
        ASSERT_TRUE(pieces::is_delta(typed.back().tree()));
    }
    ASSERT_GT(fake_heap().live_bytes - base_bytes, DELTA_SLAB) << "more than one slab's worth";
    // Only the second keystroke is kept, on the first as its base.
    typed.erase(typed.begin() + 2, typed.end());
    SnapshotData second = std::move(typed[1]);
    typed.clear();
    ASSERT_TRUE(settle_chain(second, &base));
    expect_holds(second, docs[1]);
    EXPECT_LE(fake_heap().live_bytes - base_bytes, 2 * (pieces::DELTA_HEADER + 8)) << "two deltas, no slab";
    second = SnapshotData();
    EXPECT_EQ(base_bytes, fake_heap().live_bytes);
}

TEST_F(SnapshotDataTest, EditsAtARangeRefuseWhatLiesOutside) {
    const std::string doc = random_bytes(3000, 92);
    SnapshotData whole = copy(doc);
    SnapshotData nothing = SnapshotData::copy_of(nullptr, 0);
    const std::size_t live = fake_heap().live;
    EXPECT_TRUE(edit_at(whole, {3001, 0, "x"}).empty()) << "past the end";
    EXPECT_TRUE(edit_at(whole, {2000, 1001, ""}).empty()) << "removes past the end";
    EXPECT_TRUE(edit_at(whole, {1, 0xFFFFFFFFu, ""}).empty()) << "a removal that wraps around";
    EXPECT_TRUE(SnapshotData::edit_at(whole, 0, 0, nullptr, 5).empty()) << "no bytes to insert";
    EXPECT_TRUE(edit_at(SnapshotData(), {0, 0, "x"}).empty()) << "no snapshot to edit";
    EXPECT_TRUE(edit_at(nothing, {1, 0, "x"}).empty());
    EXPECT_EQ(live, fake_heap().live);
    expect_holds(edit_at(nothing, {0, 0, "abc"}), "abc");
    expect_holds(edit_at(whole, {0, 3000, ""}), "");
    expect_holds(edit_at(whole, {3000, 0, "end"}), doc + "end");
    SnapshotData same = edit_at(whole, {17, 0, ""});
    EXPECT_EQ(whole.tree(), same.tree()) << "an edit that changes nothing shares everything";
}

// Every allocation of a range edit refused in turn, over a tree of many
// pieces: empty, nothing held, the previous snapshot whole.
TEST_F(SnapshotDataTest, EditsAtARangeThatCannotBeStoredHoldNothing) {
    Chain chain = chain_of(DOC, 1500, 93, true);
    const SnapshotData& previous = chain.data.back();
    for (const RangeEdit& e : {RangeEdit{1000, 1, "k"}, RangeEdit{100, 30000, ""}, RangeEdit{7, 0, random_bytes(9000, 94)}}) {
        for (int refused = 0;; ++refused) {
            ASSERT_LT(refused, 1000);
            std::size_t bytes = fake_heap().live_bytes;
            fake_heap().fail_in = refused;
            SnapshotData result = edit_at(previous, e);
            bool refused_one = fake_heap().fail_in < 0;
            fake_heap().fail_in = -1;
            if (!refused_one) {
                expect_holds(result, with(chain.docs.back(), e.pos, e.removed, e.inserted));
                break;
            }
            EXPECT_TRUE(result.empty());
            EXPECT_EQ(bytes, fake_heap().live_bytes);
            expect_holds(previous, chain.docs.back());
        }
    }
}

std::string applied(const std::string& shown, const ChangedRange& range) {
    return with(shown, range.pos, range.removed,
                std::string(static_cast<const char*>(range.data), range.size));
}

// The range between any two snapshots of a chain turns one into the other,
// and between neighbours it is no wider than their edit and its pieces.
TEST_F(SnapshotDataTest, ChangedRangeTurnsOneSnapshotIntoTheOther) {
    std::mt19937 random(95);
    std::vector<std::string> docs{random_bytes(DOC, 96)};
    std::vector<SnapshotData> data;
    data.push_back(copy(docs[0]));
    std::vector<RangeEdit> edits;
    for (int i = 0; i < 600; ++i) {
        edits.push_back(random_edit(random, docs.back().size()));
        // Half by range, half as whole documents compared with the one before.
        docs.push_back(with(docs.back(), edits.back().pos, edits.back().removed, edits.back().inserted));
        data.push_back(i % 2 ? edit_at(data.back(), edits.back()) : edit(data.back(), docs.back()));
    }
    for (std::size_t i = 1; i < docs.size(); ++i) {
        SCOPED_TRACE("snapshot " + std::to_string(i));
        ChangedRange forward, back;
        ASSERT_TRUE(changed_range(data[i - 1], data[i], forward));
        ASSERT_TRUE(changed_range(data[i], data[i - 1], back));
        EXPECT_TRUE(applied(docs[i - 1], forward) == docs[i]);
        EXPECT_TRUE(applied(docs[i], back) == docs[i - 1]);
        EXPECT_LE(forward.size, edits[i - 1].inserted.size() + 3 * MIN_PIECE);
        EXPECT_LE(forward.removed, edits[i - 1].removed + 3 * MIN_PIECE);
    }
    for (int k = 0; k < 300; ++k) {
        std::size_t a = random() % docs.size(), b = random() % docs.size();
        ChangedRange range;
        ASSERT_TRUE(changed_range(data[a], data[b], range));
        EXPECT_TRUE(applied(docs[a], range) == docs[b]) << a << " to " << b;
    }
    ChangedRange same;
    ASSERT_TRUE(changed_range(data[5], data[5], same));
    EXPECT_EQ(0u, same.removed);
    EXPECT_EQ(0u, same.size);
}

TEST_F(SnapshotDataTest, ChangedRangeBetweenUnrelatedSnapshotsIsEverything) {
    SnapshotData a = copy(random_bytes(5000, 97));
    const std::string b_bytes = random_bytes(7000, 98);
    SnapshotData b = copy(b_bytes);
    ChangedRange range;
    ASSERT_TRUE(changed_range(a, b, range));
    EXPECT_EQ(0u, range.pos);
    EXPECT_EQ(5000u, range.removed);
    EXPECT_TRUE(applied(std::string(5000, 'x'), range) == b_bytes);
    EXPECT_FALSE(changed_range(SnapshotData(), b, range));
    // A target in pieces is put in a block: refused, there is no range.
    SnapshotData c = edit(b, with(b_bytes, 3000, 1, "k"));
    fake_heap().fail_next = 1;
    EXPECT_FALSE(changed_range(a, c, range));
    fake_heap().fail_next = 0;
    EXPECT_EQ(nullptr, range.data);
}

// A buffer is freed with the last snapshot that covers most of it: what
// survives of it is copied out, so the heap holds at most twice the bytes
// the live handles use, plus their bookkeeping.
class CompactionTest : public SnapshotDataTest {
protected:
    static constexpr std::size_t BOOKKEEPING = 1024;  // a few nodes and headers per handle

    void expect_bound(const std::vector<const SnapshotData*>& live) {
        std::size_t used = 0;
        for (const SnapshotData* data : live) used += data->size();
        EXPECT_LE(fake_heap().live_bytes, 2 * used + BOOKKEEPING * live.size())
            << live.size() << " handles of " << used << " bytes";
    }
};

TEST_F(CompactionTest, DeletingALargeSnapshotFreesItWhenALaterOneSharesALittle) {
    const std::string small = random_bytes(1000, 60);
    const std::string large = random_bytes(100 << 20, 61);
    const std::string later = large.substr(0, 1536) + random_bytes(4100 - 1536, 62);
    SnapshotData first = copy(small);
    auto second = std::make_unique<SnapshotData>(edit(first, large));
    SnapshotData third = edit(*second, later);
    ASSERT_EQ(2u, pieces::shape_of(third.tree(), 4100).pieces) << "the later one shares the large buffer";
    second.reset();
    expect_bound({&first, &third});
    expect_holds(first, small);
    expect_holds(third, later);
}

struct Survivors {
    const char* name;
    std::vector<int> released;  // the order the chain's handles go in
};

void PrintTo(const Survivors& c, std::ostream* out) { *out << c.name; }

class CompactionOrderTest : public CompactionTest, public ::testing::WithParamInterface<Survivors> {};

// A document cut down step by step: each handle keeps less of the first
// one's buffer. Whatever goes, the rest fit the bound and read back.
TEST_P(CompactionOrderTest, TheBoundHoldsAfterEveryRelease) {
    std::vector<std::string> docs{random_bytes(64 << 10, 70)};
    for (std::size_t keep : {48u << 10, 30u << 10, 12u << 10, 3u << 10})
        docs.push_back(docs[0].substr(0, keep / 2) + random_bytes(600, static_cast<unsigned>(keep)) +
                       docs[0].substr(docs[0].size() - keep / 2));
    std::vector<std::unique_ptr<SnapshotData>> data;
    data.push_back(std::make_unique<SnapshotData>(copy(docs[0])));
    for (std::size_t i = 1; i < docs.size(); ++i)
        data.push_back(std::make_unique<SnapshotData>(edit(*data.back(), docs[i])));
    for (int gone : GetParam().released) {
        SCOPED_TRACE("after handle " + std::to_string(gone));
        data[static_cast<std::size_t>(gone)].reset();
        std::vector<const SnapshotData*> live;
        for (std::size_t i = 0; i < data.size(); ++i)
            if (data[i]) live.push_back(data[i].get()), expect_holds(*data[i], docs[i]);
        expect_bound(live);
    }
}

const Survivors survivors[] = {
    {"oldest_first", {0, 1, 2, 3, 4}},
    {"newest_first", {4, 3, 2, 1, 0}},
    {"all_but_the_smallest", {0, 1, 2, 3}},
    {"the_middle_ones", {1, 2, 3, 0}},
};

INSTANTIATE_TEST_SUITE_P(Orders, CompactionOrderTest, ::testing::ValuesIn(survivors),
                         [](const auto& info) { return std::string(info.param.name); });

// Out of memory, a release still frees what it can and leaves every
// survivor whole; the next release of a piece of that buffer compacts it.
TEST_F(CompactionTest, ARefusedCopyLeavesTheBufferAndTheNextReleaseCompacts) {
    const std::string large = random_bytes(256 << 10, 80);
    const std::string later = large.substr(0, 2048) + random_bytes(1000, 81);
    auto whole = std::make_unique<SnapshotData>(copy(large));
    SnapshotData kept = edit(*whole, later);
    // A leaf of its own, sharing the same bytes (too long an edit for a delta).
    SnapshotData other = edit(kept, later + std::string(300, 'x'));
    fake_heap().fail_next = 1000;
    whole.reset();
    EXPECT_EQ(999, fake_heap().fail_next) << "one copy was tried";
    fake_heap().fail_next = 0;
    expect_holds(kept, later);
    EXPECT_GT(fake_heap().live_bytes, large.size()) << "nothing could be copied";
    other = SnapshotData();
    expect_bound({&kept});
    expect_holds(kept, later);
}

}  // namespace
}  // namespace kiv::test
