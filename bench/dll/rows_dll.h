// The row groups of the DLL benchmark, each measured as a host sees kiv.dll.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "../rows.h"

namespace kiv::bench {

std::vector<Row> push_rows();     // kiv_push against the copy, short against long history
std::vector<Row> block_rows();    // the check of the host's block, for each kind of block
std::vector<Row> query_rows();    // the button-state queries
// heap bytes per snapshot; the 1 MiB typing session's memory against its
// pushes into series_path when it is not null
std::vector<Row> memory_rows(const char* series_path);
std::vector<Row> session_rows();  // typing into 1 MiB: push, restore, deletions
std::vector<Row> release_rows();  // redo tail and kiv_uninit against free()
std::vector<Row> registration_rows();  // 100000 kiv_initfile and kiv_uninitfile calls
std::vector<Row> panel_rows(HWND host_page);  // switch, push and delete, the panel shown and hidden
std::vector<Row> list_rows(HWND host_page);   // the panel at up to 1000000 rows, shown and painted
std::vector<Row> range_rows();                // a range restore 1000 keystrokes back in 10 MiB
std::vector<Row> edit_rows();                 // kiv_push_edit and kiv_push_bytes of keystrokes, and what they hold
// kiv_save and kiv_load of a 1 MiB document typed into, in folder
std::vector<Row> persist_rows(const std::string& folder);

// The CRT heap's busy bytes with its overhead for each block (HeapWalk).
double heap_in_use();
// Those bytes and how many blocks hold them.
struct HeapUse {
    double bytes;
    double blocks;
};
HeapUse heap_use();

}  // namespace kiv::bench
