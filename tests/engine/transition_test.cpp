// The mode word's transitions: one row per event, mode before and condition.
// Each row starts from a history set up field by field and shown in the
// panel, runs one event and checks the result, the sequence of view
// operations and callbacks, and the history and panel afterwards.
#include "engine_test.h"

#include "panel_actions.h"

namespace kiv::test {
namespace {

// The calls that can change the mode word. Each value is turned into one call on file 7 by run().
enum class Event { push, forward, backward, click, delete_last, delete_button, undo };

// Stands in for a return value where the call has none. It differs from the 0 and 1 that the other
// events return, so a row cannot mix up the two kinds unnoticed.
constexpr int NO_RESULT = -99;
// Makes the test register the file with a null restore callback. Steps then move the position but
// return 0 and leave mode and mark alone, while a click still completes and returns 1.
constexpr bool NO_RESTORE = false;

// One row of the table: the history to set up, the event to run with its conditions, and what must
// be seen afterwards. The rows are filled by position, so a new field or a changed order means
// editing all of them.
struct Transition {
    // Becomes the last part of the gtest name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    // Operation names from oldest to newest, separated by spaces; the empty string sets up a
    // history without snapshots. A hidden newest is listed too: "A B C" with MODE_UNDONE has C in
    // the history but not in the panel.
    const char* ops;
    // Index from 0 into the operations, or -1 without snapshots. The panel numbers its rows from
    // 1, so position 1 of "A B C" is shown as "2 B*".
    int position;
    // A plain integer and not an enumeration, because MODE_UNDONE is combined with the step and
    // jump modes, and because some rows use values with no name, 3 and 0x80000, for which kiv_undo
    // must do nothing and return 0.
    std::uint32_t mode;
    // The position a jump to the latest came from, or -1 for none. Deleting snapshots does not
    // adjust it, so it may point past the end: with 3 saved and three snapshots, the return goes
    // to the newest instead and the 3 stays.
    int saved;
    Event event;
    int arg;     // click: the row; delete button: a mask of selected rows
    int answer;  // the host's restore verdict
    bool restore;
    // The verdict does not always show here. After a refusal, forward, click and the two jumps of
    // kiv_undo return 0, while backward and plain undo and redo return 1.
    int result;
    // The exact sequence, joined by "; ", with the empty string for no view operation and no
    // callback. Order counts: a step gives "restore 7 B; mark 1", a click gives "mark 0; restore 7
    // A". Rows are numbered from 0 here, unlike in the panel text.
    const char* log;
    // Operations, position, mode, saved position, undo state and panel rows, with a star on the
    // marked row. Position and star may disagree: after a refused forward from 0 the position is 1
    // and the star is still on A.
    State after;
};

// Test names carry the case; gtest need not print its bytes.
void PrintTo(const Transition& c, std::ostream* out) { *out << c.name; }

// Bit n of the mask selects row n. With the mask 1 << 2, which is 4, row 2 gives (4 >> 2) & 1 = 1
// and row 1 gives (4 >> 1) & 1 = 0.
bool mask_selects(void* mask, int row) { return (*static_cast<int*>(mask) >> row) & 1; }

int run(Event event, int arg) {
    switch (event) {
    // What lies after the position is dropped before N is added, and the rows go from the end so
    // that the remaining indexes stay valid. At position 0 of "A B C" the log is "delete 2; delete
    // 1; insert 1", and "A N" is left.
    case Event::push: return push(7, "N");
    // The limit is the newest visible snapshot. At position 1 of "A B C" forward reaches C in
    // MODE_RECORDED, but returns 0 with C hidden by MODE_UNDONE.
    case Event::forward: return kiv_forward(7);
    case Event::backward: return kiv_backward(7);
    // A click on the current row marks it and sets MODE_STEPPED without a restore. Rows outside
    // the visible ones, such as -1 or the hidden one, change nothing, yet the result is 1.
    case Event::click: return jump_to_row(arg);
    // The last remaining snapshot is never deleted. A restore happens only when the current
    // snapshot is the one that goes. When a hidden newest goes, MODE_UNDONE goes too: alone it
    // turns into MODE_REDONE, and next to MODE_STEPPED it is just removed.
    case Event::delete_last: kiv_deletelast(7); return NO_RESULT;
    case Event::delete_button:
        // The row count is that of the panel, so a hidden newest is not offered for deletion. Row
        // 0 stays even when selected: the mask 1 << 0 gives only "mark 2". The address of arg is
        // good for this call only, which is as long as the selection is needed.
        test::delete_rows_where(static_cast<int>(fake_panel().rows.size()), mask_selects, &arg);
        return NO_RESULT;
    // The mode decides what this does. MODE_RECORDED and MODE_REDONE hide the newest, and
    // MODE_UNDONE alone brings it back. MODE_STEPPED and MODE_RETURNED save the position and jump
    // to the latest, and MODE_AT_LATEST returns to the saved one. From position 0 of "A B C" in
    // MODE_STEPPED the first call goes to 2 with 0 saved, and the next goes back to 0.
    case Event::undo: return kiv_undo(7);
    }
    // Each enumerator returns inside the switch; this gives the function a value on the path after
    // it.
    return NO_RESULT;
}

// Adds the table row as a parameter to the common engine fixture, so each row runs as a test of
// its own with its own setup and teardown.
class TransitionTest : public EngineTest, public ::testing::WithParamInterface<Transition> {};

// A mismatch in one check does not stop the others, so a failing row shows result, sequence and
// final state together.
TEST_P(TransitionTest, Event) {
    const Transition& t = GetParam();
    // Sets the fields directly instead of replaying calls, which lets a row start from states that
    // calls cannot reach, such as MODE_UNDONE with nothing hidden.
    prepare(7, t.ops, t.position, t.mode, t.saved, t.restore ? host_restore : nullptr);
    // Has to come before the event, since the host gives its verdict while the event runs.
    fake_host().answer = t.answer;
    EXPECT_EQ(t.result, run(t.event, t.arg));
    EXPECT_EQ(t.log, take_log());
    // Both sides are turned into text, so a failure prints the two states in readable form instead
    // of raw bytes.
    EXPECT_EQ(describe(t.after), describe(observe(7)));
    // The log holds only the operation's name, so a restore with the right name and the bytes of
    // another snapshot would pass the check above. The data is derived from the name and compared
    // here. Rows without a restore skip the loop.
    for (const HostCall& call : fake_host().calls) {
        EXPECT_EQ(data_of(call.operation), call.data) << "restore handed the wrong data";
        EXPECT_EQ(call.data.size(), call.fourth);
    }
}

// The constant N is a refusal and has nothing to do with the "N" in the logs and states, which is
// the name of the operation that the push event records.
constexpr int Y = 1, N = 0;  // restore verdicts
// The counterpart of NO_RESTORE in the same column.
constexpr bool R = true;     // registered with a restore callback

// Grouped by event. Within a group the rows go through the modes the event can start from, then
// the conditions that change its course: a refusing host, no callback, no snapshots, or a position
// at either end. A "hidden" in the name means that MODE_UNDONE is combined with another mode. To
// add a transition, write the full state afterwards, including the fields that should stay as they
// were, since those are compared too.
const Transition transitions[] = {
    // kiv_push: MODE_RECORDED from any mode, position on the new newest, saved kept.
    {"push_fresh", "", -1, MODE_FRESH, -1, Event::push, 0, Y, R, 1, "insert 0; mark 0; texts 0 N",
     {"N", 0, MODE_RECORDED, -1, UNDO_STATE_NONE, "1 N*"}},
    {"push_recorded", "A B C", 2, MODE_RECORDED, -1, Event::push, 0, Y, R, 1, "insert 3; mark 3; texts 3 N",
     {"A B C N", 3, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 B | 3 C | 4 N*"}},
    {"push_redone", "A B C", 2, MODE_REDONE, 1, Event::push, 0, Y, R, 1, "insert 3; mark 3; texts 3 N",
     {"A B C N", 3, MODE_RECORDED, 1, UNDO_STATE_UNDO, "1 A | 2 B | 3 C | 4 N*"}},
    {"push_undone", "A B C", 1, MODE_UNDONE, -1, Event::push, 0, Y, R, 1,
     "delete 2; insert 2; mark 2; texts 2 N", {"A B N", 2, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 B | 3 N*"}},
    {"push_stepped", "A B C", 0, MODE_STEPPED, -1, Event::push, 0, Y, R, 1,
     "delete 2; delete 1; insert 1; mark 1; texts 1 N", {"A N", 1, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 N*"}},
    {"push_stepped_hidden", "A B C", 0, MODE_STEPPED | MODE_UNDONE, -1, Event::push, 0, Y, R, 1,
     "delete 2; delete 1; insert 1; mark 1; texts 1 N", {"A N", 1, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 N*"}},
    {"push_returned", "A B C", 1, MODE_RETURNED, 2, Event::push, 0, Y, R, 1,
     "delete 2; insert 2; mark 2; texts 2 N", {"A B N", 2, MODE_RECORDED, 2, UNDO_STATE_UNDO, "1 A | 2 B | 3 N*"}},
    {"push_at_latest_hidden", "A B C", 1, MODE_AT_LATEST | MODE_UNDONE, 0, Event::push, 0, Y, R, 1,
     "delete 2; insert 2; mark 2; texts 2 N", {"A B N", 2, MODE_RECORDED, 0, UNDO_STATE_UNDO, "1 A | 2 B | 3 N*"}},

    // kiv_forward: a completed step sets MODE_STEPPED, keeping only a hidden newest.
    {"forward_stepped", "A B C", 0, MODE_STEPPED, -1, Event::forward, 0, Y, R, 1, "restore 7 B; mark 1",
     {"A B C", 1, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A | 2 B* | 3 C"}},
    {"forward_returned", "A B C", 0, MODE_RETURNED, 2, Event::forward, 0, Y, R, 1, "restore 7 B; mark 1",
     {"A B C", 1, MODE_STEPPED, 2, UNDO_STATE_TO_LATEST, "1 A | 2 B* | 3 C"}},
    {"forward_at_latest", "A B C", 1, MODE_AT_LATEST, 0, Event::forward, 0, Y, R, 1, "restore 7 C; mark 2",
     {"A B C", 2, MODE_STEPPED, 0, UNDO_STATE_TO_LATEST, "1 A | 2 B | 3 C*"}},
    {"forward_stepped_hidden", "A B C", 0, MODE_STEPPED | MODE_UNDONE, -1, Event::forward, 0, Y, R, 1,
     "restore 7 B; mark 1", {"A B C", 1, MODE_STEPPED | MODE_UNDONE, -1, UNDO_STATE_TO_LATEST, "1 A | 2 B*"}},
    {"forward_at_latest_hidden", "A B C", 0, MODE_AT_LATEST | MODE_UNDONE, 1, Event::forward, 0, Y, R, 1,
     "restore 7 B; mark 1", {"A B C", 1, MODE_STEPPED | MODE_UNDONE, 1, UNDO_STATE_TO_LATEST, "1 A | 2 B*"}},
    {"forward_at_the_newest", "A B C", 2, MODE_RECORDED, -1, Event::forward, 0, Y, R, 0, "",
     {"A B C", 2, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 B | 3 C*"}},
    {"forward_onto_the_hidden", "A B C", 1, MODE_UNDONE, -1, Event::forward, 0, Y, R, 0, "",
     {"A B C", 1, MODE_UNDONE, -1, UNDO_STATE_REDO, "1 A | 2 B*"}},
    {"forward_refused", "A B C", 0, MODE_STEPPED, -1, Event::forward, 0, N, R, 0, "restore 7 B",
     {"A B C", 1, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A* | 2 B | 3 C"}},
    {"forward_without_restore", "A B C", 0, MODE_AT_LATEST, 2, Event::forward, 0, Y, NO_RESTORE, 0, "",
     {"A B C", 1, MODE_AT_LATEST, 2, UNDO_STATE_TO_SAVED, "1 A* | 2 B | 3 C"}},
    {"forward_without_snapshots", "", -1, MODE_FRESH, -1, Event::forward, 0, Y, R, 0, "",
     {"", -1, MODE_FRESH, -1, UNDO_STATE_NONE, ""}},

    // kiv_backward: completes whatever the host says.
    {"backward_recorded", "A B C", 2, MODE_RECORDED, -1, Event::backward, 0, Y, R, 1, "restore 7 B; mark 1",
     {"A B C", 1, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A | 2 B* | 3 C"}},
    {"backward_redone", "A B C", 2, MODE_REDONE, -1, Event::backward, 0, Y, R, 1, "restore 7 B; mark 1",
     {"A B C", 1, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A | 2 B* | 3 C"}},
    {"backward_undone", "A B C", 1, MODE_UNDONE, -1, Event::backward, 0, Y, R, 1, "restore 7 A; mark 0",
     {"A B C", 0, MODE_STEPPED | MODE_UNDONE, -1, UNDO_STATE_TO_LATEST, "1 A* | 2 B"}},
    {"backward_at_latest", "A B C", 2, MODE_AT_LATEST, 0, Event::backward, 0, Y, R, 1, "restore 7 B; mark 1",
     {"A B C", 1, MODE_STEPPED, 0, UNDO_STATE_TO_LATEST, "1 A | 2 B* | 3 C"}},
    {"backward_returned_hidden", "A B C", 1, MODE_RETURNED | MODE_UNDONE, 1, Event::backward, 0, Y, R, 1,
     "restore 7 A; mark 0", {"A B C", 0, MODE_STEPPED | MODE_UNDONE, 1, UNDO_STATE_TO_LATEST, "1 A* | 2 B"}},
    {"backward_refused", "A B C", 2, MODE_RECORDED, -1, Event::backward, 0, N, R, 1, "restore 7 B; mark 1",
     {"A B C", 1, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A | 2 B* | 3 C"}},
    {"backward_at_the_oldest", "A B C", 0, MODE_STEPPED, -1, Event::backward, 0, Y, R, 0, "",
     {"A B C", 0, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A* | 2 B | 3 C"}},
    {"backward_without_restore", "A B C", 2, MODE_RECORDED, -1, Event::backward, 0, Y, NO_RESTORE, 0, "",
     {"A B C", 1, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 B | 3 C*"}},

    // A click on a check box: as a step, the mark first, restore when the row changes.
    {"click_recorded", "A B C", 2, MODE_RECORDED, -1, Event::click, 0, Y, R, 1, "mark 0; restore 7 A",
     {"A B C", 0, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A* | 2 B | 3 C"}},
    {"click_undone", "A B C", 1, MODE_UNDONE, -1, Event::click, 0, Y, R, 1, "mark 0; restore 7 A",
     {"A B C", 0, MODE_STEPPED | MODE_UNDONE, -1, UNDO_STATE_TO_LATEST, "1 A* | 2 B"}},
    {"click_at_latest_hidden", "A B C", 1, MODE_AT_LATEST | MODE_UNDONE, 0, Event::click, 0, Y, R, 1,
     "mark 0; restore 7 A", {"A B C", 0, MODE_STEPPED | MODE_UNDONE, 0, UNDO_STATE_TO_LATEST, "1 A* | 2 B"}},
    {"click_returned", "A B C", 0, MODE_RETURNED, 2, Event::click, 2, Y, R, 1, "mark 2; restore 7 C",
     {"A B C", 2, MODE_STEPPED, 2, UNDO_STATE_TO_LATEST, "1 A | 2 B | 3 C*"}},
    {"click_current", "A B C", 2, MODE_RECORDED, -1, Event::click, 2, Y, R, 1, "mark 2",
     {"A B C", 2, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A | 2 B | 3 C*"}},
    {"click_current_hidden", "A B C", 1, MODE_UNDONE, -1, Event::click, 1, Y, R, 1, "mark 1",
     {"A B C", 1, MODE_STEPPED | MODE_UNDONE, -1, UNDO_STATE_TO_LATEST, "1 A | 2 B*"}},
    {"click_refused", "A B C", 2, MODE_RECORDED, -1, Event::click, 0, N, R, 0, "mark 0; restore 7 A",
     {"A B C", 0, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A* | 2 B | 3 C"}},
    {"click_without_restore", "A B C", 2, MODE_RECORDED, -1, Event::click, 0, Y, NO_RESTORE, 1, "mark 0",
     {"A B C", 0, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A* | 2 B | 3 C"}},
    {"click_past_the_snapshots", "A B C", 2, MODE_RECORDED, -1, Event::click, 3, Y, R, 1, "",
     {"A B C", 2, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 B | 3 C*"}},
    {"click_negative_row", "A B C", 2, MODE_RECORDED, -1, Event::click, -1, Y, R, 1, "",
     {"A B C", 2, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 B | 3 C*"}},
    {"click_on_the_hidden_row", "A B C", 1, MODE_UNDONE, -1, Event::click, 2, Y, R, 1, "",
     {"A B C", 1, MODE_UNDONE, -1, UNDO_STATE_REDO, "1 A | 2 B*"}},
    {"click_without_snapshots", "", -1, MODE_FRESH, -1, Event::click, 0, Y, R, 1, "",
     {"", -1, MODE_FRESH, -1, UNDO_STATE_NONE, ""}},

    // kiv_deletelast: mode and saved position kept; a hidden newest that goes
    // takes the hidden state with it.
    {"deletelast_recorded", "A B C", 2, MODE_RECORDED, -1, Event::delete_last, 0, Y, R, NO_RESULT,
     "restore 7 B; delete 2; mark 1", {"A B", 1, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 B*"}},
    {"deletelast_stepped", "A B C", 0, MODE_STEPPED, -1, Event::delete_last, 0, Y, R, NO_RESULT,
     "delete 2; mark 0", {"A B", 0, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A* | 2 B"}},
    {"deletelast_at_latest", "A B C", 2, MODE_AT_LATEST, 2, Event::delete_last, 0, Y, R, NO_RESULT,
     "restore 7 B; delete 2; mark 1", {"A B", 1, MODE_AT_LATEST, 2, UNDO_STATE_TO_SAVED, "1 A | 2 B*"}},
    {"deletelast_returned", "A B C", 1, MODE_RETURNED, 2, Event::delete_last, 0, Y, R, NO_RESULT,
     "delete 2; mark 1", {"A B", 1, MODE_RETURNED, 2, UNDO_STATE_TO_LATEST, "1 A | 2 B*"}},
    {"deletelast_undone", "A B C", 1, MODE_UNDONE, -1, Event::delete_last, 0, Y, R, NO_RESULT,
     "delete 2; mark 1", {"A B", 1, MODE_REDONE, -1, UNDO_STATE_UNDO, "1 A | 2 B*"}},
    {"deletelast_stepped_hidden", "A B C", 0, MODE_STEPPED | MODE_UNDONE, -1, Event::delete_last, 0, Y, R,
     NO_RESULT, "delete 2; mark 0", {"A B", 0, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A* | 2 B"}},
    {"deletelast_returned_hidden", "A B C", 1, MODE_RETURNED | MODE_UNDONE, 1, Event::delete_last, 0, Y, R,
     NO_RESULT, "delete 2; mark 1", {"A B", 1, MODE_RETURNED, 1, UNDO_STATE_TO_LATEST, "1 A | 2 B*"}},
    {"deletelast_at_latest_hidden", "A B C", 1, MODE_AT_LATEST | MODE_UNDONE, 0, Event::delete_last, 0, Y, R,
     NO_RESULT, "delete 2; mark 1", {"A B", 1, MODE_AT_LATEST, 0, UNDO_STATE_TO_SAVED, "1 A | 2 B*"}},
    {"deletelast_one_snapshot", "A", 0, MODE_RECORDED, -1, Event::delete_last, 0, Y, R, NO_RESULT, "",
     {"A", 0, MODE_RECORDED, -1, UNDO_STATE_NONE, "1 A*"}},
    {"deletelast_refused", "A B C", 2, MODE_RECORDED, -1, Event::delete_last, 0, N, R, NO_RESULT,
     "restore 7 B; delete 2; mark 1", {"A B", 1, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 B*"}},
    {"deletelast_without_restore", "A B C", 2, MODE_RECORDED, -1, Event::delete_last, 0, Y, NO_RESTORE,
     NO_RESULT, "delete 2; mark 1", {"A B", 1, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 B*"}},

    // The delete button: mode and saved position kept.
    {"delete_current_newest", "A B C", 2, MODE_RECORDED, -1, Event::delete_button, 1 << 2, Y, R, NO_RESULT,
     "delete 2; restore 7 B; mark 1", {"A B", 1, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 B*"}},
    {"delete_after_current", "A B C", 0, MODE_STEPPED, -1, Event::delete_button, 1 << 2, Y, R, NO_RESULT,
     "delete 2; mark 0", {"A B", 0, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A* | 2 B"}},
    {"delete_before_current", "A B C", 2, MODE_AT_LATEST, 2, Event::delete_button, 1 << 1, Y, R, NO_RESULT,
     "delete 1; mark 1", {"A C", 1, MODE_AT_LATEST, 2, UNDO_STATE_TO_SAVED, "1 A | 2 C*"}},
    {"delete_current_while_hidden", "A B C", 1, MODE_UNDONE, -1, Event::delete_button, 1 << 1, Y, R,
     NO_RESULT, "delete 1; restore 7 A; mark 0", {"A C", 0, MODE_UNDONE, -1, UNDO_STATE_REDO, "1 A*"}},
    {"delete_row_0_only", "A B C", 2, MODE_RECORDED, -1, Event::delete_button, 1 << 0, Y, R, NO_RESULT,
     "mark 2", {"A B C", 2, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 B | 3 C*"}},
    {"delete_nothing_selected", "A B C", 2, MODE_RECORDED, -1, Event::delete_button, 0, Y, R, NO_RESULT,
     "mark 2", {"A B C", 2, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 B | 3 C*"}},
    {"delete_refused", "A B C", 2, MODE_RECORDED, -1, Event::delete_button, 1 << 2, N, R, NO_RESULT,
     "delete 2; restore 7 B; mark 1", {"A B", 1, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 B*"}},
    {"delete_without_restore", "A B C", 2, MODE_RECORDED, -1, Event::delete_button, 1 << 2, Y, NO_RESTORE,
     NO_RESULT, "delete 2; mark 1", {"A B", 1, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 B*"}},

    // kiv_undo in the undo and redo family.
    {"undo_recorded", "A B C", 2, MODE_RECORDED, -1, Event::undo, 0, Y, R, 1, "delete 2; restore 7 B; mark 1",
     {"A B C", 1, MODE_UNDONE, -1, UNDO_STATE_REDO, "1 A | 2 B*"}},
    {"undo_redone", "A B C", 2, MODE_REDONE, 0, Event::undo, 0, Y, R, 1, "delete 2; restore 7 B; mark 1",
     {"A B C", 1, MODE_UNDONE, 0, UNDO_STATE_REDO, "1 A | 2 B*"}},
    {"undo_at_position_0", "A", 0, MODE_RECORDED, -1, Event::undo, 0, Y, R, 0, "",
     {"A", 0, MODE_RECORDED, -1, UNDO_STATE_NONE, "1 A*"}},
    {"undo_refused", "A B C", 2, MODE_RECORDED, -1, Event::undo, 0, N, R, 1, "delete 2; restore 7 B; mark 1",
     {"A B C", 1, MODE_UNDONE, -1, UNDO_STATE_REDO, "1 A | 2 B*"}},
    {"redo", "A B C", 1, MODE_UNDONE, -1, Event::undo, 0, Y, R, 1, "insert 2; mark 2; texts 2 C; restore 7 C",
     {"A B C", 2, MODE_REDONE, -1, UNDO_STATE_UNDO, "1 A | 2 B | 3 C*"}},
    {"redo_refused", "A B C", 1, MODE_UNDONE, -1, Event::undo, 0, N, R, 1,
     "insert 2; mark 2; texts 2 C; restore 7 C", {"A B C", 2, MODE_REDONE, -1, UNDO_STATE_UNDO, "1 A | 2 B | 3 C*"}},
    // Only reachable by setting the fields: nothing hidden behind the low word.
    {"redo_with_nothing_hidden", "A B", 1, MODE_UNDONE, -1, Event::undo, 0, Y, R, 0, "",
     {"A B", 1, MODE_UNDONE, -1, UNDO_STATE_REDO, "1 A"}},

    // kiv_undo after a step or a click: the jump to the latest.
    {"jump_stepped", "A B C", 0, MODE_STEPPED, -1, Event::undo, 0, Y, R, 1, "mark 2; restore 7 C",
     {"A B C", 2, MODE_AT_LATEST, 0, UNDO_STATE_TO_SAVED, "1 A | 2 B | 3 C*"}},
    {"jump_returned", "A B C", 1, MODE_RETURNED, 2, Event::undo, 0, Y, R, 1, "mark 2; restore 7 C",
     {"A B C", 2, MODE_AT_LATEST, 1, UNDO_STATE_TO_SAVED, "1 A | 2 B | 3 C*"}},
    {"jump_stepped_hidden", "A B C", 0, MODE_STEPPED | MODE_UNDONE, -1, Event::undo, 0, Y, R, 1,
     "mark 1; restore 7 B", {"A B C", 1, MODE_AT_LATEST | MODE_UNDONE, 0, UNDO_STATE_TO_SAVED, "1 A | 2 B*"}},
    {"jump_returned_hidden_in_place", "A B C", 1, MODE_RETURNED | MODE_UNDONE, 0, Event::undo, 0, Y, R, 1,
     "mark 1; restore 7 B", {"A B C", 1, MODE_AT_LATEST | MODE_UNDONE, 1, UNDO_STATE_TO_SAVED, "1 A | 2 B*"}},
    {"jump_hidden_single_snapshot", "A", 0, MODE_STEPPED | MODE_UNDONE, -1, Event::undo, 0, Y, R, 0, "",
     {"A", 0, MODE_STEPPED | MODE_UNDONE, -1, UNDO_STATE_NONE, ""}},
    {"jump_from_the_newest", "A B C", 2, MODE_STEPPED, -1, Event::undo, 0, Y, R, 1, "",
     {"A B C", 2, MODE_AT_LATEST, 2, UNDO_STATE_TO_SAVED, "1 A | 2 B | 3 C*"}},
    {"jump_refused", "A B C", 0, MODE_STEPPED, -1, Event::undo, 0, N, R, 0, "mark 2; restore 7 C",
     {"A B C", 2, MODE_AT_LATEST, 0, UNDO_STATE_TO_SAVED, "1 A | 2 B | 3 C*"}},

    // kiv_undo after a jump: the return to the saved position.
    {"return_to_saved", "A B C", 2, MODE_AT_LATEST, 0, Event::undo, 0, Y, R, 1, "mark 0; restore 7 A",
     {"A B C", 0, MODE_RETURNED, 0, UNDO_STATE_TO_LATEST, "1 A* | 2 B | 3 C"}},
    {"return_hidden", "A B C", 1, MODE_AT_LATEST | MODE_UNDONE, 0, Event::undo, 0, Y, R, 1, "mark 0; restore 7 A",
     {"A B C", 0, MODE_RETURNED | MODE_UNDONE, 0, UNDO_STATE_TO_LATEST, "1 A* | 2 B"}},
    {"return_without_saved", "A B C", 2, MODE_AT_LATEST, -1, Event::undo, 0, Y, R, 1, "mark 2; restore 7 C",
     {"A B C", 2, MODE_AT_LATEST, -1, UNDO_STATE_TO_SAVED, "1 A | 2 B | 3 C*"}},
    {"return_saved_gone", "A B C", 2, MODE_AT_LATEST, 3, Event::undo, 0, Y, R, 1, "mark 2; restore 7 C",
     {"A B C", 2, MODE_AT_LATEST, 3, UNDO_STATE_TO_SAVED, "1 A | 2 B | 3 C*"}},
    {"return_to_the_newest", "A B C", 2, MODE_AT_LATEST, 2, Event::undo, 0, Y, R, 1, "",
     {"A B C", 2, MODE_RETURNED, 2, UNDO_STATE_TO_LATEST, "1 A | 2 B | 3 C*"}},
    {"return_refused", "A B C", 2, MODE_AT_LATEST, 0, Event::undo, 0, N, R, 0, "mark 0; restore 7 A",
     {"A B C", 0, MODE_RETURNED, 0, UNDO_STATE_TO_LATEST, "1 A* | 2 B | 3 C"}},

    // kiv_undo with nothing to toggle.
    {"undo_fresh", "A B C", 1, MODE_FRESH, -1, Event::undo, 0, Y, R, 0, "",
     {"A B C", 1, MODE_FRESH, -1, UNDO_STATE_NONE, "1 A | 2 B* | 3 C"}},
    {"undo_other_low_word", "A B C", 1, 3, -1, Event::undo, 0, Y, R, 0, "",
     {"A B C", 1, 3, -1, UNDO_STATE_NONE, "1 A | 2 B* | 3 C"}},
    {"undo_other_high_word", "A B C", 1, 0x80000, -1, Event::undo, 0, Y, R, 0, "",
     {"A B C", 1, 0x80000, -1, UNDO_STATE_NONE, "1 A | 2 B* | 3 C"}},
    {"undo_without_restore", "A B C", 2, MODE_RECORDED, -1, Event::undo, 0, Y, NO_RESTORE, 0, "",
     {"A B C", 2, MODE_RECORDED, -1, UNDO_STATE_UNDO, "1 A | 2 B | 3 C*"}},
    {"jump_without_restore", "A B C", 0, MODE_STEPPED, -1, Event::undo, 0, Y, NO_RESTORE, 0, "",
     {"A B C", 0, MODE_STEPPED, -1, UNDO_STATE_TO_LATEST, "1 A* | 2 B | 3 C"}},
};

// Names each test after its row, as in Mode/TransitionTest.Event/push_fresh, instead of by its
// index. A single row can then be picked with a filter, and adding a row does not rename the
// others.
INSTANTIATE_TEST_SUITE_P(Mode, TransitionTest, ::testing::ValuesIn(transitions),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kiv::test
