// The panel's updates on screen and hidden, each against the same rows put
// into a plain list view of the same styles with its redraw suspended: the
// least that a list view on this system costs for that change.
//
// "until painted" rows time the call and then the message loop until the
// list has repainted; the other rows time the call only.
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

constexpr int LONG_ROWS = 10000;
constexpr int SHORT_ROWS = 1000;
constexpr int PUSHES = 20;         // timed one by one
constexpr int DELETE_RUNS = 5;     // each deletes from a history of its own
constexpr int EVERY_TENTH = 10;    // the rows the delete button takes
const char OPERATION[] = "Typing";

INT_PTR CALLBACK plain_dialog_proc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The plain list view: the panel's list view styles, columns and size, in a
// dialog of its own, which its notifications reach as the panel's reach it.
class PlainList {
public:
    PlainList(HWND page, HWND like)
        : dialog_(dialog_below(page, GetParent(like), plain_dialog_proc)), list_(list_like(dialog_, like, false)) {}
    HWND get() const { return list_; }
    HWND dialog() const { return dialog_; }

    void suspend() const { SendMessageA(list_, WM_SETREDRAW, FALSE, 0); }
    void resume() const {
        SendMessageA(list_, WM_SETREDRAW, TRUE, 0);
        RedrawWindow(list_, nullptr, nullptr, RDW_ERASE | RDW_FRAME | RDW_INVALIDATE);
    }
    void insert(int i) const {
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE;
        item.iItem = i;
        item.pszText = const_cast<char*>("");
        SendMessageA(list_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        number(i);
        text(i, 2, OPERATION);
    }
    void number(int i) const {
        char digits[12];
        std::snprintf(digits, sizeof digits, "%d", i + 1);
        text(i, 1, digits);
    }
    void mark(int i, int image) const {
        LVITEMA item = {};
        item.state = INDEXTOSTATEIMAGEMASK(image);
        item.stateMask = LVIS_STATEIMAGEMASK;
        SendMessageA(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    void fill(int rows) const {
        SendMessageA(list_, LVM_DELETEALLITEMS, 0, 0);
        for (int i = 0; i < rows; ++i) insert(i);
        if (rows) mark(rows - 1, 2);
    }
    // Outside the timed parts: with redraw on, each row would repaint.
    void refill(int rows) const {
        suspend();
        fill(rows);
        resume();
    }
    void delete_selected() const {
        for (int r = item_count(list_) - 1; r >= 1; --r)
            if (SendMessageA(list_, LVM_GETITEMSTATE, static_cast<WPARAM>(r), LVIS_SELECTED) == LVIS_SELECTED)
                SendMessageA(list_, LVM_DELETEITEM, static_cast<WPARAM>(r), 0);
        for (int i = 0, rows = item_count(list_); i < rows; ++i) number(i);
    }

private:
    void text(int i, int sub_item, const char* text) const {
        LVITEMA item = {};
        item.iSubItem = sub_item;
        item.pszText = const_cast<char*>(text);
        SendMessageA(list_, LVM_SETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
    HWND dialog_;
    HWND list_;
};

void select_every_tenth(HWND list) {
    for (int r = 5; r < item_count(list); r += EVERY_TENTH) {
        LVITEMA item = {};
        item.state = item.stateMask = LVIS_SELECTED;
        SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(r), reinterpret_cast<LPARAM>(&item));
    }
}

// Both lists, the panel's and the plain one, as one scene shown or hidden.
struct Scene {
    HWND panel;
    HWND list;
    PlainList plain;
    bool shown;

    // Starts from a painted list, and ends painted too when until_painted.
    template <class Body>
    double timed(bool until_painted, Body&& body) const {
        pump_messages();
        double ns = time_ns([&] {
            body();
            if (until_painted) pump_messages();
        });
        pump_messages();
        return ns;
    }
    // The same for the plain list, whose redraw comes back within the timed
    // part only when until_painted: kiv's comes back in the message loop.
    template <class Body>
    double timed_plain(bool until_painted, Body&& body) const {
        pump_messages();
        double ns = time_ns([&] {
            plain.suspend();
            body();
            if (until_painted) {
                plain.resume();
                pump_messages();
            }
        });
        if (!until_painted) plain.resume();
        pump_messages();
        return ns;
    }
};

std::string shown_name(const Scene& scene) { return scene.shown ? "shown" : "hidden"; }

// The ratio is bounded for the rows that run until the list is painted: only
// those compare like with like, as kiv's redraw comes back in the message
// loop and the plain list's within the call. bound, when not 0, bounds kiv's
// own time in the row's unit.
Row panel_row(std::string key, std::string what, double kiv, double baseline, bool until_painted,
              double bound, const char* bound_text) {
    Row row{std::move(key), std::move(what), kiv, baseline, "ms", {}, -1, {}};
    std::vector<std::string> targets;
    bool met = true;
    if (until_painted) {
        targets.push_back("ratio <= 1.20");
        met = row.ratio() <= 1.2;
    }
    if (bound > 0) {
        targets.push_back(bound_text);
        met = met && kiv <= bound;
    }
    for (const std::string& target : targets) row.target += (row.target.empty() ? "" : ", ") + target;
    if (!targets.empty()) row.met = met ? 1 : 0;
    if (!until_painted) row.note = "the call only; the list repaints in the message loop afterwards";
    return row;
}

void switch_rows(const Scene& scene, std::vector<Row>& rows) {
    struct Fill {
        std::uint32_t id;
        int rows;
        double bound_ms;  // on screen
        const char* bound_text;
    };
    const Fill fills[] = {{1, SHORT_ROWS, 40, "<= 40 ms"}, {2, LONG_ROWS, 150, "<= 150 ms"}};
    for (const Fill& fill : fills) {
        for (bool until_painted : {false, true}) {
            Pair pair = pair_of_runs(
                5,
                [&] {
                    SendMessageA(scene.list, LVM_DELETEALLITEMS, 0, 0);
                    double ns = scene.timed(until_painted, [&] { kiv_switch(fill.id); });
                    if (item_count(scene.list) != fill.rows) fail("kiv_switch filling the panel");
                    return ns;
                },
                [&] {
                    SendMessageA(scene.plain.get(), LVM_DELETEALLITEMS, 0, 0);
                    return scene.timed_plain(until_painted, [&] { scene.plain.fill(fill.rows); });
                });
            bool bounded = scene.shown && until_painted;
            rows.push_back(panel_row(
                "4 switch " + std::to_string(fill.rows) + " " + shown_name(scene) +
                    (until_painted ? " painted" : ""),
                "kiv_switch filling the panel" + std::string(until_painted ? " until painted" : "") +
                    " vs the rows into a list view with redraw suspended",
                pair.kiv / 1e6, pair.baseline / 1e6, until_painted, bounded ? fill.bound_ms : 0,
                fill.bound_text));
        }
    }
}

void push_rows(const Scene& scene, std::vector<Row>& rows, const HostBlock& block) {
    kiv_switch(2);  // LONG_ROWS rows, the newest current
    scene.plain.refill(LONG_ROWS);
    for (bool until_painted : {false, true}) {
        std::vector<double> kiv, baseline;
        for (int i = 0; i < PUSHES; ++i) {
            kiv.push_back(scene.timed(until_painted, [&] { kiv_push(2, OPERATION, block.get()); }));
            baseline.push_back(scene.timed_plain(until_painted, [&] {
                int newest = item_count(scene.plain.get());
                scene.plain.insert(newest);
                scene.plain.mark(newest - 1, 1);
                scene.plain.mark(newest, 2);
            }));
        }
        rows.push_back(panel_row(
            "4 push " + std::to_string(LONG_ROWS) + " " + shown_name(scene) + (until_painted ? " painted" : ""),
            "kiv_push with the panel holding 10000 rows" +
                std::string(until_painted ? ", until painted," : "") +
                " vs one row into a list view with redraw suspended",
            median(kiv) / 1e6, median(baseline) / 1e6, until_painted,
            scene.shown && !until_painted ? 1.0 : 0, "<= 1 ms"));
    }
    for (int i = 0; i < 2 * PUSHES; ++i) kiv_deletelast(2);  // LONG_ROWS rows again
}

void delete_rows(const Scene& scene, std::vector<Row>& rows, std::uint32_t first_id) {
    std::vector<double> kiv, baseline;
    for (int run = 0; run < DELETE_RUNS; ++run) {
        kiv_switch(first_id + static_cast<std::uint32_t>(run));
        select_every_tenth(scene.list);
        kiv.push_back(scene.timed(true, [&] {
            SendMessageA(scene.panel, WM_COMMAND, MAKEWPARAM(DELETE_ID, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(scene.panel, DELETE_ID)));
        }));
        if (item_count(scene.list) != LONG_ROWS - LONG_ROWS / EVERY_TENTH) fail("the delete button");

        scene.plain.refill(LONG_ROWS);
        select_every_tenth(scene.plain.get());
        baseline.push_back(scene.timed_plain(true, [&] { scene.plain.delete_selected(); }));
    }
    rows.push_back(panel_row("4 delete 1000 of 10000 " + shown_name(scene),
                             "the delete button on every tenth row, until painted, vs the same "
                             "deletes and numbers in a list view with redraw suspended",
                             median(kiv) / 1e6, median(baseline) / 1e6, true,
                             scene.shown ? 100 : 0, "<= 100 ms"));
}

}  // namespace

std::vector<Row> panel_rows(HWND host_page) {
    if (!GetProcAddress(GetModuleHandleA("kiv.dll"), "kiv_tab_register")) return {Row{"4 switch", "kiv_switch filling the panel", 0, 0, "ns", "ratio <= 1.20", -1,
                                   "not measured: kiv.dll exports no kiv_tab_register"}};

    // The histories come first: once a panel exists, every push writes a row.
    HostBlock block(16);
    register_file(1);
    push_many(1, SHORT_ROWS, block);
    register_file(2);
    push_many(2, LONG_ROWS, block);
    const std::uint32_t delete_ids = 10;
    std::vector<Row> rows;
    for (bool shown : {true, false}) {
        for (int run = 0; run < DELETE_RUNS; ++run) {
            auto id = delete_ids + static_cast<std::uint32_t>(run);
            kiv_uninitfile(id);
            register_file(id);
            push_many(id, LONG_ROWS, block);
        }
        HWND panel = create_panel(host_page);
        HWND list = GetDlgItem(panel, LIST_ID);
        Scene scene{panel, list, PlainList(host_page, list), shown};
        ShowWindow(host_page, SW_SHOW);
        if (!shown) {
            ShowWindow(panel, SW_HIDE);
            ShowWindow(scene.plain.dialog(), SW_HIDE);
        }
        pump_messages();
        switch_rows(scene, rows);
        push_rows(scene, rows, block);
        delete_rows(scene, rows, delete_ids);
        DestroyWindow(scene.plain.dialog());
        DestroyWindow(panel);
        std::printf("kiv_bench_dll: panel rows %s measured\n", shown_name(scene).c_str());
        std::fflush(stdout);
    }
    for (std::uint32_t id : {1u, 2u}) kiv_uninitfile(id);
    for (int run = 0; run < DELETE_RUNS; ++run) kiv_uninitfile(delete_ids + static_cast<std::uint32_t>(run));
    return rows;
}

}  // namespace kiv::bench
