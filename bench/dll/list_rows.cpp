// The panel at any history length, shown and painted: each row times kiv's
// call and then the host's message loop until the list has repainted,
// against the same change in an owner-data list view of the panel's styles
// whose dialog answers for its rows from two numbers (the least a list view
// costs on this system for the change). A kiv.dll whose list is not an
// owner-data list is measured too, but for the million rows, which it would
// take minutes to fill.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>

#include "clock.h"
#include "host.h"
#include "panel_scene.h"
#include "rows_dll.h"

namespace kiv::bench {

namespace {

constexpr int RUNS = 5;
constexpr int SLOW_RUNS = 3;  // for a list that is no owner-data list
// The wide answer below and push_many spell this text out themselves; all three must agree for
// both lists to paint the same words.
const char OPERATION[] = "Typing";

// The floor's rows: as many as it has, and the ticked one.
struct FloorRows {
    int rows = 0;
    // Counted from 0; -1 when no row is ticked, which no item index equals.
    int ticked = -1;
};
// Shared by Floor and its dialog procedure, which is handed no pointer to the object. Two Floors
// alive at once would answer for each other's rows.
FloorRows floor_rows;

// The state image index sits in bits 12 to 15 of the state: 0x2000 for the ticked row, 0x1000 for
// the others. It is a template because the ANSI and wide items are different types with the same
// fields.
template <class Item>
void answer_state(Item& item) {
    if (item.mask & LVIF_STATE) {
        item.state = INDEXTOSTATEIMAGEMASK(item.iItem == floor_rows.ticked ? 2 : 1);
        item.stateMask = LVIS_STATEIMAGEMASK;
    }
}

// Column 1 shows the row number counted from 1, so item 0 reads "1"; column 2 shows the operation,
// and any other column gets an empty string. The text is written straight into the list's own
// buffer.
void answer(NMLVDISPINFOA& info) {
    answer_state(info.item);
    if (!(info.item.mask & LVIF_TEXT)) return;
    if (info.item.iSubItem == 1)
        std::snprintf(info.item.pszText, static_cast<std::size_t>(info.item.cchTextMax), "%d", info.item.iItem + 1);
    else
        std::snprintf(info.item.pszText, static_cast<std::size_t>(info.item.cchTextMax), "%s",
                      info.item.iSubItem == 2 ? OPERATION : "");
}

void answer(NMLVDISPINFOW& info) {
    answer_state(info.item);
    if (!(info.item.mask & LVIF_TEXT)) return;
    if (info.item.iSubItem == 1)
        _snwprintf(info.item.pszText, static_cast<std::size_t>(info.item.cchTextMax), L"%d", info.item.iItem + 1);
    else
        _snwprintf(info.item.pszText, static_cast<std::size_t>(info.item.cchTextMax), L"%ls",
                   info.item.iSubItem == 2 ? L"Typing" : L"");
    // _snwprintf leaves out the terminator when the text fills the buffer, so the last character
    // is set by hand.
    info.item.pszText[info.item.cchTextMax - 1] = L'\0';
}

// The list view may ask in ANSI or in wide characters, so both codes are answered. A dialog
// procedure's return value only says whether the message was handled; the notification's own
// result goes through DWLP_MSGRESULT.
INT_PTR CALLBACK floor_dialog_proc(HWND dialog, UINT message, WPARAM, LPARAM lParam) {
    if (message != WM_NOTIFY) return FALSE;
    auto* header = reinterpret_cast<NMHDR*>(lParam);
    if (header->code == LVN_GETDISPINFOA) answer(*reinterpret_cast<NMLVDISPINFOA*>(lParam));
    if (header->code == LVN_GETDISPINFOW) answer(*reinterpret_cast<NMLVDISPINFOW*>(lParam));
    SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 0);
    return TRUE;
}

// The owner-data list: each change is a new row count, the tick, the rows
// to repaint and the tick scrolled into view.
class Floor {
public:
    // dialog_ is declared before list_ and so exists when the list is created inside it. The
    // callback mask makes the list ask its parent for the tick images instead of keeping them, so
    // moving the tick is just a new number in floor_rows.
    Floor(HWND page, HWND like)
        : dialog_(dialog_below(page, GetParent(like), floor_dialog_proc)), list_(list_like(dialog_, like, true)) {
        SendMessageA(list_, LVM_SETCALLBACKMASK, LVIS_STATEIMAGEMASK, 0);
    }
    // Destroying the dialog destroys its child list too.
    ~Floor() { DestroyWindow(dialog_); }
    Floor(const Floor&) = delete;
    Floor& operator=(const Floor&) = delete;
    HWND list() const { return list_; }

    // Starts afresh with the tick on the last row: 100 rows put it on row 99, and 0 rows give -1,
    // which reveal skips. floor_rows is set before the count is sent, as the list may ask for rows
    // from then on. Without flags the count change repaints the whole list.
    void show(int rows) {
        floor_rows = {rows, rows - 1};
        SendMessageA(list_, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows), 0);
        reveal();
    }
    void change(int rows, int ticked, int first_changed) {
        // The old tick has to be read before floor_rows is overwritten; its row is repainted below
        // to lose its mark.
        int untick = floor_rows.ticked;
        floor_rows = {rows, ticked};
        int top = static_cast<int>(SendMessageA(list_, LVM_GETTOPINDEX, 0, 0));
        // The flags keep the list from repainting everything and from scrolling by itself, so the
        // cost stays with the rows redrawn below.
        SendMessageA(list_, LVM_SETITEMCOUNT, static_cast<WPARAM>(rows), LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
        // Under Wine a list scrolled back by the rows it lost moves its
        // pixels by as many pixels as rows: its rows are painted again.
        if (static_cast<int>(SendMessageA(list_, LVM_GETTOPINDEX, 0, 0)) != top) InvalidateRect(list_, nullptr, TRUE);
        reveal();
        redraw(untick, untick);
        redraw(first_changed, rows - 1);
    }
    // At 10000 rows this passes a count of 10001, the tick on row 10000 and row 10000 as the first
    // to repaint. The arguments are read before change overwrites floor_rows.
    void push() { change(floor_rows.rows + 1, floor_rows.rows, floor_rows.rows); }
    // Many pushes with the redraw off, each a new count, and one repaint.
    void pushes(int count) {
        SendMessageA(list_, WM_SETREDRAW, FALSE, 0);
        for (int i = 0; i < count; ++i) {
            // Both values in the braces are read from the old floor_rows before the assignment, so
            // the tick lands on the row just added.
            floor_rows = {floor_rows.rows + 1, floor_rows.rows};
            SendMessageA(list_, LVM_SETITEMCOUNT, static_cast<WPARAM>(floor_rows.rows),
                         LVSICF_NOINVALIDATEALL | LVSICF_NOSCROLL);
        }
        SendMessageA(list_, WM_SETREDRAW, TRUE, 0);
        // Nothing was invalidated while the redraw was off, so the whole list is marked here.
        // Without RDW_UPDATENOW the painting itself waits for the message loop.
        RedrawWindow(list_, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE);
        reveal();
    }
    // From 100000 rows this leaves 99999, with the tick on row 99998.
    void delete_last() { change(floor_rows.rows - 1, floor_rows.rows - 2, floor_rows.rows - 1); }
    // With 100000 rows, the tick on 99999 and rows 50, 150 and so on to 99950 selected, 1000 rows
    // go, all above the tick. That calls change(99000, 98999, 50): all from row 50 down has moved
    // up.
    void delete_selected() {
        int first = -1, deleted = 0, below_tick = 0;
        // The search leaves out the row it starts from, so row 0 is not counted even if selected;
        // select_every with a step of 2 or more starts below it. The end of the selection comes
        // back as -1 and stops the loop.
        for (int r = 0; (r = static_cast<int>(SendMessageA(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(r),
                                                         LVNI_SELECTED))) > 0;) {
            if (first < 0) first = r;
            ++deleted;
            if (r < floor_rows.ticked) ++below_tick;
        }
        // The list keeps its selection by index, so it is cleared before the count shrinks;
        // otherwise the rows that move up would appear selected. Item -1 addresses all the rows at
        // once.
        LVITEMA none = {};
        none.stateMask = LVIS_SELECTED;
        SendMessageA(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
        // With nothing selected, the first changed row is the row count itself, which gives redraw
        // an empty range.
        change(floor_rows.rows - deleted, floor_rows.ticked - below_tick, first < 0 ? floor_rows.rows : first);
    }

private:
    void reveal() {
        if (floor_rows.ticked >= 0)
            SendMessageA(list_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(floor_rows.ticked), FALSE);
    }
    // Clips the range to the rows in view, so a change that reaches down 100000 rows costs one
    // page at most. The count per page holds only whole rows; going to top + page takes in one cut
    // off at the bottom. An old tick of -1 ends up as an empty range and sends nothing.
    // LVM_REDRAWITEMS only invalidates, and the message loop does the painting.
    void redraw(int first, int last) {
        int top = static_cast<int>(SendMessageA(list_, LVM_GETTOPINDEX, 0, 0));
        int page = static_cast<int>(SendMessageA(list_, LVM_GETCOUNTPERPAGE, 0, 0));
        if (first < top) first = top;
        if (last > top + page) last = top + page;
        if (first >= 0 && first <= last) SendMessageA(list_, LVM_REDRAWITEMS, static_cast<WPARAM>(first), last);
    }
    HWND dialog_;
    HWND list_;
};

// The call, then the message loop until the list is painted.
template <class Body>
double painted_ns(Body&& body) {
    // Drains what earlier steps left in the queue, so their painting is not charged to this call.
    pump_messages();
    double ns = time_ns([&] {
        body();
        pump_messages();
    });
    return ns;
}

// Replaces the selection with every step-th row, starting at half a step. A step of 100 over
// 100000 rows selects 50, 150 and so on to 99950, which is 1000 rows. Both lists are selected
// through it, so both deletes face the same rows.
void select_every(HWND list, int step, int rows) {
    LVITEMA none = {};
    none.stateMask = LVIS_SELECTED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    for (int r = step / 2; r < rows; r += step) {
        LVITEMA item = {};
        item.state = item.stateMask = LVIS_SELECTED;
        SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&item));
    }
}

// Busy bytes of every heap of the process: kiv's own and the list view's.
double heaps_in_use() {
    HANDLE heaps[64];
    // The return value counts the heaps there are, which may be more than the array holds; hence
    // the second test in the loop.
    DWORD count = GetProcessHeaps(64, heaps);
    double busy = 0;
    for (DWORD i = 0; i < count && i < 64; ++i) {
        // A zeroed entry makes HeapWalk begin at the heap's first element, so each heap needs a
        // new one. The lock keeps other threads from changing the heap during the walk.
        PROCESS_HEAP_ENTRY entry = {};
        HeapLock(heaps[i]);
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) busy += static_cast<double>(entry.cbData + entry.cbOverhead);
        HeapUnlock(heaps[i]);
    }
    return busy;
}

// The ids have fixed defaults, so list_rows, which builds the histories, and ListRows, which
// measures them, each hold a Files of their own and still mean the same histories.
struct Files {
    std::uint32_t empty = 200;
    std::uint32_t small = 201;     // 100 rows
    std::uint32_t medium = 202;    // 10,000
    std::uint32_t large = 203;     // 100,000
    std::uint32_t huge = 204;      // 1,000,000
    std::uint32_t tail = 205;      // 100,000, 50,000 of them a redo tail
};

class ListRows {
public:
    // Members are initialised in the order they are declared: floor_ needs list_, and runs_ needs
    // owner_data_. Moving a declaration could make one read another before it is set.
    ListRows(HWND page, HWND panel)
        : panel_(panel), list_(GetDlgItem(panel, LIST_ID)), floor_(page, list_),
          owner_data_((GetWindowLongA(list_, GWL_STYLE) & LVS_OWNERDATA) != 0),
          runs_(owner_data_ ? RUNS : SLOW_RUNS) {}

    // The order matters. switches checks exact row counts, so it runs before anything lengthens a
    // history; keystrokes and burst push onto the medium one and come later. The two deletes put
    // back what they take from the large one, which memory shows last.
    std::vector<Row> measure(const HostBlock& block) {
        switches();
        leaving();
        redo_tail(block);
        delete_button(block);
        delete_last(block);
        keystrokes(block, files_.medium, 10000);
        if (owner_data_) keystrokes(block, files_.huge, 1000000);
        else not_measured("4 list keystroke 1000000", "a keystroke push at 1000000 rows");
        burst(block);
        memory();
        return rows_;
    }

private:
    // Takes times in nanoseconds and reports milliseconds. A bound_ms of 0 sets no limit beyond
    // the ratio. With 25, a kiv time of 30 ms against 28 is within the ratio at 1.07 but still
    // fails the row.
    void add(const std::string& key, const std::string& what, Pair pair, double bound_ms) {
        Row row = ratio_row(key, what + ", until painted, vs an owner-data list view", pair.kiv / 1e6,
                            pair.baseline / 1e6, "ms", 1.2, owner_data_ ? "" : "kiv's list is no owner-data list");
        if (bound_ms > 0) {
            char text[48];
            std::snprintf(text, sizeof text, "ratio <= 1.20, <= %.0f ms", bound_ms);
            row.target = text;
            row.met = row.met && row.kiv <= bound_ms ? 1 : 0;
        }
        rows_.push_back(row);
        progress(key);
    }
    static void progress(const std::string& key) {
        std::printf("kiv_bench_dll: %s measured\n", key.c_str());
        std::fflush(stdout);
    }
    // Keeps the key in the results with zero times and -1 for met, so a skipped measurement stays
    // visible.
    void not_measured(const std::string& key, const std::string& what) {
        rows_.push_back(Row{key, what, 0, 0, "ms", "ratio <= 1.20", -1,
                            "not measured: kiv's list is no owner-data list and would take minutes"});
    }
    // An untimed switch, painted to the end before it returns, to set the scene for a measurement.
    void show(std::uint32_t id) {
        kiv_switch(id);
        pump_messages();
    }

    void switches() {
        const std::pair<std::uint32_t, int> sizes[] = {
            {files_.small, 100}, {files_.medium, 10000}, {files_.large, 100000}, {files_.huge, 1000000}};
        for (const auto& [id, count] : sizes) {
            std::string key = "4 list switch " + std::to_string(count);
            // list_rows leaves the huge history empty for such a list, so there would be nothing
            // to switch to.
            if (count == 1000000 && !owner_data_) {
                not_measured(key, "kiv_switch to 1000000 rows");
                continue;
            }
            // The lambdas take id and count by init-capture because C++17 does not let a lambda
            // capture a structured binding directly. Each run starts from an empty list on both
            // sides, so the whole fill is timed.
            Pair pair = pair_of_runs(
                runs_,
                [&, id = id, count = count] {
                    show(files_.empty);
                    double ns = painted_ns([&] { kiv_switch(id); });
                    // Checked outside the timed call: a panel that did not fill would otherwise
                    // pass as a fast one.
                    if (item_count(list_) != count) fail("kiv_switch filling the panel");
                    return ns;
                },
                [&, count = count] {
                    floor_.show(0);
                    pump_messages();
                    return painted_ns([&] { floor_.show(count); });
                });
            add(key, "kiv_switch to " + std::to_string(count) + " rows", pair, 25);
        }
    }

    void leaving() {
        Pair pair = pair_of_runs(
            runs_,
            [&] {
                show(files_.large);
                return painted_ns([&] { kiv_switch(files_.small); });
            },
            [&] {
                floor_.show(100000);
                pump_messages();
                return painted_ns([&] { floor_.show(100); });
            });
        add("4 list leave 100000", "kiv_switch from 100000 rows to 100", pair, 0);
    }

    // A push on a history of 100,000 rows, the current one 50,001 rows
    // from the end; stepped back while another file is shown.
    void redo_tail(const HostBlock& block) {
        Pair pair = pair_of_runs(
            runs_,
            [&] {
                show(files_.empty);
                // The first run pushes 100000 rows. Stepping back 50000 leaves 50000 up to the
                // current one, and the timed push replaces the tail with one row, making 50001.
                // The next run therefore pushes only 49999 to reach 100000 again.
                push_many(files_.tail, 100000 - tail_rows_, block);
                step_back(files_.tail, 50000);
                // Already the count after the timed push below; the next run's top-up relies on
                // it.
                tail_rows_ = 50001;
                show(files_.tail);
                double ns = painted_ns([&] { kiv_push(files_.tail, OPERATION, block.get()); });
                if (item_count(list_) != 50001) fail("the push dropping a redo tail");
                return ns;
            },
            [&] {
                // Shown as kiv_switch shows the history: from no rows, the
                // tick scrolled into view from the top.
                floor_.show(0);
                // The same position in numbers: 100000 rows with the tick on 49999. The timed
                // change then leaves 50001 rows, the tick on the new row 50000.
                floor_.change(100000, 49999, 0);
                pump_messages();
                return painted_ns([&] { floor_.change(50001, 50000, 50000); });
            });
        add("4 list redo tail 50000", "kiv_push dropping a 50000-row redo tail of 100000 rows", pair, 0);
        // The same push with another history shown: what the engine's
        // release of the 50000 snapshots costs by itself.
        std::vector<double> unshown;
        for (int run = 0; run < SLOW_RUNS; ++run) {
            show(files_.empty);
            push_many(files_.tail, 100000 - tail_rows_, block);
            step_back(files_.tail, 50000);
            tail_rows_ = 50001;
            unshown.push_back(painted_ns([&] { kiv_push(files_.tail, OPERATION, block.get()); }));
        }
        char note[96];
        std::snprintf(note, sizeof note, "the same push with the history not shown: %.1f ms", median(unshown) / 1e6);
        // The last row is the one add has just appended, so the note must be set before another
        // row is added.
        rows_.back().note = note;
    }

    void delete_button(const HostBlock& block) {
        Pair pair = pair_of_runs(
            runs_,
            [&] {
                show(files_.large);
                select_every(list_, 100, 100000);
                double ns = painted_ns([&] {
                    // Sends the panel the message a click on its button would send, so its own
                    // handler does the deleting. SendMessage returns once that handler is done.
                    SendMessageA(panel_, WM_COMMAND, MAKEWPARAM(DELETE_ID, BN_CLICKED),
                                 reinterpret_cast<LPARAM>(GetDlgItem(panel_, DELETE_ID)));
                });
                // Rows 50 to 99950 in steps of 100 are 1000 rows, so 99000 must remain.
                if (item_count(list_) != 99000) fail("the delete button");
                show(files_.empty);
                // Brings the history back to 100000 for the next run and the later steps, with the
                // empty one shown so that the panel has no rows to add.
                push_many(files_.large, 1000, block);
                return ns;
            },
            [&] {
                floor_.show(100000);
                select_every(floor_.list(), 100, 100000);
                pump_messages();
                return painted_ns([&] { floor_.delete_selected(); });
            });
        add("4 list delete 1000 of 100000", "the delete button on every 100th row of 100000", pair, 0);
    }

    void delete_last(const HostBlock& block) {
        show(files_.large);
        Pair pair = pair_of_runs(
            runs_,
            [&] {
                double ns = painted_ns([&] { kiv_deletelast(files_.large); });
                // Puts the deleted row back, untimed. What it leaves to paint is drained by the
                // first pump of the next painted_ns.
                kiv_push(files_.large, OPERATION, block.get());
                return ns;
            },
            [&] {
                floor_.show(100000);
                pump_messages();
                return painted_ns([&] { floor_.delete_last(); });
            });
        add("4 list deletelast 100000", "kiv_deletelast at 100000 rows", pair, 0);
    }

    // Neither side is reset between runs: each push leaves the history and the floor one row
    // longer, so count is where the measuring starts. There are four times the usual runs, 20 or
    // 12.
    void keystrokes(const HostBlock& block, std::uint32_t id, int count) {
        show(id);
        floor_.show(count);
        Pair pair = pair_of_runs(
            4 * runs_, [&] { return painted_ns([&] { kiv_push(id, OPERATION, block.get()); }); },
            [&] { return painted_ns([&] { floor_.push(); }); });
        add("4 list keystroke " + std::to_string(count),
            "a keystroke kiv_push at " + std::to_string(count) + " rows, the host pumping after it", pair, 0);
    }

    // The pushes all happen inside one timed body, so the message loop runs only after the last of
    // them. Each run leaves both lists 2000 rows longer.
    void burst(const HostBlock& block) {
        constexpr int BURST = 2000;
        show(files_.medium);
        floor_.show(10000);
        Pair pair = pair_of_runs(
            runs_,
            [&] {
                return painted_ns([&] {
                    for (int i = 0; i < BURST; ++i) kiv_push(files_.medium, OPERATION, block.get());
                });
            },
            [&] { return painted_ns([&] { floor_.pushes(BURST); }); });
        add("4 list burst 2000", "2000 kiv_push at 10000 rows without pumping, then one pump", pair, 0);
        // The same pushes with another history shown: the engine's own work.
        std::vector<double> unshown;
        for (int run = 0; run < SLOW_RUNS; ++run) {
            show(files_.empty);
            unshown.push_back(painted_ns([&] {
                for (int i = 0; i < BURST; ++i) kiv_push(files_.medium, OPERATION, block.get());
            }));
        }
        char note[96];
        std::snprintf(note, sizeof note, "the same pushes with the history not shown: %.1f ms", median(unshown) / 1e6);
        rows_.back().note = note;
    }

    // Takes the growth of all heaps between showing no rows and showing the large history, divided
    // by the rows shown. Growth of 5000 bytes over 100000 rows is 0.05 a row, within the 0.1
    // allowed.
    void memory() {
        show(files_.empty);
        double before = heaps_in_use();
        show(files_.large);
        double per_row = (heaps_in_use() - before) / static_cast<double>(item_count(list_));
        rows_.push_back(bounded_row("4 list memory per row", "heap bytes the panel holds per row shown, 100000 rows "
                                                            "(HeapWalk of every heap)",
                                    per_row, 0, "B/row", 0.1, "an owner-data list holds none"));
    }

    HWND panel_;
    HWND list_;
    Floor floor_;
    bool owner_data_;
    int runs_;
    Files files_;
    int tail_rows_ = 0;  // of files_.tail
    std::vector<Row> rows_;
};

}  // namespace

// Builds the histories, measures them and releases them again. It needs a started library and a
// host page that outlives the call.
std::vector<Row> list_rows(HWND host_page) {
    HWND panel = create_panel(host_page);
    if (!panel) return {Row{"4 list switch", "kiv_switch", 0, 0, "ms", "ratio <= 1.20", -1,
                            "not measured: kiv.dll exports no kiv_tab_register"}};
    // A hidden window gets no paint messages, and the timings would then leave out the painting.
    ShowWindow(host_page, SW_SHOW);
    HostBlock block(16);
    Files files;
    bool owner_data = (GetWindowLongA(GetDlgItem(panel, LIST_ID), GWL_STYLE) & LVS_OWNERDATA) != 0;
    // The histories are made while the panel shows none of them.
    kiv_switch(files.empty);
    // The tail history starts empty because redo_tail fills it itself.
    const std::pair<std::uint32_t, int> sizes[] = {{files.empty, 0},       {files.small, 100},
                                                   {files.medium, 10000},  {files.large, 100000},
                                                   {files.huge, owner_data ? 1000000 : 0}, {files.tail, 0}};
    for (const auto& [id, count] : sizes) {
        register_file(id);
        push_many(id, count, block);
    }
    std::printf("kiv_bench_dll: list rows' histories made\n");
    std::fflush(stdout);
    // The temporary ListRows ends with this statement, and its floor dialog with it, before the
    // panel is destroyed.
    std::vector<Row> rows = ListRows(host_page, panel).measure(block);
    DestroyWindow(panel);
    for (const auto& [id, count] : sizes) kiv_uninitfile(id);
    std::printf("kiv_bench_dll: list rows measured\n");
    std::fflush(stdout);
    return rows;
}

}  // namespace kiv::bench
