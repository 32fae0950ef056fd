// A host whose restore activates the document's tab, and whose tab handler
// calls kiv_switch: the real panel ends up showing the history as the
// operation leaves it, rows, tick and title.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "kiv_fixture.h"
#include "panel_page.h"

namespace kiv_test {
namespace {

// The restore callback gets no pointer to the library, so it finds it here; the test sets this
// before it registers the callback.
const KivLibrary* switching_kiv = nullptr;

int KIV_CALL switching_restore(unsigned id, const char*, const void*, unsigned) {
    // Re-enters kiv from inside its own callback, while the operation that called it has not
    // returned.
    switching_kiv->switch_to(id);
    return 1;
}

int push_text(const KivLibrary& kiv, const char* text) {
    std::size_t size = std::strlen(text) + 1;
    char* block = static_cast<char*>(std::malloc(size));
    std::memcpy(block, text, size);
    int result = kiv.push(1, text, block);
    std::free(block);
    return result;
}

// Joins title and operations into one string, with a star after a ticked row, such as doc.txt: A
// B*.
std::string shown(HWND panel) {
    std::string text = window_text(panel) + ":";
    for (const ListRow& row : list_rows(panel)) text += " " + row.operation + (row.ticked ? "*" : "");
    return text;
}

using SwitchInCallback = FreshKiv;

TEST_F(SwitchInCallback, RealPanelShowsTheHistoryAfterUndoAndRedo) {
    switching_kiv = &kiv;
    ASSERT_NE(nullptr, kiv.init(0x0409, nullptr));
    kiv.initfile("C:\\docs\\doc.txt", 1, switching_restore, nullptr);
    HWND page = create_page();
    HWND panel = create_panel(kiv, page);
    ASSERT_NE(nullptr, panel);
    kiv.switch_to(1);
    for (const char* op : {"A", "B", "C"}) ASSERT_EQ(1, push_text(kiv, op));

    // Each undo reverses the one before, so the rows go from A B C* to A B*, back to A B C* and to
    // A B* again. Pumping first lets posted updates reach the panel.
    ASSERT_EQ(1, kiv.undo(1));
    pump_messages(50);
    EXPECT_EQ("doc.txt: A B*", shown(panel)) << "after the undo";
    ASSERT_EQ(1, kiv.undo(1));
    pump_messages(50);
    EXPECT_EQ("doc.txt: A B C*", shown(panel)) << "after the redo";
    ASSERT_EQ(1, kiv.undo(1));
    pump_messages(50);
    EXPECT_EQ("doc.txt: A B*", shown(panel)) << "after the second undo";
    DestroyWindow(page);
    kiv.uninit();
}

}  // namespace
}  // namespace kiv_test
