/*
 * Hosts the panel for tests and records what it does. A fixture clears the stored settings, starts
 * kiv, creates a page and lets the page's panel be built under a message hook that notes inserted
 * columns and can force a size. The callbacks given to kiv append one line per call to a shared
 * log, which tests compare with expected text. Other helpers read the list's rows back as values
 * or short strings, and read or write widths in the registry. State lives in globals, so fixtures
 * have to reset it between tests.
 */
#include "panel_host.h"

#include <cstdlib>
#include <cstring>

#include "page_window.h"

namespace panel_test {

// A reference to win_test's own object, so the reset in create_panel clears that object and not a
// copy.
Registration& registration = win_test::tab_registration();
std::vector<InsertedColumn> inserted_columns;
int restore_answer = 1;
// While set, log lines end with this list's rows as they stand during the callback. PanelTest does
// not reset it, so a fixture that sets it clears it before its window goes.
HWND watched_list = nullptr;
std::function<void()> nested_action;

std::ostream& operator<<(std::ostream& out, const Row& row) {
    out << "{" << row.index << ", " << row.operation << ", "
        << (row.mark == TICKED ? "ticked" : row.mark == CLEARED ? "cleared" : "mark?") << "}";
    // Column 0 text is printed only when there is some; row() leaves it empty, so a failed
    // comparison shows the stray text.
    if (!row.item_text.empty()) out << " with item text " << row.item_text;
    return out;
}

Row row(const char* index, const char* operation, UINT mark) {
    Row result;
    result.index = index;
    result.operation = operation;
    result.mark = mark;
    return result;
}

std::string item_text(HWND list, int item, int sub_item) {
    return win_test::item_text(list, item, sub_item, 256);
}

std::vector<Row> rows_of(HWND list) {
    std::vector<Row> rows;
    for (int i = 0; i < item_count(list); ++i) {
        Row r = row(item_text(list, i, 1).c_str(), item_text(list, i, 2).c_str(), mark_of(list, i));
        r.item_text = item_text(list, i, 0);
        rows.push_back(r);
    }
    return rows;
}

std::string class_name(HWND window) {
    char name[256] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

RECT rect_in_parent(HWND window) {
    RECT rect = {};
    GetWindowRect(window, &rect);
    // A RECT is laid out as two POINTs, hence the count of 2: both corners go from screen to
    // parent coordinates.
    MapWindowPoints(HWND_DESKTOP, GetParent(window), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Joins column 1 of the rows with spaces and stars the ticked ones: three rows with the second
// ticked give "1 2* 3", an empty list gives "".
std::string compact_rows(HWND list) {
    std::string text;
    for (int i = 0; i < item_count(list); ++i) {
        if (i) text += " ";
        text += item_text(list, i, 1);
        if (mark_of(list, i) == TICKED) text += "*";
    }
    return text;
}

std::vector<std::string>& callback_log() {
    static std::vector<std::string> log;
    return log;
}

namespace {

// The data must be zero-terminated, as push() makes it. A restore of "s4" in file 1 reads "restore
// 1 s4 [s4] 3", plus " | 1 2 3 4*" when a list is watched. The long long holds both the unsigned
// size of a restore and the signed one of an extract.
std::string describe(const char* kind, unsigned int id, const char* operation, const void* data,
                     long long last) {
    std::string text = std::string(kind) + " " + std::to_string(id) + " " + operation + " [" +
                       static_cast<const char*>(data) + "] " + std::to_string(last);
    if (watched_list) text += " | " + compact_rows(watched_list);
    return text;
}

}  // namespace

int KIV_CALL log_restore(unsigned int id, const char* operation, const void* data, unsigned int size) {
    callback_log().push_back(describe("restore", id, operation, data, size));
    if (nested_action) {
        // Runs once: the global is emptied before the call, so a restore caused by the action does
        // not start it again, and the action may set a new one. The explicit null is needed
        // because a moved-from std::function has an unspecified value.
        auto action = std::move(nested_action);
        nested_action = nullptr;
        action();
    }
    // Read after the nested action, which can therefore still change the answer.
    return restore_answer;
}

int KIV_CALL log_extract(unsigned int id, const char* operation, const void* data, int size) {
    callback_log().push_back(describe("extract", id, operation, data, size));
    return 1;
}

int push(unsigned int id, const char* operation) {
    // Counts the closing zero, so "s4" makes a block of 3 bytes.
    std::size_t size = std::strlen(operation) + 1;
    void* block = std::malloc(size);
    std::memcpy(block, operation, size);
    int result = kiv_push(id, operation, block);
    std::free(block);  // kiv keeps its own copy
    return result;
}

void add_file(unsigned int id, const char* path, const std::vector<const char*>& operations,
              bool with_restore, bool with_extract) {
    kiv_initfile(path, id, with_restore ? log_restore : nullptr, with_extract ? log_extract : nullptr);
    for (const char* operation : operations) push(id, operation);
}

std::string settings_path(const std::string& host_key) { return host_key + "\\kiv"; }

void delete_settings(const std::string& host_key) {
    // RegDeleteKeyA refuses a key that has subkeys, so the inner key goes first. Results are
    // ignored because the keys may not exist yet.
    RegDeleteKeyA(HKEY_CURRENT_USER, settings_path(host_key).c_str());
    RegDeleteKeyA(HKEY_CURRENT_USER, host_key.c_str());
}

void write_width(const std::string& host_key, const char* name, DWORD value) {
    HKEY key = nullptr;
    // A failed assertion returns from this helper only; the calling test runs on.
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExA(HKEY_CURRENT_USER, settings_path(host_key).c_str(), 0,
                                             nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

// Gives 0xDEADBEEF when the value is missing or is not a REG_DWORD, so a test can tell "not
// stored" from a stored 0.
DWORD read_width(const std::string& host_key, const char* name) {
    DWORD value = 0xDEADBEEF, size = sizeof value;
    if (RegGetValueA(HKEY_CURRENT_USER, settings_path(host_key).c_str(), name, RRF_RT_REG_DWORD,
                     nullptr, &value, &size) != ERROR_SUCCESS)
        return 0xDEADBEEF;
    return value;
}

namespace {

const char* page_class() {
    static const char* name = win_test::register_page_class("kiv test page");
    return name;
}

// What the hook does while the host creates a panel in a page.
struct Creation {
    HWND page = nullptr;
    int width = 0;
    int height = 0;
};
Creation creation;

// Sizes the dialog as WM_INITDIALOG reaches it, and puts its controls astray,
// so that only the panel's set-up can put them in place.
void size_at_initialisation(HWND dialog) {
    // A width of 0, also the state outside create_panel, leaves dialogs alone; the parent check
    // passes over dialogs that are not directly in the page.
    if (!creation.width || GetParent(dialog) != creation.page) return;
    SetWindowPos(dialog, nullptr, 0, 0, creation.width, creation.height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (int id : {LIST_ID, DELETE_ID, EXTRACT_ID}) MoveWindow(GetDlgItem(dialog, id), 1, 1, 1, 1, FALSE);
}

void record_column(WPARAM index, const LVCOLUMNA& column) {
    InsertedColumn inserted;
    inserted.index = static_cast<int>(index);
    inserted.mask = column.mask;
    inserted.format = column.fmt;
    inserted.width = column.cx;
    inserted.sub_item = column.iSubItem;
    // The text pointer is meaningful only with LVCF_TEXT in the mask; the title is copied because
    // the caller's buffer may not outlive the message.
    if (column.mask & LVCF_TEXT) inserted.title = column.pszText;
    inserted_columns.push_back(inserted);
}

// A WH_CALLWNDPROC hook runs before the window procedure gets the sent message, so the dialog
// already has its forced size when its own WM_INITDIALOG code runs.
LRESULT CALLBACK watch_creation(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const CWPSTRUCT* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
        if (sent->message == WM_INITDIALOG) size_at_initialisation(sent->hwnd);
        if (sent->message == LVM_INSERTCOLUMNA)
            record_column(sent->wParam, *reinterpret_cast<const LVCOLUMNA*>(sent->lParam));
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

// One top-level window for the whole run: under Wine without a window
// manager, destroying a visible top-level window waits two seconds for the
// X server, so the tab pages are its children.
HWND host_frame() {
    static HWND frame = win_test::create_frame(page_class(), "kiv test host", 40, 40, 640, 480);
    return frame;
}

HWND create_page(int client_width, int client_height) {
    return win_test::create_page(page_class(), host_frame(), client_width, client_height);
}

// Returns null if kiv does not register as expected. The hook covers this thread only and is
// removed once the panel exists, so columns inserted later are not recorded.
HWND create_panel(HWND page, int width, int height) {
    registration = Registration();
    inserted_columns.clear();
    if (kiv_tab_register(record_registration) != REGISTER_RESULT || !registration.create)
        return nullptr;
    // Must be filled before registration.create, during which the hook reads it.
    creation = {page, width, height};
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, watch_creation, nullptr, GetCurrentThreadId());
    HWND panel = registration.create(page);
    UnhookWindowsHookEx(hook);
    creation = {};
    return panel;
}

void PanelTest::SetUp() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Each test gets its own key, such as "Software\kiv panel
    // tests\PanelKeyboard.TheDeleteKeyPressesDelete". It is cleared before kiv_init so that
    // settings left by an interrupted run cannot leak in.
    host_key_ = std::string("Software\\kiv panel tests\\") + test->test_suite_name() + "." + test->name();
    delete_settings(host_key_);
    callback_log().clear();
    restore_answer = 1;
    nested_action = nullptr;
    // A fatal assertion leaves only this SetUp, so a derived one checks HasFatalFailure() before
    // using the panel.
    ASSERT_NE(nullptr, kiv_init(language_, host_key_.c_str()));
    page_ = create_page(300, 200);
    ASSERT_NE(nullptr, page_);
    panel_ = create_panel(page_, 300, 200);
    ASSERT_NE(nullptr, panel_);
    pump_messages(20);
}

void PanelTest::end_library() {
    // Destroying the page takes its child panel along, while kiv is still initialised. A test that
    // destroys the page itself sets page_ to null to skip this.
    if (page_) DestroyWindow(page_);
    page_ = nullptr;
    panel_ = nullptr;
    kiv_uninit();
}

void PanelTest::TearDown() {
    end_library();
    // Comes after the library has ended, so settings written during shutdown go too.
    delete_settings(host_key_);
}

}  // namespace panel_test
