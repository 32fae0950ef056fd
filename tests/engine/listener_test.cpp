// The listener and kiv_get_state: one call after every call or panel command
// that changed a history's state, none for queries or calls that changed
// nothing, and inside it the rules of every callback.
#include <functional>

#include "engine_test.h"
#include "panel_actions.h"

namespace kiv::test {
namespace {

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

void KIV_CALL listen(unsigned id, const KivState* state) {
    heard().push_back({id, *state});
    if (inside_listener()) inside_listener()(id);
}

std::string text(const KivState& s) {
    return std::to_string(s.count) + " rows, at " + std::to_string(s.position) + ", toggle " +
           std::to_string(s.undo_state) + ", back " + std::to_string(s.can_backward) + ", forward " +
           std::to_string(s.can_forward) + ", saved " + std::to_string(s.at_saved);
}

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
        heard().clear();
        inside_listener() = nullptr;
        prepare(7, "A B C", 2, MODE_RECORDED);
        kiv_set_listener(listen);
    }
    void TearDown() override {
        inside_listener() = nullptr;
        EngineTest::TearDown();
    }
};

struct Change {
    const char* name;
    std::function<void()> call;
    int calls;         // listener calls it makes
    const char* state; // the state heard, and kiv_get_state's afterwards
};

void PrintTo(const Change& c, std::ostream* out) { *out << c.name; }

class ListenerCallTest : public ListenerTest, public ::testing::WithParamInterface<Change> {};

TEST_P(ListenerCallTest, OncePerChangeWithTheNewState) {
    const Change& c = GetParam();
    c.call();
    ASSERT_EQ(static_cast<std::size_t>(c.calls), heard().size());
    if (c.calls) {
        EXPECT_EQ(7u, heard()[0].id);
        EXPECT_EQ(c.state, text(heard()[0].state));
    }
    EXPECT_EQ(c.state, text(state_now(7)));
}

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

TEST_F(ListenerTest, TellsOfTheFileThatChanged) {
    register_file(8);
    push(8, "X");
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
    EXPECT_EQ(text(heard()[0].state), text(asked));
    EXPECT_EQ(1u, heard().size());
    EXPECT_EQ(KIV_E_NONE, kiv_last_error()) << "the backward step's own outcome";
}

TEST_F(ListenerTest, KeepsTheCallsErrorCode) {
    inside_listener() = [](unsigned) { kiv_can_forward(99); };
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
    EXPECT_TRUE(heard().empty());
}

TEST_F(ListenerTest, NoStateForNullOrAnUnknownId) {
    KivState state{};
    state.count = 99;
    EXPECT_EQ(0, kiv_get_state(7, nullptr));
    EXPECT_EQ(KIV_E_BAD_ARGUMENT, kiv_last_error());
    EXPECT_EQ(0, kiv_get_state(9, &state));
    EXPECT_EQ(KIV_E_UNKNOWN_ID, kiv_last_error());
    EXPECT_EQ(99u, state.count);
}

TEST_F(ListenerTest, AHiddenNewestIsNoRow) {
    kiv_undo(7);
    EXPECT_EQ("2 rows, at 1, toggle 1, back 1, forward 0, saved 0", text(state_now(7)));
    register_file(8);
    EXPECT_EQ("0 rows, at -1, toggle 0, back 0, forward 0, saved 0", text(state_now(8)));
}

}  // namespace
}  // namespace kiv::test
