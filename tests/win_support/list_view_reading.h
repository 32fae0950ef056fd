// A list view and other windows read through their messages, as the user
// would see them.
#pragma once
#include <windows.h>

#include <cstddef>
#include <string>

namespace win_test {

int item_count(HWND list);
// At most capacity - 1 characters of the item's (sub_item 0) or a column's text.
std::string item_text(HWND list, int item, int sub_item, std::size_t capacity = 512);
// The item's state image bits (LVIS_STATEIMAGEMASK): 0x1000 cleared, 0x2000 ticked.
UINT mark_of(HWND list, int item);
std::string window_text(HWND window);

}  // namespace win_test
