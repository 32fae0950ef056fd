// Histories of documents large enough to share: every callback gets exactly
// the pushed bytes in one block, a push whose edit cannot be stored leaves
// the state of a failed copy, and a snapshot that cannot be put in one block
// is never handed over.
#include <functional>
#include <random>

#include "engine_test.h"
#include "panel_actions.h"

namespace kiv::test {
namespace {

constexpr std::size_t DOC = 64 << 10;

std::string random_doc(unsigned seed) {
    std::mt19937 random(seed);
    std::string doc(DOC, '\0');
    for (char& byte : doc) byte = static_cast<char>('a' + random() % 26);
    return doc;
}

// One keystroke each, at places spread over the document.
std::vector<std::string> typed(int count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::string> docs{random_doc(seed)};
    for (int i = 1; i < count; ++i) {
        std::string next = docs.back();
        next.insert(random() % next.size(), 1, 'K');
        docs.push_back(next);
    }
    return docs;
}

void push_all(unsigned id, const std::vector<std::string>& docs) {
    for (std::size_t i = 0; i < docs.size(); ++i)
        ASSERT_EQ(1, push_bytes(id, ("op" + std::to_string(i)).c_str(), docs[i]));
}

using SharedSnapshotTest = EngineTest;

TEST_F(SharedSnapshotTest, EveryRestoreAndExtractGetsThePushedBytes) {
    const std::vector<std::string> docs = typed(200, 1);
    register_file(7);
    kiv_switch(7);
    push_all(7, docs);
    // Shared, not copied: 200 snapshots hold less than 10 documents.
    EXPECT_LT(fake_heap().live_bytes, 10 * DOC);

    for (int i = 198; i >= 0; --i) ASSERT_EQ(1, kiv_backward(7));
    for (int i = 1; i < 200; ++i) ASSERT_EQ(1, kiv_forward(7));
    ASSERT_EQ(398u, fake_host().calls.size());
    for (int i = 0; i < 199; ++i) {
        EXPECT_TRUE(fake_host().calls[i].data == docs[198 - i]) << "back to " << 198 - i;
        EXPECT_TRUE(fake_host().calls[199 + i].data == docs[1 + i]) << "forward to " << 1 + i;
    }
    jump_to_row(57);
    extract_row(-1);
    EXPECT_EQ("extract", fake_host().calls.back().kind);
    EXPECT_TRUE(fake_host().calls.back().data == docs[57]);
}

TEST_F(SharedSnapshotTest, DeletedRowsFreeOnlyWhatNoOtherSnapshotHolds) {
    const std::vector<std::string> docs = typed(40, 2);
    register_file(7);
    kiv_switch(7);
    push_all(7, docs);
    test::delete_rows_where(40, [](void*, int row) { return row % 3 != 0; }, nullptr);
    ASSERT_EQ(14, history(7).count());
    ASSERT_EQ(13, history(7).position);
    ASSERT_EQ(1, kiv_retrieve(7));
    EXPECT_TRUE(fake_host().calls.back().data == docs[39]);
    for (int row = 12; row >= 0; --row) {
        jump_to_row(row);
        ASSERT_FALSE(fake_host().calls.empty());
        EXPECT_TRUE(fake_host().calls.back().data == docs[static_cast<std::size_t>(row) * 3]) << row;
    }
    kiv_uninitfile(7);
    EXPECT_EQ(0u, fake_heap().live);
}

// The newest rows go first, and each leaves less of the first document's
// buffer covered: none of it is copied out, for all of it goes.
TEST_F(SharedSnapshotTest, LettingAHistoryGoCopiesNothingOut) {
    const std::vector<std::string> docs = typed(400, 3);
    for (bool whole_library : {false, true}) {
        SCOPED_TRACE(whole_library ? "kiv_uninit" : "kiv_uninitfile");
        register_file(7);
        push_all(7, docs);
        const std::size_t allocated = fake_heap().allocated;
        if (whole_library) {
            kiv_uninit();
        } else {
            kiv_uninitfile(7);
        }
        EXPECT_EQ(allocated, fake_heap().allocated);
        EXPECT_EQ(0u, fake_heap().live);
    }
}

// Snapshots of 1,000 B, 100 MiB and 4,100 B, the last sharing 1.5 KiB of the
// large one: deleting the large row frees its buffer all the same.
TEST_F(SharedSnapshotTest, DeletingALargeRowFreesItThoughALaterSnapshotSharesALittle) {
    const std::string large = random_doc(1) + std::string((100 << 20) - DOC, 'L');
    const std::string later = large.substr(0, 1536) + std::string(4100 - 1536, 'n');
    register_file(7);
    kiv_switch(7);
    ASSERT_EQ(1, push_bytes(7, "small", std::string(1000, 's')));
    ASSERT_EQ(1, push_bytes(7, "large", large));
    ASSERT_EQ(1, push_bytes(7, "later", later));
    delete_selected_rows([](void*, int row) { return row < 1 ? 1 : -1; }, nullptr);
    ASSERT_EQ(2, history(7).count());
    EXPECT_LT(fake_heap().live_bytes, 3u * (1000 + 4100) + 4096) << "2 snapshots of 5,100 bytes";
    ASSERT_EQ(1, kiv_retrieve(7));
    EXPECT_TRUE(fake_host().calls.back().data == later);
}

// After rows go, kiv holds no more than full copies of what is left (the
// rows, and what the host shows when its row went) and a little bookkeeping
// for each, in bytes and in blocks, whatever the rest shared with them.
struct Remaining {
    const char* name;
    bool restores;                       // whether the host takes restores
    std::function<void(unsigned)> make;  // pushes and deletes rows of file 7
};

void PrintTo(const Remaining& c, std::ostream* out) { *out << c.name; }

class RemainingRowsTest : public EngineTest, public ::testing::WithParamInterface<Remaining> {};

TEST_P(RemainingRowsTest, HoldNoMoreThanFullCopiesOfThemselves) {
    register_file(7, DEFAULT_PATH, GetParam().restores ? host_restore : nullptr);
    kiv_switch(7);
    GetParam().make(7);
    const FileHistory& h = history(7);
    std::size_t states = 0, bytes = 0;
    for (const Snapshot& row : h.snapshots) ++states, bytes += row.size();
    const bool shown_apart = h.host_shows.known && h.host_shows.data &&
                             h.host_shows.data.tree() != h.snapshots[std::size_t(h.position)].data.tree();
    if (shown_apart) ++states, bytes += h.host_shows.data.size();
    EXPECT_LE(fake_heap().live, 32 * states) << states << " states";
    EXPECT_LE(fake_heap().live_bytes, bytes + 2048 * states) << states << " states of " << bytes << " bytes";
    if (!GetParam().restores) return;
    ASSERT_EQ(1, kiv_retrieve(7));
    EXPECT_EQ(h.snapshots[std::size_t(h.position)].size(), fake_host().calls.back().data.size());
}

// A 32 KiB document cut by 200 bytes at a time: each cut is a small edit of
// the one before.
std::vector<std::string> cuts(int count) {
    std::vector<std::string> docs{random_doc(5).substr(0, 32 << 10)};
    for (int i = 0; i < count; ++i) docs.push_back(docs.back().substr(0, 4000) + docs.back().substr(4200));
    return docs;
}

const Remaining remaining[] = {
    {"a_snapshot_cut_from_a_deleted_one", true,
     [](unsigned id) {
         const std::string large = random_doc(6);
         ASSERT_EQ(1, push_bytes(id, "small", std::string(1000, 's')));
         ASSERT_EQ(1, push_bytes(id, "large", large));
         ASSERT_EQ(1, push_bytes(id, "cut", large.substr(0, 20000) + large.substr(28000)));
         delete_selected_rows([](void*, int row) { return row < 1 ? 1 : -1; }, nullptr);
     }},
    {"the_last_row_of_edits_whose_first_rows_went", true,
     [](unsigned id) {
         ASSERT_EQ(1, push_bytes(id, "small", std::string(1000, 's')));
         push_all(id, cuts(40));
         int last = history(id).count() - 1;
         delete_selected_rows(
             [](void* context, int row) {
                 int next = row + 1;
                 return next < *static_cast<int*>(context) ? next : -1;
             },
             &last);
         ASSERT_EQ(2, history(id).count());
     }},
    {"what_the_host_shows_after_its_row_went", false,
     [](unsigned id) {
         ASSERT_EQ(1, push_bytes(id, "small", std::string(1000, 's')));
         push_all(id, cuts(40));
         delete_selected_rows([](void*, int row) { return row + 1; }, nullptr);
         ASSERT_EQ(1, history(id).count());
     }},
    {"edits_of_what_the_host_shows_after_its_row_went_again_and_again", false,
     [](unsigned id) {
         const std::vector<std::string> docs = cuts(120);
         ASSERT_EQ(1, push_bytes(id, "first", docs[0]));
         for (std::size_t i = 1; i < docs.size(); ++i) {
             ASSERT_EQ(1, push_bytes(id, "cut", docs[i]));
             if (i + 1 < docs.size()) kiv_deletelast(id);
         }
         ASSERT_EQ(2, history(id).count());
     }},
};

INSTANTIATE_TEST_SUITE_P(Deletions, RemainingRowsTest, ::testing::ValuesIn(remaining),
                         [](const auto& info) { return std::string(info.param.name); });

// Runs of deleted keystrokes keep their small deltas rather than have the
// rows above them rebuilt as trees that would cost more: a Delete never
// leaves more held than there was.
TEST_F(SharedSnapshotTest, DeletingRunsOfKeystrokesNeverHoldsMore) {
    register_file(7);
    kiv_switch(7);
    push_all(7, typed(400, 8));
    const std::size_t before = fake_heap().live_bytes;
    delete_selected_rows(
        [](void*, int row) {
            const int next = row + 1;  // rows 20 to 39 of every 40
            return next % 40 >= 20 ? next : next - next % 40 + 20;
        },
        nullptr);
    ASSERT_EQ(200, history(7).count());
    EXPECT_LE(fake_heap().live_bytes, before);
    ASSERT_EQ(1, kiv_retrieve(7));
}

// Each allocation of a push's edit refused in turn: the push records nothing
// and returns 0, the redo tail is gone as for any failed copy, and the
// snapshots left read back whole.
TEST_F(SharedSnapshotTest, PushWhoseEditCannotBeStoredLeavesAFailedCopy) {
    const std::vector<std::string> docs = typed(4, 3);
    for (int refused = 0;; ++refused) {
        ASSERT_LT(refused, 100) << "the push never succeeded";
        reset_library();
        register_file(7);
        kiv_switch(7);
        push_all(7, {docs[0], docs[1], docs[2]});
        ASSERT_EQ(1, kiv_backward(7));
        fake_host().calls.clear();
        fake_heap().fail_in = refused;
        int result = push_bytes(7, "D", docs[3]);
        bool refused_one = fake_heap().fail_in < 0;
        fake_heap().fail_in = -1;
        if (!refused_one) {
            EXPECT_EQ(1, result);
            EXPECT_STATE(7, {"op0 op1 D", 2, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 op0 | 2 op1 | 3 D*"});
            ASSERT_EQ(1, kiv_retrieve(7));
            EXPECT_TRUE(fake_host().calls.back().data == docs[3]);
            break;
        }
        SCOPED_TRACE("allocation " + std::to_string(refused) + " refused");
        EXPECT_EQ(0, result);
        EXPECT_STATE(7, {"op0 op1", 1, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 op0 | 2 op1*"});
        ASSERT_EQ(1, kiv_retrieve(7));
        EXPECT_TRUE(fake_host().calls.back().data == docs[1]);
        ASSERT_EQ(1, kiv_backward(7));
        EXPECT_TRUE(fake_host().calls.back().data == docs[0]);
        EXPECT_TRUE(fake_host().calls.size() == 2);
    }
}

// A snapshot held in several pieces that cannot be put in one block is
// handed to no callback: the call does what it does when the host refuses.
struct Unmade {
    const char* name;
    std::function<int()> call;
    int result;
    int position_after;
};

void PrintTo(const Unmade& c, std::ostream* out) { *out << c.name; }

class UnmadeBlockTest : public EngineTest, public ::testing::WithParamInterface<Unmade> {};

TEST_P(UnmadeBlockTest, NoCallbackAndTheRefusedResult) {
    const Unmade& c = GetParam();
    // The first snapshot is one whole buffer, handed over without a block.
    const std::vector<std::string> docs = typed(4, 4);
    register_file(7);
    kiv_switch(7);
    push_all(7, docs);
    ASSERT_EQ(1, kiv_backward(7));
    fake_host().calls.clear();
    take_log();
    fake_heap().fail_next = 1;
    EXPECT_EQ(c.result, c.call());
    EXPECT_EQ(0, fake_heap().fail_next) << "the block was never asked for";
    EXPECT_TRUE(fake_host().calls.empty());
    EXPECT_EQ(c.position_after, history(7).position);
    // With memory again, the same snapshot comes whole.
    ASSERT_EQ(1, kiv_retrieve(7));
    EXPECT_TRUE(fake_host().calls.back().data == docs[static_cast<std::size_t>(c.position_after)]);
}

const Unmade unmade[] = {
    {"retrieve", [] { return kiv_retrieve(7); }, 0, 2},
    // A step the host refused: the position moved, the mode did not.
    {"forward", [] { return kiv_forward(7); }, 0, 3},
    {"backward", [] { return kiv_backward(7); }, 1, 1},
    {"click", [] { return jump_to_row(1); }, 0, 1},
    {"extract", [] { extract_row(-1); return -1; }, -1, 2},
};

INSTANTIATE_TEST_SUITE_P(Calls, UnmadeBlockTest, ::testing::ValuesIn(unmade),
                         [](const auto& info) { return std::string(info.param.name); });

// The block a restore holds stays where it is, unchanged, while a nested
// kiv_retrieve gets one of its own.
struct Nested {
    const void* outer = nullptr;
    std::string outer_before;
    std::string outer_after;
    const void* inner = nullptr;
    std::string inner_bytes;
    int depth = 0;
};
Nested nested;

int KIV_CALL nesting_restore(unsigned id, const char*, const void* data, unsigned size) {
    std::string bytes(static_cast<const char*>(data), size);
    if (nested.depth++ == 0) {
        nested.outer = data;
        nested.outer_before = bytes;
        EXPECT_EQ(1, kiv_retrieve(id));
        nested.outer_after.assign(static_cast<const char*>(data), size);
    } else {
        nested.inner = data;
        nested.inner_bytes = bytes;
    }
    --nested.depth;
    return 1;
}

TEST_F(SharedSnapshotTest, NestedRetrieveLeavesTheOuterBlockAlone) {
    const std::vector<std::string> docs = typed(3, 5);
    register_file(7, DEFAULT_PATH, nesting_restore);
    push_all(7, docs);
    nested = Nested();
    std::size_t live = fake_heap().live;
    ASSERT_EQ(1, kiv_backward(7));
    EXPECT_TRUE(nested.outer_before == docs[1]);
    EXPECT_TRUE(nested.outer_after == docs[1]);
    EXPECT_TRUE(nested.inner_bytes == docs[1]);
    EXPECT_NE(nested.outer, nested.inner);
    EXPECT_EQ(live, fake_heap().live) << "the blocks made for the calls are freed after them";
}

}  // namespace
}  // namespace kiv::test
