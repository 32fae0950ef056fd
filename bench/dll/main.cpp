// The DLL benchmarks: kiv.dll as a host loads it, with msvcrt's heap and a
// real panel, each row measured against its baseline in this one process.
//
//   kiv_bench_dll.exe [--rows=FILE] [--memory-series=FILE] [--only-list | --only-range | --only=edit | --only=persist]
//                     [--files=FOLDER]
//
// --only-list measures the list rows alone, as for a kiv.dll of another
// version put beside the benchmark; --only-range the range restore row alone,
// printed; --only=edit the kiv_push_edit and kiv_push_bytes rows alone, printed; --only=persist the saved-history rows alone, their files in FOLDER.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "host.h"
#include "rows_dll.h"

using namespace kiv::bench;

namespace {

// The tab page a host would give the panel; the panel rows show it.
HWND create_host_page() {
    WNDCLASSA page = {};
    page.lpfnWndProc = DefWindowProcA;
    page.hInstance = GetModuleHandleA(nullptr);
    page.hCursor = LoadCursor(nullptr, IDC_ARROW);
    page.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    page.lpszClassName = "kiv bench page";
    RegisterClassA(&page);
    return CreateWindowA("kiv bench page", "kiv bench", WS_OVERLAPPEDWINDOW, 0, 0, 480, 640,
                         nullptr, nullptr, page.hInstance, nullptr);
}

void report_dll() {
    char path[MAX_PATH] = "?";
    GetModuleFileNameA(GetModuleHandleA("kiv.dll"), path, sizeof path);
    std::printf("kiv_bench_dll: %s\n", path);
}

}  // namespace

int main(int argc, char** argv) {
    const char* rows_path = nullptr;
    const char* series_path = nullptr;
    bool only_list = false;
    std::string persist_folder = ".";
    bool only_persist = false;  // the saved-history rows alone
    bool only_range = false;
    bool only_edit = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--only-list") == 0) only_list = true;
        if (std::strcmp(argv[i], "--only-range") == 0) only_range = true;
        if (std::strcmp(argv[i], "--only=edit") == 0) only_edit = true;
        if (std::strncmp(argv[i], "--rows=", 7) == 0) rows_path = argv[i] + 7;
        if (std::strncmp(argv[i], "--memory-series=", 16) == 0) series_path = argv[i] + 16;
        if (std::strncmp(argv[i], "--files=", 8) == 0) persist_folder = argv[i] + 8;
        if (std::strcmp(argv[i], "--only=persist") == 0) only_persist = true;
    }
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    report_dll();

    start_library();
    std::vector<Row> rows;
    std::vector<std::vector<Row> (*)()> groups = {push_rows, block_rows, query_rows, release_rows, registration_rows,
                                                  session_rows, range_rows, edit_rows};
    if (only_list || only_persist) groups.clear();
    if (only_range) groups = {range_rows};
    if (only_edit) groups = {edit_rows};
    for (auto group : groups) {
        std::vector<Row> measured = group();
        rows.insert(rows.end(), measured.begin(), measured.end());
        std::printf("kiv_bench_dll: %s measured\n", measured.front().key.c_str());
        std::fflush(stdout);
    }
    if (only_range || only_edit) {
        kiv_uninit();
        for (const Row& row : rows) write_row(stdout, row);
        return 0;
    }
    if (!only_list && !only_persist) {
        std::vector<Row> memory = memory_rows(series_path);
        rows.insert(rows.end(), memory.begin(), memory.end());
        std::printf("kiv_bench_dll: %s measured\n", memory.front().key.c_str());
    }
    if (!only_list) {
        std::vector<Row> persist = persist_rows(persist_folder);
        rows.insert(rows.end(), persist.begin(), persist.end());
        std::printf("kiv_bench_dll: %s measured\n", persist.front().key.c_str());
    }
    HWND page = create_host_page();
    if (!page) fail("the host page");
    if (!only_list && !only_persist) {
        std::vector<Row> panel = panel_rows(page);
        rows.insert(rows.end(), panel.begin(), panel.end());
    }
    if (!only_persist) {
        std::vector<Row> list = list_rows(page);
        rows.insert(rows.end(), list.begin(), list.end());
    }
    DestroyWindow(page);
    kiv_uninit();

    std::FILE* out = rows_path ? std::fopen(rows_path, "wb") : stdout;
    if (!out) fail("opening the rows file");
    for (const Row& row : rows) write_row(out, row);
    if (out != stdout) std::fclose(out);
    return 0;
}
