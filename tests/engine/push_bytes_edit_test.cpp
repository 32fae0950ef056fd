// kiv_push_bytes and kiv_push_edit: bytes from any memory, exactly as many
// as the host says; edits of the snapshot the host shows; refusals that
// change nothing; and failed allocations that leave what a failed kiv_push
// leaves.
#include <random>

#include "engine_test.h"

namespace kiv::test {
namespace {

std::string random_text(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string text(size, '\0');
    for (char& byte : text) byte = static_cast<char>('a' + random() % 26);
    return text;
}

int push_from(unsigned id, const char* operation, const std::string& bytes) {
    return kiv_push_bytes(id, operation, bytes.data(), static_cast<unsigned>(bytes.size()));
}

int push_edit(unsigned id, const char* operation, unsigned pos, unsigned removed, const std::string& inserted) {
    return kiv_push_edit(id, operation, pos, removed, inserted.empty() ? nullptr : inserted.data(),
                         static_cast<unsigned>(inserted.size()));
}

const std::string& last_restored() { return fake_host().calls.back().data; }

using PushBytesTest = EngineTest;

TEST_F(PushBytesTest, RecordsExactlyTheBytesGivenFromAnyMemory) {
    register_file(7);
    kiv_switch(7);
    char stack_buffer[64] = "abc";  // the rest of the buffer is no part of the document
    ASSERT_EQ(1, kiv_push_bytes(7, "A", stack_buffer, 3));
    static const char with_zero[] = {'x', '\0', 'y'};
    ASSERT_EQ(1, kiv_push_bytes(7, "B", with_zero, 3));
    ASSERT_EQ(1, kiv_push_bytes(7, "C", nullptr, 0));
    EXPECT_STATE(7, {"A B C", 2, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 B | 3 C*"});
    ASSERT_EQ(1, kiv_retrieve(7));
    EXPECT_EQ("", last_restored());
    EXPECT_EQ(0u, fake_host().calls.back().fourth);
    ASSERT_EQ(1, kiv_backward(7));
    EXPECT_EQ(std::string(with_zero, 3), last_restored());
    ASSERT_EQ(1, kiv_backward(7));
    EXPECT_EQ("abc", last_restored());
    EXPECT_EQ(3u, fake_host().calls.back().fourth);
    // As kiv_push: the redo tail goes.
    ASSERT_EQ(1, push_from(7, "D", "abcd"));
    EXPECT_STATE(7, {"A D", 1, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 D*"});
}

TEST_F(PushBytesTest, AKeystrokeIntoALargeDocumentSharesTheRest) {
    register_file(7);
    const std::string doc = random_text(1 << 20, 1);
    ASSERT_EQ(1, push_from(7, "Open", doc));
    std::size_t held = fake_heap().live_bytes;
    std::string typed = doc;
    typed.insert(1000, "k");
    ASSERT_EQ(1, push_from(7, "Typing", typed));
    EXPECT_LT(fake_heap().live_bytes - held, 8192u) << "a keystroke costs a piece and a path";
    ASSERT_EQ(1, kiv_retrieve(7));
    EXPECT_TRUE(last_restored() == typed);
}

TEST_F(PushBytesTest, RefusesWhatItCannotRecord) {
    register_file(7);
    ASSERT_EQ(1, push_from(7, "A", "abc"));
    const std::string before = dump_library();
    EXPECT_EQ(0, kiv_push_bytes(7, "B", nullptr, 1)) << "no bytes";
    EXPECT_EQ(KIV_E_BAD_ARGUMENT, kiv_last_error());
    EXPECT_EQ(0, push_from(8, "B", "abc")) << "an unknown id";
    EXPECT_EQ(KIV_E_UNKNOWN_ID, kiv_last_error());
    EXPECT_EQ(before, dump_library());
    kiv_uninit();
    EXPECT_EQ(0, push_from(7, "B", "abc")) << "not started";
    EXPECT_EQ(KIV_E_NOT_STARTED, kiv_last_error());
}

using PushEditTest = EngineTest;

TEST_F(PushEditTest, EditsTheShownSnapshot) {
    register_file(7);
    kiv_switch(7);
    ASSERT_EQ(1, push_from(7, "Open", "hello world"));
    ASSERT_EQ(1, push_edit(7, "Typing", 5, 0, ","));
    ASSERT_EQ(1, push_edit(7, "Delete", 0, 1, "H"));
    ASSERT_EQ(1, push_edit(7, "Paste", 12, 0, "!"));
    ASSERT_EQ(1, kiv_retrieve(7));
    EXPECT_EQ("Hello, world!", last_restored());
    EXPECT_EQ(13u, fake_host().calls.back().fourth);
    ASSERT_EQ(1, push_edit(7, "Cut", 5, KIV_ALL, ""));
    ASSERT_EQ(1, kiv_retrieve(7));
    EXPECT_EQ("Hello", last_restored());
    ASSERT_EQ(1, push_edit(7, "Replace", 0, KIV_ALL, "new"));
    ASSERT_EQ(1, kiv_retrieve(7));
    EXPECT_EQ("new", last_restored());
    EXPECT_STATE(7, {"Open Typing Delete Paste Cut Replace", 5, MODE_RECORDED, -1, UNDO_STATE_UNDO,
                     "1 Open | 2 Typing | 3 Delete | 4 Paste | 5 Cut | 6 Replace*"});
}

// The host shows what it accepted last: a step it refused leaves the
// position moved but the host on the snapshot it had, which the edit edits,
// even though the redo tail took that snapshot's row.
TEST_F(PushEditTest, AfterARefusedRestoreEditsWhatTheHostStillShows) {
    register_file(7);
    kiv_switch(7);
    ASSERT_EQ(1, push_from(7, "A", "aaaa"));
    ASSERT_EQ(1, push_from(7, "B", "bbbb"));
    ASSERT_EQ(1, kiv_backward(7));  // accepted: the host shows A
    ASSERT_EQ(1, push_edit(7, "A2", 4, 0, "!"));
    ASSERT_EQ(1, kiv_retrieve(7));
    EXPECT_EQ("aaaa!", last_restored());

    ASSERT_EQ(1, push_from(7, "C", "cccc"));
    fake_host().answer = 0;
    kiv_backward(7);  // refused: the host still shows C
    fake_host().answer = 1;
    ASSERT_EQ(1, push_edit(7, "C2", 0, 1, "C"));
    EXPECT_STATE(7, {"A A2 C2", 2, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 A2 | 3 C2*"});
    ASSERT_EQ(1, kiv_retrieve(7));
    EXPECT_EQ("Cccc", last_restored());
}

struct Outside {
    const char* name;
    unsigned pos;
    unsigned removed;
    const char* inserted;
    unsigned inserted_size;
};

void PrintTo(const Outside& c, std::ostream* out) { *out << c.name; }

class PushEditRefusalTest : public EngineTest, public ::testing::WithParamInterface<Outside> {};

TEST_P(PushEditRefusalTest, ChangesNothing) {
    const Outside& c = GetParam();
    register_file(7);
    kiv_switch(7);
    ASSERT_EQ(1, push_from(7, "A", "abcd"));
    ASSERT_EQ(1, push_from(7, "B", "abcdef"));
    ASSERT_EQ(1, kiv_backward(7));
    const std::string before = dump_library();
    EXPECT_EQ(0, kiv_push_edit(7, "E", c.pos, c.removed, c.inserted, c.inserted_size));
    EXPECT_EQ(KIV_E_BAD_ARGUMENT, kiv_last_error());
    EXPECT_EQ(before, dump_library());
}

const Outside outside[] = {
    {"past_the_end", 5, 0, "x", 1},
    {"removing_past_the_end", 2, 3, "", 0},
    {"a_removal_that_wraps_around", 3, 0xFFFFFFFEu, "", 0},
    {"no_bytes_to_insert", 0, 0, nullptr, 2},
};

INSTANTIATE_TEST_SUITE_P(Ranges, PushEditRefusalTest, ::testing::ValuesIn(outside),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PushEditTest, NeedsASnapshotToEdit) {
    register_file(7);
    EXPECT_EQ(0, push_edit(7, "E", 0, 0, "x")) << "no snapshot yet";
    EXPECT_EQ(KIV_E_BAD_ARGUMENT, kiv_last_error());
    EXPECT_EQ(0, push_edit(8, "E", 0, 0, "x")) << "an unknown id";
    EXPECT_EQ(KIV_E_UNKNOWN_ID, kiv_last_error());
    EXPECT_EQ(0, history(7).count());
    ASSERT_EQ(1, push_from(7, "A", ""));
    ASSERT_EQ(1, push_edit(7, "E", 0, 0, "x"));
    ASSERT_EQ(1, kiv_retrieve(7));
    EXPECT_EQ("x", last_restored());
}

// Each allocation of a push refused in turn, after a step back: 0, the redo
// tail gone as for a failed kiv_push, the rest whole, and the next push
// records.
struct RefusedPush {
    const char* name;
    std::function<int()> push;
    std::string expected;
};

void PrintTo(const RefusedPush& c, std::ostream* out) { *out << c.name; }

class RefusedPushTest : public EngineTest, public ::testing::WithParamInterface<RefusedPush> {};

const std::string& big_doc() {
    static const std::string doc = random_text(64 << 10, 2);
    return doc;
}

// push, made after prepare each time, with its first, second ... allocation
// refused: refused() checks what each refused one left, until a push
// allocates no more than is refused; that one's result.
template <class Prepare, class Push, class Refused>
int push_refusing_each_allocation(Prepare&& prepare, Push&& push, Refused&& refused) {
    for (int k = 0; k < 100; ++k) {
        reset_library();
        register_file(7);
        kiv_switch(7);
        prepare();
        fake_heap().fail_in = k;
        const int result = push();
        const bool refused_one = fake_heap().fail_in < 0;
        fake_heap().fail_in = -1;
        if (!refused_one) return result;
        SCOPED_TRACE("allocation " + std::to_string(k) + " refused");
        EXPECT_EQ(0, result);
        EXPECT_EQ(KIV_E_OUT_OF_MEMORY, kiv_last_error());
        refused();
    }
    ADD_FAILURE() << "the push never succeeded";
    return 0;
}

TEST_P(RefusedPushTest, LeavesAFailedPush) {
    const int result = push_refusing_each_allocation(
        [] {
            ASSERT_EQ(1, push_from(7, "A", big_doc()));
            ASSERT_EQ(1, push_from(7, "B", big_doc() + "B"));
            ASSERT_EQ(1, kiv_backward(7));
            fake_host().calls.clear();
        },
        GetParam().push,
        [] {
            EXPECT_STATE(7, {"A", 0, MODE_STEPPED, -1, UNDO_STATE_NONE, "1 A*"});
            ASSERT_EQ(1, kiv_retrieve(7));
            EXPECT_TRUE(last_restored() == big_doc());
            ASSERT_EQ(1, push_edit(7, "C", 0, 0, "C"));
        });
    ASSERT_EQ(1, result);
    ASSERT_EQ(1, kiv_retrieve(7));
    EXPECT_TRUE(last_restored() == GetParam().expected);
}

const RefusedPush refused_pushes[] = {
    {"bytes", [] { return push_from(7, "D", big_doc().substr(0, 5000) + "D" + big_doc().substr(5000)); },
     big_doc().substr(0, 5000) + "D" + big_doc().substr(5000)},
    {"edit", [] { return push_edit(7, "D", 5000, 0, "D"); },
     big_doc().substr(0, 5000) + "D" + big_doc().substr(5000)},
    {"edit_of_everything", [] { return push_edit(7, "D", 0, KIV_ALL, "D"); }, "D"},
};

INSTANTIATE_TEST_SUITE_P(Pushes, RefusedPushTest, ::testing::ValuesIn(refused_pushes),
                         [](const auto& info) { return std::string(info.param.name); });

// Onto a row kept as a delta, a push makes room first for the edit that
// may make its checkpoint: each allocation refused in turn leaves the two
// rows as they were, and the next push records.
TEST_F(PushEditTest, EachRefusedAllocationOntoAChainedRowRecordsNothing) {
    const int result = push_refusing_each_allocation(
        [] {
            ASSERT_EQ(1, push_from(7, "A", big_doc()));
            ASSERT_EQ(1, push_edit(7, "B", 100, 0, "B"));
        },
        [] { return push_edit(7, "C", 200, 0, "C"); },
        [] {
            EXPECT_STATE(7, {"A B", 1, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 B*"});
            ASSERT_EQ(1, kiv_retrieve(7));
            EXPECT_TRUE(last_restored() == big_doc().substr(0, 100) + "B" + big_doc().substr(100));
            ASSERT_EQ(1, push_from(7, "D", big_doc()));
        });
    EXPECT_EQ(1, result);
}

}  // namespace
}  // namespace kiv::test
