// The listener and kiv_get_state: one call after every call or panel command
// that changed a history's state, none for queries or calls that changed
// nothing, and inside it the rules of every callback.
#include <functional>

#include "engine_test.h"
#include "panel_actions.h"

namespace kiv::test {
namespace {

// Records what the engine tells a registered listener and compares it with what kiv_get_state
// answers. The listener has no context argument, so it writes to the function-level statics
// heard() and inside_listener(), which the fixture resets around each test. Tables of changes and
// of pushes give the expected number of calls and the state as one line of text. The remaining
// tests run code inside the listener, remove it, or query odd ids. The fixture prepares "A B C" at
// C before it sets the listener, so that preparation isn't heard.
struct Heard {
    unsigned id;
    KivState state;
};

std::vector<Heard>& heard() {
    static std::vector<Heard> calls;
    return calls;
}
std::function<void(unsigned)>& inside_listener() {
    static std::function<void(unsigned)> action;
    return action;
}

// Keeps a copy of the state before running the test's action, so the record doesn't depend on the
// pointer staying valid. A nested notification would show up as a second entry.
void KIV_CALL listen(unsigned id, const KivState* state) {
    heard().push_back({id, *state});
    if (inside_listener()) inside_listener()(id);
}

// Puts the whole state on one line, so a table entry is a readable string and a mismatch shows
// every field. The toggle is the numeric undo state.
std::string text(const KivState& s) {
    return std::to_string(s.count) + " rows, at " + std::to_string(s.position) + ", toggle " +
           std::to_string(s.undo_state) + ", back " + std::to_string(s.can_backward) + ", forward " +
           std::to_string(s.can_forward) + ", saved " + std::to_string(s.at_saved);
}

// The state starts zeroed, so a failed query reports a test failure and gives a state of zeros,
// not garbage.
KivState state_now(unsigned id) {
    KivState state{};
    EXPECT_EQ(1, kiv_get_state(id, &state));
    return state;
}

bool row_1(void*, int row) { return row == 1; }

class ListenerTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        // The statics outlive a test, so entries of an earlier one must go.
        heard().clear();
        inside_listener() = nullptr;
        prepare(7, "A B C", 2, MODE_RECORDED);
        kiv_set_listener(listen);
    }
    void TearDown() override {
        // The action may hold references to the finished test's local variables. It is dropped
        // before the base teardown, so a late notification can't run it.
        inside_listener() = nullptr;
        EngineTest::TearDown();
    }
};

struct Change {
    const char* name;
    std::function<void()> call;
    // Zero means the call must stay silent; the state is still checked through kiv_get_state.
    int calls;         // listener calls it makes
    const char* state; // the state heard, and kiv_get_state's afterwards
};

void PrintTo(const Change& c, std::ostream* out) { *out << c.name; }

class ListenerCallTest : public ListenerTest, public ::testing::WithParamInterface<Change> {};

TEST_P(ListenerCallTest, OncePerChangeWithTheNewState) {
    const Change& c = GetParam();
    c.call();
    // An assertion that ends the test, since the lines below index the first entry.
    ASSERT_EQ(static_cast<std::size_t>(c.calls), heard().size());
    if (c.calls) {
        EXPECT_EQ(7u, heard()[0].id);
        EXPECT_EQ(c.state, text(heard()[0].state));
    }
    EXPECT_EQ(c.state, text(state_now(7)));
}

// All start at position 2 of "A B C". Undo hides C, which gives 2 rows at position 1, the same
// numbers as deletelast except for the toggle, 1 against 2. Clicking the current row moves
// nothing, yet the toggle goes from 2 to 3, so it counts as a change. A refused forward, the
// queries and a rename alter no field and must not be heard.
const Change changes[] = {
    {"push", [] { push(7, "D"); }, 1, "4 rows, at 3, toggle 2, back 1, forward 0, saved 0"},
    {"backward", [] { kiv_backward(7); }, 1, "3 rows, at 1, toggle 3, back 1, forward 1, saved 0"},
    {"undo", [] { kiv_undo(7); }, 1, "2 rows, at 1, toggle 1, back 1, forward 0, saved 0"},
    {"deletelast", [] { kiv_deletelast(7); }, 1, "2 rows, at 1, toggle 2, back 1, forward 0, saved 0"},
    {"mark_saved", [] { kiv_mark_saved(7); }, 1, "3 rows, at 2, toggle 2, back 1, forward 0, saved 1"},
    {"click", [] { jump_to_row(0); }, 1, "3 rows, at 0, toggle 3, back 0, forward 1, saved 0"},
    // Deleting a row that is not the current one calls no restore: the listener tells.
    {"delete_button", [] { delete_rows_where(3, row_1, nullptr); }, 1,
     "2 rows, at 1, toggle 2, back 1, forward 0, saved 0"},
    {"refused_forward", [] { kiv_forward(7); }, 0, "3 rows, at 2, toggle 2, back 1, forward 0, saved 0"},
    {"click_on_the_current_row_after_a_push", [] { jump_to_row(2); }, 1,
     "3 rows, at 2, toggle 3, back 1, forward 0, saved 0"},
    {"queries", [] { kiv_can_backward(7); kiv_can_forward(7); kiv_undo_state(7); kiv_retrieve(7); KivState s; kiv_get_state(7, &s); },
     0, "3 rows, at 2, toggle 2, back 1, forward 0, saved 0"},
    {"rename", [] { kiv_renamefile(7, "C:\\b.txt"); }, 0, "3 rows, at 2, toggle 2, back 1, forward 0, saved 0"},
};

INSTANTIATE_TEST_SUITE_P(Calls, ListenerCallTest, ::testing::ValuesIn(changes),
                         [](const auto& info) { return std::string(info.param.name); });

// The two pushes from memory, on "A B C" at C: one call when a snapshot was
// recorded, none when it was refused with nothing changed, and kiv_last_error
// says which.
struct Push {
    const char* name;
    std::function<int()> call;
    int result;
    int code;
    // One or zero in the table; a push refused by its arguments has nothing to report.
    unsigned calls;  // listener calls
    const char* state;
};

void PrintTo(const Push& p, std::ostream* out) { *out << p.name; }

class ListenerPushTest : public ListenerTest, public ::testing::WithParamInterface<Push> {};

TEST_P(ListenerPushTest, OncePerChangeWithItsCode) {
    const Push& p = GetParam();
    EXPECT_EQ(p.result, p.call());
    // Read before state_now, because kiv_get_state sets a code of its own and would overwrite the
    // push's.
    EXPECT_EQ(p.code, kiv_last_error());
    ASSERT_EQ(p.calls, heard().size());
    if (!heard().empty()) {
        EXPECT_EQ(7u, heard()[0].id);
        EXPECT_EQ(p.state, text(heard()[0].state));
    }
    EXPECT_EQ(p.state, text(state_now(7)));
}

// The state after one push on the fixture's "A B C": a fourth row at index 3, with nothing newer
// to step to.
const char RECORDED[] = "4 rows, at 3, toggle 2, back 1, forward 0, saved 0";
const char UNCHANGED[] = "3 rows, at 2, toggle 2, back 1, forward 0, saved 0";

// A null pointer is accepted with length 0, as an empty document, but refused with a length above
// 0. The pushes that run out of room at C report nothing, because no newer snapshots existed to be
// dropped.
const Push pushes[] = {
    {"bytes", [] { return kiv_push_bytes(7, "D", "abc", 3); }, 1, KIV_E_NONE, 1, RECORDED},
    {"bytes_of_an_empty_document", [] { return kiv_push_bytes(7, "D", nullptr, 0); }, 1, KIV_E_NONE, 1, RECORDED},
    {"bytes_from_null", [] { return kiv_push_bytes(7, "D", nullptr, 3); }, 0, KIV_E_BAD_ARGUMENT, 0, UNCHANGED},
    {"bytes_to_an_unknown_id", [] { return kiv_push_bytes(9, "D", "abc", 3); }, 0, KIV_E_UNKNOWN_ID, 0, UNCHANGED},
    {"bytes_without_room", [] { fake_heap().fail_next = 1; return kiv_push_bytes(7, "D", "abc", 3); }, 0,
     KIV_E_OUT_OF_MEMORY, 0, UNCHANGED},
    {"edit", [] { return kiv_push_edit(7, "D", 1, 1, "x", 1); }, 1, KIV_E_NONE, 1, RECORDED},
    {"edit_of_everything", [] { return kiv_push_edit(7, "D", 0, KIV_ALL, nullptr, 0); }, 1, KIV_E_NONE, 1, RECORDED},
    {"edit_outside_the_document", [] { return kiv_push_edit(7, "D", 1000, 0, "x", 1); }, 0, KIV_E_BAD_ARGUMENT, 0,
     UNCHANGED},
    {"edit_inserting_from_null", [] { return kiv_push_edit(7, "D", 0, 0, nullptr, 1); }, 0, KIV_E_BAD_ARGUMENT, 0,
     UNCHANGED},
    {"edit_of_an_unknown_id", [] { return kiv_push_edit(9, "D", 0, 0, "x", 1); }, 0, KIV_E_UNKNOWN_ID, 0, UNCHANGED},
    {"edit_without_room", [] { fake_heap().fail_next = 1; return kiv_push_edit(7, "D", 1, 1, "x", 1); }, 0,
     KIV_E_OUT_OF_MEMORY, 0, UNCHANGED},
    // A failed push still throws the redo tail away: that change is heard.
    {"edit_without_room_after_a_step_back",
     [] {
         kiv_backward(7);
         // Forgets the notification of the step back, so the one expected call is the failed
         // push's.
         heard().clear();
         fake_heap().fail_next = 1;
         // The step back put the position on B, so C is dropped before the allocation fails: 3
         // rows become 2 and the position stays 1.
         return kiv_push_edit(7, "D", 1, 1, "x", 1);
     },
     0, KIV_E_OUT_OF_MEMORY, 1, "2 rows, at 1, toggle 3, back 1, forward 0, saved 0"},
};

INSTANTIATE_TEST_SUITE_P(Pushes, ListenerPushTest, ::testing::ValuesIn(pushes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ListenerTest, InsideItThePushesAreRefused) {
    // -1 stands for "the listener never ran", which a refused push's 0 could not be told from
    // otherwise.
    int bytes = -1, bytes_code = -1, edit = -1, edit_code = -1;
    inside_listener() = [&](unsigned) {
        bytes = kiv_push_bytes(7, "X", "x", 1);
        // Taken at once, as the next push would replace it.
        bytes_code = kiv_last_error();
        edit = kiv_push_edit(7, "X", 0, 0, "x", 1);
        edit_code = kiv_last_error();
    };
    ASSERT_EQ(1, kiv_push_edit(7, "D", 0, 0, "y", 1));
    EXPECT_EQ(0, bytes);
    EXPECT_EQ(KIV_E_IN_CALLBACK, bytes_code);
    EXPECT_EQ(0, edit);
    EXPECT_EQ(KIV_E_IN_CALLBACK, edit_code);
    // The refused pushes must not notify again, or the listener would be entered from within
    // itself.
    EXPECT_EQ(1u, heard().size());
    EXPECT_EQ(RECORDED, text(state_now(7)));
}

TEST_F(ListenerTest, TellsOfTheFileThatChanged) {
    register_file(8);
    push(8, "X");
    // One entry in all: registering file 8 is silent, the push to it isn't.
    ASSERT_EQ(1u, heard().size());
    EXPECT_EQ(8u, heard()[0].id);
    EXPECT_EQ("1 rows, at 0, toggle 0, back 0, forward 0, saved 0", text(heard()[0].state));
}

TEST_F(ListenerTest, InsideItQueriesAnswerAndChangesAreRefused) {
    int pushed = -1, code = -1;
    KivState asked{};
    inside_listener() = [&](unsigned id) {
        kiv_get_state(id, &asked);
        pushed = push(7, "X");
        code = kiv_last_error();
    };
    EXPECT_EQ(1, kiv_backward(7));
    EXPECT_EQ(0, pushed);
    EXPECT_EQ(KIV_E_IN_CALLBACK, code);
    // The state handed to the listener is already the one a query gives, so a host may use either.
    EXPECT_EQ(text(heard()[0].state), text(asked));
    EXPECT_EQ(1u, heard().size());
    EXPECT_EQ(KIV_E_NONE, kiv_last_error()) << "the backward step's own outcome";
}

TEST_F(ListenerTest, KeepsTheCallsErrorCode) {
    // This query fails with a code of its own inside the listener; the outer call's code must
    // survive it.
    inside_listener() = [](unsigned) { kiv_can_forward(99); };
    // The refusal doesn't undo the step, so the state did change and the listener is called once.
    fake_host().answer = 0;
    EXPECT_EQ(1, kiv_backward(7));  // the step stands, refused
    EXPECT_EQ(KIV_E_REFUSED, kiv_last_error());
    EXPECT_EQ(1u, heard().size());
}

TEST_F(ListenerTest, NullStopsItAndUninitForgetsIt) {
    kiv_set_listener(nullptr);
    kiv_backward(7);
    EXPECT_TRUE(heard().empty());
    kiv_set_listener(listen);
    kiv_uninit();
    kiv_init(0, nullptr);
    register_file(7);
    push(7, "A");
    // The listener isn't set again after kiv_init, so a push that would normally be heard has to
    // go unheard.
    EXPECT_TRUE(heard().empty());
}

TEST_F(ListenerTest, NoStateForNullOrAnUnknownId) {
    KivState state{};
    // A marker value: a failed call must leave the caller's structure as it was.
    state.count = 99;
    EXPECT_EQ(0, kiv_get_state(7, nullptr));
    EXPECT_EQ(KIV_E_BAD_ARGUMENT, kiv_last_error());
    EXPECT_EQ(0, kiv_get_state(9, &state));
    EXPECT_EQ(KIV_E_UNKNOWN_ID, kiv_last_error());
    EXPECT_EQ(99u, state.count);
}

TEST_F(ListenerTest, AHiddenNewestIsNoRow) {
    kiv_undo(7);
    // Three snapshots are stored, but C is hidden, so the count is 2 and forward is 0, although
    // the toggle can still bring C back.
    EXPECT_EQ("2 rows, at 1, toggle 1, back 1, forward 0, saved 0", text(state_now(7)));
    register_file(8);
    // A file without snapshots has position -1, not 0, which would name a row.
    EXPECT_EQ("0 rows, at -1, toggle 0, back 0, forward 0, saved 0", text(state_now(8)));
}

}  // namespace
}  // namespace kiv::test
