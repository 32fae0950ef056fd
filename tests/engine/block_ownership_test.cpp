// Every data block is freed exactly once (the fake heap aborts on a second
// or foreign free) and none outlives its history.
#include "engine_test.h"

#include "panel_actions.h"

namespace kiv::test {
namespace {

using BlockOwnershipTest = EngineTest;

// Keeps row 0 and selects the rest, so a deletion over five rows discards four snapshots at once.
bool all_but_row_0(void*, int row) { return row > 0; }

TEST_F(BlockOwnershipTest, EachWayOfDiscardingFreesWhatItDiscards) {
    register_file(7);
    record(7, "A B C D E F G H");
    EXPECT_EQ(8u, fake_heap().live);

    kiv_deletelast(7);
    EXPECT_EQ(7u, fake_heap().live);

    // The undo moves from G to F and keeps G's block; the two steps back then reach D, freeing
    // nothing.
    ASSERT_EQ(1, kiv_undo(7));  // G hidden
    ASSERT_EQ(1, kiv_backward(7));
    ASSERT_EQ(1, kiv_backward(7));
    // Seven blocks less E, F and G, plus the new N, leave five.
    ASSERT_EQ(1, push(7, "N"));  // E, F and the hidden G go
    EXPECT_EQ("A B C D N", observe(7).snapshots);
    EXPECT_EQ(5u, fake_heap().live);

    // delete_rows_where takes no file id, so file 7 must be the one shown first.
    kiv_switch(7);
    test::delete_rows_where(5, all_but_row_0, nullptr);
    EXPECT_EQ("A", observe(7).snapshots);
    EXPECT_EQ(1u, fake_heap().live);

    kiv_uninitfile(7);
    EXPECT_EQ(0u, fake_heap().live);
    EXPECT_EQ(fake_heap().allocated, fake_heap().freed);
}

TEST_F(BlockOwnershipTest, RecordsMoveWithTheirBlocksAsTheListGrowsAndShrinks) {
    // Enough records and snapshots that both kinds of vector reallocate.
    for (unsigned id = 1; id <= 40; ++id) {
        register_file(id);
        // File id gets id % 13 + 1 snapshots, from 1 to 13: file 15 gets s0, s1 and s2, so its
        // newest is s2, the name the check below rebuilds from id % 13.
        for (unsigned n = 0; n < id % 13 + 1; ++n) ASSERT_EQ(1, push(id, ("s" + std::to_string(n)).c_str()));
    }
    // Removes files 1, 4, 7 up to 40, those with id % 3 == 1, leaving gaps all through the list;
    // the loop below skips the same ids.
    for (unsigned id = 1; id <= 40; id += 3) kiv_uninitfile(id);
    for (unsigned id = 2; id <= 40; ++id) {
        if (id % 3 == 1) continue;
        ASSERT_EQ(1, kiv_retrieve(id));
        std::string newest = "s" + std::to_string(id % 13);
        // Comparing the data handed to the host, not just the counts, shows that each surviving
        // record still has its own blocks.
        EXPECT_EQ(data_of(newest), fake_host().calls.back().data) << "file " << id;
    }
    release_all_histories();
    EXPECT_EQ(0u, fake_heap().live);
    EXPECT_EQ(fake_heap().allocated, fake_heap().freed);
}

TEST_F(BlockOwnershipTest, UninitfileFreesOnlyItsOwnFilesBlocks) {
    register_file(1);
    register_file(2);
    record(1, "A B C");
    record(2, "X Y");
    kiv_uninitfile(1);
    EXPECT_EQ(2u, fake_heap().live);
    EXPECT_EQ(3u, fake_heap().freed);
}

TEST_F(BlockOwnershipTest, DuplicateIdsFreeTheirBlocksSeparately) {
    register_file(7);
    register_file(7);
    record(7, "A B");
    // Both records have id 7, so the second is reached by its index.
    append_snapshot(record_at(1), "X");
    kiv_uninitfile(7);  // the newer
    EXPECT_EQ(2u, fake_heap().live);
    kiv_uninitfile(7);
    EXPECT_EQ(0u, fake_heap().live);
}

TEST_F(BlockOwnershipTest, ReleaseAllTwiceAndUseAfterARestart) {
    register_file(7);
    record(7, "A B");
    release_all_histories();
    // The second release finds no histories left and must not free A or B again.
    release_all_histories();
    EXPECT_EQ(0u, fake_heap().live);
    ASSERT_NE(nullptr, kiv_init(0, nullptr));
    EXPECT_EQ(nullptr, find_history(7));
    register_file(7);
    record(7, "C");
    EXPECT_EQ(1u, fake_heap().live);
}

}  // namespace
}  // namespace kiv::test
