// A history's rows: every length reads back in order, a row never moves
// once appended, dropping rows gives their chunks back, and a refused
// chunk leaves the rows as they were.
#include <gtest/gtest.h>

#include <vector>

#include "chunk_vector.h"
#include "fake_heap.h"

namespace kiv::test {
namespace {

class ChunkVectorTest : public ::testing::TestWithParam<std::size_t> {
protected:
    void SetUp() override { reset_fake_heap(); }
    void TearDown() override {
        EXPECT_EQ(0u, fake_heap().records_live) << "a chunk outlived its vector";
        reset_fake_heap();
    }
};

void fill(ChunkVector<std::size_t>& rows, std::size_t n) {
    for (std::size_t i = rows.size(); i < n; ++i) ASSERT_TRUE(rows.try_emplace_back(i));
}

// Lengths on either side of each kind of chunk edge: the first chunk, the
// second, the fixed ones after them.
TEST_P(ChunkVectorTest, EveryRowReadsBackWhereItWasPut) {
    const std::size_t n = GetParam();
    {
        ChunkVector<std::size_t> rows;
        std::vector<const std::size_t*> placed;
        for (std::size_t i = 0; i < n; ++i) {
            ASSERT_TRUE(rows.try_emplace_back(i));
            placed.push_back(&rows.back());
        }
        ASSERT_EQ(n, rows.size());
        EXPECT_GE(rows.capacity(), n);
        std::size_t expected = 0;
        for (const std::size_t& row : rows) {
            EXPECT_EQ(expected, row);
            EXPECT_EQ(placed[expected], &row) << "row " << expected << " moved";
            ++expected;
        }
        EXPECT_EQ(n, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Lengths, ChunkVectorTest,
                         ::testing::Values(0, 1, 7, 8, 9, 71, 72, 73, 1095, 1096, 1097, 2119, 2120, 2121, 6000));

using ChunkVectorHeapTest = ChunkVectorTest;

TEST_F(ChunkVectorHeapTest, DroppedRowsGiveTheirChunksBack) {
    ChunkVector<std::size_t> rows;
    fill(rows, 6000);
    const std::size_t held = fake_heap().records_live;
    while (rows.size() > 10) rows.pop_back();
    // The chunk of 8, the one of 64 that holds rows 8 and 9, one spare; the
    // list of the fixed chunks keeps its block.
    EXPECT_EQ(3u + 1u, fake_heap().records_live) << "of " << held;
    for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(i, rows[i]);
    fill(rows, 6000);
    EXPECT_EQ(held, fake_heap().records_live);
    EXPECT_EQ(5999u, rows.back());
}

TEST_F(ChunkVectorHeapTest, ARefusedChunkLeavesTheRows) {
    ChunkVector<std::size_t> rows;
    fill(rows, 72);  // the chunks of 8 and 64 full
    const std::size_t held = fake_heap().records_live;
    fake_heap().fail_next = 1;
    EXPECT_FALSE(rows.try_emplace_back(std::size_t(72)));
    EXPECT_EQ(72u, rows.size());
    EXPECT_EQ(held, fake_heap().records_live);
    // Room for 3000 takes the list of the fixed chunks and three of them:
    // the third refused gives back the two before it, and the list stays.
    fake_heap().fail_in = 2;
    EXPECT_FALSE(rows.try_reserve(3000));
    EXPECT_EQ(held + 1, fake_heap().records_live);
    EXPECT_EQ(72u, rows.capacity());
    fake_heap().fail_in = -1;
    ASSERT_TRUE(rows.try_reserve(3000));
    fill(rows, 3000);
    for (std::size_t i = 0; i < 3000; ++i) ASSERT_EQ(i, rows[i]);
}

}  // namespace
}  // namespace kiv::test
