// Every allocation an export or a panel command makes, refused in turn: the
// call answers with its documented failure and leaves the library as that
// failure says, and the library goes on working. kiv's records (the
// histories, their lists of snapshots, the index by id, the callback frames)
// come from the same counting heap as the snapshots' storage, so no growth
// of theirs can escape as an exception.
#include <functional>

#include "engine_test.h"
#include "panel_actions.h"

namespace kiv::test {
namespace {

// Large enough to be kept in pieces: a restore then needs a block made for it.
std::string doc_of(const std::string& operation) {
    std::string doc(4096, '.');
    doc.replace(2048, operation.size(), operation);
    return doc;
}

int push_doc(unsigned id, const char* operation) { return push_bytes(id, operation, doc_of(operation)); }

// Files 8 "X Y Z", 7 "A B C D" at position, with mode and saved, and 9
// without snapshots; 7 shown.
struct Start {
    int position;
    std::uint32_t mode;
    int saved;
};

void set_up(const Start& start) {
    reset_library();
    register_file(8);
    for (const char* op : {"X", "Y", "Z"}) ASSERT_EQ(1, push_doc(8, op));
    register_file(7);
    for (const char* op : {"A", "B", "C", "D"}) ASSERT_EQ(1, push_doc(7, op));
    FileHistory& h = history(7);
    h.position = start.position;
    h.mode = start.mode;
    h.saved_position = start.saved;
    register_file(9);
    kiv_switch(7);
    fake_panel().log.clear();
    fake_host().reset();
}

bool rows_2(void*, int row) { return row == 2; }

// What a refused allocation leaves: the library as it was (before), or as
// the same call leaves it when the host refuses the snapshot (refused).
enum class Failure { unchanged, as_refused };

struct Call {
    const char* name;
    Start start;
    std::function<int()> run;  // -1 where the call has no result
    int failed;                // the result when an allocation was refused
    Failure failure;
    bool allocates = true;  // whether the call needs memory at all
};

void PrintTo(const Call& c, std::ostream* out) { *out << c.name; }

const Start at_newest{3, MODE_RECORDED, -1};
const Start stepped{1, MODE_STEPPED, -1};

const Call calls[] = {
    {"initfile", at_newest, [] { kiv_initfile("C:\\new.txt", 10, host_restore, host_extract); return -1; }, -1,
     Failure::unchanged},
    {"initfile_of_a_registered_id", at_newest, [] { register_file(7); return -1; }, -1, Failure::unchanged},
    {"push", at_newest, [] { return push_doc(7, "N"); }, 0, Failure::unchanged},
    {"first_push", at_newest, [] { return push_doc(9, "N"); }, 0, Failure::unchanged},
    {"backward", at_newest, [] { return kiv_backward(7); }, 1, Failure::as_refused},
    {"forward", stepped, [] { return kiv_forward(7); }, 0, Failure::as_refused},
    {"undo", at_newest, [] { return kiv_undo(7); }, 1, Failure::as_refused},
    {"redo", {2, MODE_UNDONE, -1}, [] { return kiv_undo(7); }, 1, Failure::as_refused},
    {"jump_to_latest", stepped, [] { return kiv_undo(7); }, 0, Failure::as_refused},
    {"return_to_saved", {3, MODE_AT_LATEST, 1}, [] { return kiv_undo(7); }, 0, Failure::as_refused},
    {"retrieve", stepped, [] { return kiv_retrieve(7); }, 0, Failure::as_refused},
    {"deletelast", at_newest, [] { kiv_deletelast(7); return -1; }, -1, Failure::as_refused},
    {"click", at_newest, [] { return jump_to_row(1); }, 0, Failure::as_refused},
    {"delete_button", {2, MODE_STEPPED, -1}, [] { test::delete_rows_where(4, rows_2, nullptr); return -1; }, -1,
     Failure::as_refused},
    {"extract", stepped, [] { extract_row(-1); return -1; }, -1, Failure::as_refused},
    {"switch", at_newest, [] { kiv_switch(8); return -1; }, -1, Failure::unchanged, false},
    {"uninitfile", at_newest, [] { kiv_uninitfile(8); return -1; }, -1, Failure::unchanged, false},
    {"init_again", at_newest, [] { return kiv_init(0, nullptr) ? 1 : 0; }, 1, Failure::unchanged, false},
};

// The records, the panel and the toggle's state; not the heap, whose
// counts differ between a refused block and a refused snapshot.
std::string state() {
    std::string text = dump_records(false) + "title " + fake_panel().title + " rows [" + panel_rows() + "]";
    for (unsigned id : {7u, 8u, 9u, 10u})
        if (find_history(id)) text += " state " + std::to_string(id) + ":" + std::to_string(kiv_undo_state(id));
    return text + " depth " + std::to_string(library().callback_depth());
}

class EveryAllocationTest : public EngineTest, public ::testing::WithParamInterface<Call> {};

TEST_P(EveryAllocationTest, RefusedInTurnGivesTheDocumentedFailure) {
    const Call& c = GetParam();
    set_up(c.start);
    const std::string before = state();
    fake_host().answer = 0;
    c.run();
    const std::string refused = state();
    set_up(c.start);
    const int done = c.run();
    const std::string succeeded = state();

    int refusals = 0;
    for (int k = 0;; ++k) {
        set_up(c.start);
        fake_heap().fail_in = k;
        const int result = c.run();
        const bool reached = fake_heap().fail_in < 0;
        fake_heap().fail_in = -1;
        if (!reached) {
            EXPECT_EQ(done, result) << "with every allocation made";
            EXPECT_EQ(succeeded, state());
            break;
        }
        ++refusals;
        SCOPED_TRACE("allocation " + std::to_string(k) + " refused");
        EXPECT_EQ(c.failed, result);
        EXPECT_EQ(c.failure == Failure::unchanged ? before : refused, state());
        EXPECT_TRUE(fake_host().calls.empty()) << "the host was called without its snapshot";
        // Nothing is half-done: the history goes on as after that failure.
        EXPECT_EQ(1, push_doc(7, "after"));
        EXPECT_EQ(1, kiv_backward(7));
        ASSERT_LT(k, 64) << "the call never stops allocating";
    }
    EXPECT_EQ(c.allocates, refusals > 0) << refusals << " allocations refused";
}

INSTANTIATE_TEST_SUITE_P(Calls, EveryAllocationTest, ::testing::ValuesIn(calls),
                         [](const auto& info) { return std::string(info.param.name); });

using GrowthFailureTest = EngineTest;

TEST_F(GrowthFailureTest, PushThatMustGrowAFullSequenceKeepsWhatItHas) {
    register_file(7);
    kiv_switch(7);
    record(7, "s");
    const std::size_t capacity = history(7).snapshots.capacity();
    for (std::size_t n = 1; n < capacity; ++n) ASSERT_EQ(1, push(7, "s"));
    ASSERT_EQ(history(7).snapshots.size(), history(7).snapshots.capacity());
    take_log();
    std::string before = dump_library();
    fake_heap().fail_next = 1;
    EXPECT_EQ(0, push(7, "late"));
    EXPECT_EQ(0, fake_heap().fail_next) << "the growth was attempted";
    EXPECT_EQ(before, dump_library());
    EXPECT_EQ(1, push(7, "late"));
    EXPECT_EQ(static_cast<int>(capacity), history(7).position);
}

TEST_F(GrowthFailureTest, RegistrationThatCannotGrowTheIndexRegistersNothing) {
    // The index grows at half full: 8 ids in 16 slots, the 9th needs 32.
    for (unsigned id = 1; id <= 8; ++id) register_file(id);
    record(1, "A B");
    const void* block = history(1).snapshots[0].data.tree();
    fake_heap().fail_next = 1;
    register_file(9);
    EXPECT_EQ(0, fake_heap().fail_next) << "the growth was attempted";
    EXPECT_EQ(8u, records());
    EXPECT_EQ(nullptr, find_history(9));
    EXPECT_EQ(block, history(1).snapshots[0].data.tree());
    register_file(9);
    EXPECT_NE(nullptr, find_history(9));
    for (unsigned id = 1; id <= 9; ++id) EXPECT_NE(nullptr, find_history(id)) << id;
}

// The index by id, through registrations and removals in every order.
TEST_F(GrowthFailureTest, IndexFindsEveryRegistrationThroughRemovals) {
    for (unsigned id = 1; id <= 200; ++id) register_file(id * 7919u);
    for (unsigned id = 1; id <= 200; id += 3) kiv_uninitfile(id * 7919u);
    for (unsigned id = 1; id <= 200; ++id)
        EXPECT_EQ(id % 3 != 1, find_history(id * 7919u) != nullptr) << id;
    EXPECT_EQ(133u, records());
    kiv_uninit();
    EXPECT_EQ(0u, fake_heap().records_live);
    kiv_init(0, nullptr);
}

}  // namespace
}  // namespace kiv::test
