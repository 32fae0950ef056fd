// kiv_switch filling the real panel against a plain loop that inserts the
// same items with the same texts into the same list view.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <string>

#include "clock.h"
#include "host.h"
#include "rows_dll.h"

namespace kiv::bench {

namespace {

constexpr int LIST_ID = 1009;  // the panel's history list
const char OPERATION[] = "Typing";

PanelCreateProc offered_create = nullptr;

int KIV_CALL take_panel(const char*, int, PanelCreateProc create, int, int, HICON) {
    offered_create = create;
    return 1;
}

void pump_messages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

// Both start from an empty list that has been painted.
void empty_list(HWND list) {
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    pump_messages();
}

double switch_run(HWND list, std::uint32_t id, int rows) {
    empty_list(list);
    double ns = time_ns([&] { kiv_switch(id); });
    if (SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) != rows) fail("kiv_switch filling the panel");
    return ns;
}

double loop_run(HWND list, int rows) {
    empty_list(list);
    return time_ns([&] {
        for (int i = 0; i < rows; ++i) {
            LVITEMA item = {};
            item.mask = LVIF_TEXT | LVIF_IMAGE;
            item.iItem = i;
            item.pszText = const_cast<char*>("");
            SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
            char number[12];
            std::snprintf(number, sizeof number, "%d", i + 1);
            LVITEMA text = {};
            text.iSubItem = 1;
            text.pszText = number;
            SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&text));
            text.iSubItem = 2;
            text.pszText = const_cast<char*>(OPERATION);
            SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&text));
        }
    });
}

}  // namespace

std::vector<Row> panel_rows(HWND host_page) {
    using Register = int(KIV_CALL*)(TabRegisterProc);
    auto tab_register = reinterpret_cast<Register>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kiv.dll"), "kiv_tab_register")));
    if (!tab_register) return {Row{"4 switch", "kiv_switch filling the panel", 0, 0, "ns", "ratio <= 1.20", -1,
                                   "not measured: kiv.dll exports no kiv_tab_register"}};

    // The histories come first: once a panel exists, every push writes a row.
    struct Fill {
        std::uint32_t id;
        int rows;
    };
    const Fill fills[] = {{1, 1000}, {2, 10000}};
    HostBlock host(16);
    for (const Fill& fill : fills) {
        register_file(fill.id);
        push_many(fill.id, fill.rows, host);
    }

    tab_register(take_panel);
    HWND panel = offered_create ? offered_create(host_page) : nullptr;
    HWND list = panel ? GetDlgItem(panel, LIST_ID) : nullptr;
    if (!list) fail("panel_create");
    pump_messages();

    std::vector<Row> rows;
    for (const Fill& fill : fills) {
        const int runs = fill.rows >= 10000 ? 5 : 9;
        Pair pair = pair_of_runs(runs, [&] { return switch_run(list, fill.id, fill.rows); },
                                [&] { return loop_run(list, fill.rows); });
        rows.push_back(ratio_row("4 switch " + std::to_string(fill.rows) + " rows",
                                 "kiv_switch filling the panel vs LVM_INSERTITEMA + 2 LVM_SETITEMTEXTA a row",
                                 pair.kiv / fill.rows, pair.baseline / fill.rows, "ns/row", 1.2));
    }
    DestroyWindow(panel);
    for (const Fill& fill : fills) kiv_uninitfile(fill.id);
    return rows;
}

}  // namespace kiv::bench
