// Texts that do not fit their fields are cut to fit with their terminating
// zero; a null text is stored as the empty text.
#include "engine_test.h"

#include <cstring>

namespace kiv::test {
namespace {

using TextsTest = EngineTest;

// The cut starts at 260 bytes, where the terminating zero no longer fits. These paths have no
// separator, so the title is the whole stored path and shows the cut as well.
TEST_F(TextsTest, PathIsCutTo259Bytes) {
    struct Case {
        std::size_t length;
        std::size_t kept;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {258, 258}, {259, 259}, {260, 259}, {261, 259}, {1000, 259}};
    unsigned id = 1;
    for (const Case& c : cases) {
        std::string path(c.length, 'p');
        register_file(id, path.c_str());
        kiv_switch(id);
        EXPECT_EQ(std::string(c.kept, 'p'), fake_panel().title) << "length " << c.length;
        EXPECT_EQ(c.kept, std::strlen(history(id).path));
        ++id;
    }
}

// The path is 288 bytes long and loses its last 29 when it is registered. The title is taken from
// what was stored; taken from the path as given, it would show all 40 bytes of the name.
TEST_F(TextsTest, CutPathKeepsItsFirstBytesSoTheTitleIsTheirLastName) {
    std::string path = "C:\\dir\\" + std::string(240, 'd') + "\\" + std::string(40, 'n');
    register_file(7, path.c_str());
    kiv_switch(7);
    // 7 + 240 + 1 bytes before the name leave it 11 of its 40 bytes.
    EXPECT_EQ(std::string(11, 'n'), fake_panel().title);
}

TEST_F(TextsTest, NullPathRegistersTheEmptyPath) {
    kiv_initfile(nullptr, 7, host_restore, host_extract);
    ASSERT_NE(nullptr, find_history(7));
    EXPECT_STREQ("", history(7).path);
    // A title left over from before makes it visible that the switch really sets the empty one.
    fake_panel().title = "before";
    kiv_switch(7);
    EXPECT_EQ("clear; title ; rows 0; mark -1", take_log());
    EXPECT_EQ("", fake_panel().title);
}

TEST_F(TextsTest, OperationIsCutTo79Characters) {
    struct Case {
        std::size_t length;
        std::size_t kept;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {78, 78}, {79, 79}, {80, 79}, {81, 79}, {500, 79}};
    register_file(7);
    kiv_switch(7);
    // Counts snapshots from 0, while the number shown in the row counts from 1.
    int index = 0;
    for (const Case& c : cases) {
        std::string op(c.length, 'o');
        std::string cut(c.kept, 'o');
        ASSERT_EQ(1, push_bytes(7, op.c_str(), "bytes")) << "length " << c.length;
        EXPECT_EQ(cut, history(7).snapshots.back().operation);
        EXPECT_EQ(cut, fake_panel().rows.back().operation);
        EXPECT_EQ(std::to_string(index + 1), fake_panel().rows.back().index);
        ++index;
    }
    // Steps from the 500-character case to the 81-character one, so the host too is given a name
    // cut to 79.
    ASSERT_EQ(1, kiv_backward(7));
    EXPECT_EQ(std::string(79, 'o'), fake_host().calls.back().operation);
}

TEST_F(TextsTest, NullOperationRecordsTheEmptyName) {
    register_file(7);
    kiv_switch(7);
    record(7, "A");
    take_log();
    void* block = fake_heap_block(4, "abcd");
    ASSERT_EQ(1, kiv_push(7, nullptr, block));
    // The block is freed right after the push, so the bytes retrieved below must come from the
    // history's own copy.
    free_fake_heap_block(block);
    EXPECT_EQ("insert 1; mark 1; texts 1 ", take_log());
    EXPECT_STATE(7, {"A ", 1, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 *"});
    ASSERT_EQ(1, kiv_retrieve(7));
    EXPECT_EQ("", fake_host().calls.back().operation);
    EXPECT_EQ("abcd", fake_host().calls.back().data);
}

}  // namespace
}  // namespace kiv::test
