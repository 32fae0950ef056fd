// A stand-in for the host editor in the panel tests: a top-level window as the
// tab page that holds the panel, the tab registration, files with recording
// callbacks, and readers that look at the real list view and at pixels.
#pragma once
#include <windows.h>
#include <commctrl.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kiv.h"
#include "list_view_reading.h"
#include "message_pump.h"
#include "panel_registration.h"

namespace panel_test {

using win_test::DELETE_ID;
using win_test::EXTRACT_ID;
using win_test::LIST_ID;
constexpr UINT CLEARED = 0x1000;  // state image 1
constexpr UINT TICKED = 0x2000;   // state image 2

// What kiv_tab_register handed to the host.
using Registration = win_test::TabRegistration;
extern Registration& registration;
constexpr int REGISTER_RESULT = win_test::TAB_REGISTER_RESULT;
constexpr TabRegisterProc record_registration = &win_test::register_tab;

// One row of the list view as the user sees it.
struct Row {
    std::string index;
    std::string operation;
    UINT mark = CLEARED;
    std::string item_text;  // column 0 carries no text

    bool operator==(const Row& other) const {
        return index == other.index && operation == other.operation && mark == other.mark &&
               item_text == other.item_text;
    }
};
std::ostream& operator<<(std::ostream& out, const Row& row);
Row row(const char* index, const char* operation, UINT mark = CLEARED);

std::vector<Row> rows_of(HWND list);
using win_test::item_count;
std::string item_text(HWND list, int item, int sub_item);  // up to 255 characters
using win_test::mark_of;
using win_test::window_text;
std::string class_name(HWND window);
RECT rect_in_parent(HWND window);  // left, top, right, bottom in the parent's client area

// Index texts, the ticked row starred: "1 2* 3".
std::string compact_rows(HWND list);

// The callbacks of the files, in the order they came, each as
// "restore <id> <operation> [<data>] <size>" (extract: its last argument),
// followed by " | " and compact_rows of watched_list, if one is set: what
// the host would see of the panel during the call.
std::vector<std::string>& callback_log();
extern HWND watched_list;
extern int restore_answer;  // what the restore callback returns
// Run once inside the next restore callback, as a host's own message loop might.
extern std::function<void()> nested_action;
int KIV_CALL log_restore(unsigned int id, const char* operation, const void* data, unsigned int size);
int KIV_CALL log_extract(unsigned int id, const char* operation, const void* data, int size);

// Records a snapshot whose data is its operation's name.
int push(unsigned int id, const char* operation);
// Registers a file and records one snapshot for each operation.
void add_file(unsigned int id, const char* path, const std::vector<const char*>& operations,
              bool with_restore = true, bool with_extract = true);

using win_test::pump_messages;
using win_test::pump_until;

// The panel's settings key, removed before and after each test.
std::string settings_path(const std::string& host_key);
void delete_settings(const std::string& host_key);
void write_width(const std::string& host_key, const char* name, DWORD value);
DWORD read_width(const std::string& host_key, const char* name);  // 0xDEADBEEF when absent

// The host's one top-level window, at (40, 40) on the screen, 640 x 480.
HWND host_frame();
// A tab page of that size at the top left of the host's window.
HWND create_page(int client_width, int client_height);

// The columns the panel asked its list view for as it was created.
struct InsertedColumn {
    int index;
    UINT mask;
    int format;
    int width;
    int sub_item;
    std::string title;
};
extern std::vector<InsertedColumn> inserted_columns;

// The host building the panel's tab page: kiv_tab_register, then the create
// function it handed over. With a size, the dialog is given that size when
// WM_INITDIALOG reaches it.
HWND create_panel(HWND page, int width = 0, int height = 0);

// The usual test: kiv_init with a key of the test's own, a page and a panel.
class PanelTest : public ::testing::Test {
protected:
    explicit PanelTest(LANGID language = 0x0409) : language_(language) {}
    void SetUp() override;
    void TearDown() override;

    HWND list() const { return GetDlgItem(panel_, LIST_ID); }
    HWND button(int id) const { return GetDlgItem(panel_, id); }
    // Closes the library the way a host does: the page and the panel go first.
    void end_library();

    LANGID language_;
    std::string host_key_;
    HWND page_ = nullptr;
    HWND panel_ = nullptr;
};

}  // namespace panel_test
