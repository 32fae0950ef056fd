// Calls into the library from inside a RestoreProc or ExtractProc. Whatever
// changes or frees a history is refused while a callback runs, so that the
// outer call never finds its history moved or freed under it; what only
// reads (and kiv_switch, which only fills the panel) is allowed.
#include "engine_test.h"

#include "panel_actions.h"

namespace kiv::test {
namespace {

// The operations that call the host, each from a history "A B C" of file 7.
enum class Outer { backward, forward, undo, redo, jump, delete_last, click, delete_button, retrieve, extract };

struct Context {
    const char* name;
    Outer outer;
    int position;
    std::uint32_t mode;
    // What the allowed queries answer inside the callback.
    int can_forward, can_backward, code;
    const char* current;  // the snapshot kiv_retrieve hands over from inside
};

// Test names carry the case; gtest need not print its bytes.
void PrintTo(const Context& c, std::ostream* out) { *out << c.name; }

const Context contexts[] = {
    // The position has moved; the mode is still the old one.
    {"backward", Outer::backward, 2, MODE_RECORDED, 1, 1, UNDO_STATE_UNDO, "B"},
    {"forward", Outer::forward, 0, MODE_STEPPED, 1, 1, UNDO_STATE_TO_LATEST, "B"},
    // The undo and the redo set the mode after the call.
    {"undo", Outer::undo, 2, MODE_RECORDED, 1, 1, UNDO_STATE_UNDO, "B"},
    {"redo", Outer::redo, 1, MODE_UNDONE, 0, 1, UNDO_STATE_REDO, "C"},
    {"jump", Outer::jump, 0, MODE_STEPPED, 0, 1, UNDO_STATE_TO_SAVED, "C"},
    {"delete_last", Outer::delete_last, 2, MODE_RECORDED, 0, 1, UNDO_STATE_UNDO, "B"},
    {"click", Outer::click, 2, MODE_RECORDED, 1, 0, UNDO_STATE_TO_LATEST, "A"},
    {"delete_button", Outer::delete_button, 2, MODE_RECORDED, 0, 1, UNDO_STATE_UNDO, "B"},
    {"retrieve", Outer::retrieve, 1, MODE_STEPPED, 1, 1, UNDO_STATE_TO_LATEST, "B"},
    {"extract", Outer::extract, 1, MODE_STEPPED, 1, 1, UNDO_STATE_TO_LATEST, "B"},
};

bool only_row_2(void*, int row) { return row == 2; }
bool row_1(void*, int row) { return row == 1; }

int run_outer(Outer outer) {
    switch (outer) {
    case Outer::backward: return kiv_backward(7);
    case Outer::forward: return kiv_forward(7);
    case Outer::undo:
    case Outer::redo:
    case Outer::jump: return kiv_undo(7);
    case Outer::delete_last: kiv_deletelast(7); return -1;
    case Outer::click: return jump_to_row(0);
    case Outer::delete_button: test::delete_rows_where(3, only_row_2, nullptr); return -1;
    case Outer::retrieve: return kiv_retrieve(7);
    case Outer::extract: extract_row(-1); return -1;
    }
    return -1;
}

// File 7 as the context says, and file 8 ("X Y Z", stepped to Y), on which
// every changing call would change something.
void set_up(const Context& c) {
    reset_library();
    prepare(8, "X Y Z", 1, MODE_STEPPED);
    prepare(7, "A B C", c.position, c.mode);
}

// The calls that are refused inside a callback; the result 0 where there is one.
enum class Nested {
    push_same, push_other, delete_last_same, delete_last_other, initfile, uninitfile_same,
    uninitfile_other, forward_same, forward_other, backward_same, backward_other, undo_same,
    undo_other, click, delete_button, extract
};

const char* const nested_names[] = {
    "push_same", "push_other", "deletelast_same", "deletelast_other", "initfile", "uninitfile_same",
    "uninitfile_other", "forward_same", "forward_other", "backward_same", "backward_other", "undo_same",
    "undo_other", "click", "delete_button", "extract"};

int run_nested(Nested nested) {
    switch (nested) {
    case Nested::push_same: return push(7, "Z");
    case Nested::push_other: return push(8, "Z");
    case Nested::delete_last_same: kiv_deletelast(7); return 0;
    case Nested::delete_last_other: kiv_deletelast(8); return 0;
    case Nested::initfile: kiv_initfile("C:\\new.txt", 9, host_restore, host_extract); return 0;
    case Nested::uninitfile_same: kiv_uninitfile(7); return 0;
    case Nested::uninitfile_other: kiv_uninitfile(8); return 0;
    case Nested::forward_same: return kiv_forward(7);
    case Nested::forward_other: return kiv_forward(8);
    case Nested::backward_same: return kiv_backward(7);
    case Nested::backward_other: return kiv_backward(8);
    case Nested::undo_same: return kiv_undo(7);
    case Nested::undo_other: return kiv_undo(8);
    case Nested::click: jump_to_row(1); return 0;  // the notification result is the panel's affair
    case Nested::delete_button: test::delete_rows_where(3, row_1, nullptr); return 0;
    case Nested::extract: extract_row(-1); return 0;
    }
    return 0;
}

constexpr int NESTED_COUNT = static_cast<int>(Nested::extract) + 1;

using Refusal = std::tuple<Context, int>;

class RefusedInsideCallbackTest : public EngineTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(RefusedInsideCallbackTest, ChangesNothing) {
    const Context& c = std::get<0>(GetParam());
    auto nested = static_cast<Nested>(std::get<1>(GetParam()));

    set_up(c);
    int reference_result = run_outer(c.outer);
    std::string reference = take_log() + "\n" + dump_library(false);

    set_up(c);
    int calls = 0;
    fake_host().inside = [&](const HostCall&) {
        ++calls;
        std::string before = dump_library();
        EXPECT_EQ(0, run_nested(nested));
        EXPECT_EQ(before, dump_library());
    };
    int result = run_outer(c.outer);
    EXPECT_EQ(1, calls) << "the outer operation called the host";
    EXPECT_EQ(reference_result, result);
    EXPECT_EQ(reference, take_log() + "\n" + dump_library(false)) << "the outer operation went on as if alone";
}

INSTANTIATE_TEST_SUITE_P(Callback, RefusedInsideCallbackTest,
                         ::testing::Combine(::testing::ValuesIn(contexts),
                                            ::testing::Range(0, NESTED_COUNT)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    nested_names[std::get<1>(info.param)];
                         });

class AllowedInsideCallbackTest : public EngineTest, public ::testing::WithParamInterface<Context> {};

TEST_P(AllowedInsideCallbackTest, QueriesAnswerForTheStateOfTheMoment) {
    const Context& c = GetParam();
    set_up(c);
    std::string reference_records;
    {
        run_outer(c.outer);
        reference_records = dump_records(false);
    }
    set_up(c);
    int calls = 0;
    fake_host().inside = [&](const HostCall&) {
        ++calls;
        EXPECT_EQ(c.can_forward, kiv_can_forward(7));
        EXPECT_EQ(c.can_backward, kiv_can_backward(7));
        EXPECT_EQ(c.code, kiv_undo_state(7));
        EXPECT_EQ(1, kiv_can_backward(8));
        EXPECT_EQ(UNDO_STATE_TO_LATEST, kiv_undo_state(8));
        fake_panel().log.clear();
        std::size_t before = fake_host().calls.size();
        EXPECT_EQ(1, kiv_retrieve(7));
        EXPECT_EQ(std::string("restore 7 ") + c.current, take_log());
        ASSERT_EQ(before + 1, fake_host().calls.size());
        EXPECT_EQ(data_of(c.current), fake_host().calls.back().data);
        EXPECT_EQ(1, kiv_retrieve(8));
        EXPECT_EQ("restore 8 Y", take_log());
    };
    run_outer(c.outer);
    EXPECT_EQ(1, calls);
    EXPECT_EQ(reference_records, dump_records(false));
}

TEST_P(AllowedInsideCallbackTest, SwitchFillsThePanelAndChangesNoHistory) {
    const Context& c = GetParam();
    set_up(c);
    run_outer(c.outer);
    std::string reference_records = dump_records(false);

    for (unsigned shown : {7u, 8u}) {
        set_up(c);
        fake_host().inside = [&](const HostCall&) {
            fake_panel().log.clear();
            kiv_switch(shown);
            EXPECT_EQ(shown, library().displayed_id);
            EXPECT_EQ("clear; title doc.txt", take_log().substr(0, 20));
        };
        run_outer(c.outer);
        EXPECT_EQ(reference_records, dump_records(false)) << "switching to " << shown;
        EXPECT_EQ(shown, library().displayed_id);
    }
}

// Whatever the callback shows, the panel ends up showing exactly the history
// it shows then, as the operation leaves it: the rows, the tick and the
// title of a fresh kiv_switch to that file.
enum class Shows { same, other, other_then_same, same_then_retrieve };
const char* const shows_names[] = {"same", "other", "other_then_same", "same_then_retrieve"};

class SwitchInsideCallbackTest : public EngineTest,
                                 public ::testing::WithParamInterface<std::tuple<Context, int>> {};

TEST_P(SwitchInsideCallbackTest, LeavesThePanelShowingTheShownHistory) {
    const Context& c = std::get<0>(GetParam());
    const auto shows = static_cast<Shows>(std::get<1>(GetParam()));
    set_up(c);
    fake_panel().title = "";
    fake_host().inside = [&](const HostCall&) {
        switch (shows) {
        case Shows::same: kiv_switch(7); break;
        case Shows::other: kiv_switch(8); break;
        case Shows::other_then_same: kiv_switch(8); kiv_switch(7); break;
        case Shows::same_then_retrieve: kiv_switch(7); kiv_retrieve(7); break;
        }
    };
    run_outer(c.outer);
    fake_host().inside = nullptr;
    const std::string rows = panel_rows(), title = fake_panel().title;
    const int ticked = fake_panel().marked_row();
    const FileHistory* shown = library().shown;
    ASSERT_NE(nullptr, shown);
    EXPECT_EQ(shows == Shows::other ? 8u : 7u, shown->id);
    kiv_switch(shown->id);
    EXPECT_EQ(panel_rows(), rows) << "the rows disagree with the history";
    EXPECT_EQ(fake_panel().title, title);
    EXPECT_EQ(shown->position, ticked) << "the tick is not on the position";
    // And the next operation goes on from there.
    if (history(7).newest_hidden()) {
        EXPECT_EQ(1, kiv_undo(7));
        kiv_switch(7);
        std::string again = panel_rows();
        kiv_switch(7);
        EXPECT_EQ(panel_rows(), again);
    }
}

INSTANTIATE_TEST_SUITE_P(Callback, SwitchInsideCallbackTest,
                         ::testing::Combine(::testing::ValuesIn(contexts), ::testing::Range(0, 4)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_shows_" +
                                    shows_names[std::get<1>(info.param)];
                         });

INSTANTIATE_TEST_SUITE_P(Callback, AllowedInsideCallbackTest, ::testing::ValuesIn(contexts),
                         [](const auto& info) { return std::string(info.param.name); });

using CallbackReentryTest = EngineTest;

// The click acts on the file that was displayed when it came in; a host that
// shows another file from inside its restore must not make the click jump
// in that file too.
TEST_F(CallbackReentryTest, SwitchInsideAClickKeepsTheClickOnItsFile) {
    // File 8 after file 7, so that the click's visit reaches it after the callback.
    prepare(7, "A B C", 2, MODE_RECORDED);
    prepare(8, "X Y Z", 2, MODE_RECORDED);
    kiv_switch(7);
    fake_host().inside = [](const HostCall&) { kiv_switch(8); };
    EXPECT_EQ(1, jump_to_row(0));
    EXPECT_STATE(8, {"X Y Z", 2, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 X | 2 Y | 3 Z*"});
    ASSERT_EQ(1u, fake_host().calls.size());
    EXPECT_EQ(7u, fake_host().calls[0].id);
}

// Once a callback has shown another file, the rest of the operation that
// called it leaves that file's rows alone: here the undo's mark, after its
// restore, may not tick row 1 of file 8, whose current row is 3.
TEST_F(CallbackReentryTest, SwitchToAnotherFileInsideAnUndoLeavesItsRowsAlone) {
    prepare(8, "X Y Z", 2, MODE_RECORDED);
    prepare(7, "A B C", 2, MODE_RECORDED);
    fake_host().inside = [](const HostCall&) { kiv_switch(8); };
    ASSERT_EQ(1, kiv_undo(7));
    EXPECT_EQ("1 X | 2 Y | 3 Z*", panel_rows());
    EXPECT_STATE(7, {"A B C", 1, MODE_UNDONE, -1, UNDO_STATE_REDO, "1 X | 2 Y | 3 Z*"});
}

TEST_F(CallbackReentryTest, RetrieveInsideRetrieveNestsOnce) {
    prepare(7, "A B C", 1, MODE_STEPPED);
    fake_host().inside = [](const HostCall&) { EXPECT_EQ(1, kiv_retrieve(7)); };
    EXPECT_EQ(1, kiv_retrieve(7));
    EXPECT_EQ("restore 7 B; restore 7 B", take_log());
}

TEST_F(CallbackReentryTest, ChangesWorkAgainOnceTheCallbackReturned) {
    prepare(7, "A B C", 2, MODE_RECORDED);
    fake_host().inside = [](const HostCall&) { EXPECT_EQ(0, push(7, "Z")); };
    ASSERT_EQ(1, kiv_backward(7));
    fake_host().inside = nullptr;
    EXPECT_EQ(1, push(7, "Z"));
    EXPECT_EQ("A B Z", observe(7).snapshots);
}

}  // namespace
}  // namespace kiv::test
