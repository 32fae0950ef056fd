// The panel as the host gets it: the tab registration, the dialog templates
// in kiv.dll, the dialog and its controls as created, the layout, hiding,
// and the column widths kept across a destroy and kiv_uninit.
#include <algorithm>
#include <cstring>

#include "panel_host.h"

using namespace panel_test;

namespace {

// Checks the panel at two levels: first the raw dialog template words stored in the library, read
// through TemplateReader, then the live windows that the PanelTest fixture creates from them. The
// registration tests run kiv_init and kiv_uninit themselves, while the other window tests lean on
// the fixture's page_ and panel_. Column tests compare both the recorded insert requests and what
// the list view reports, because the last column is stretched. Tests that restart the library must
// end it first, edit the registry next and only then create a new page and panel.
HMODULE library() { return GetModuleHandleA("kiv.dll"); }

// The raw words of a classic dialog template, read in order.
class TemplateReader {
public:
    explicit TemplateReader(const void* data) : at_(static_cast<const WORD*>(data)) {}
    WORD word() { return *at_++; }
    // The low word comes first: the words 0x0040, 0x5000 give 0x50000040. Two separate statements
    // fix the order of the reads, which a single expression would leave open.
    DWORD dword() {
        DWORD low = word();
        return low | (static_cast<DWORD>(word()) << 16);
    }
    // Stops at the zero word and consumes it, so the reader stands on the next field. An absent
    // string is a lone zero word and gives an empty result.
    std::wstring text() {
        std::wstring result;
        while (WORD c = word()) result += static_cast<wchar_t>(c);
        return result;
    }
    // A class or title: a string, or 0xFFFF and an ordinal (shown as "#n").
    std::wstring name_or_ordinal() {
        // Looks without advancing, since an ordinary string has no marker and its first character
        // must stay for text(). The words 0xFFFF, 0x0080 come out as "#128".
        if (*at_ == 0xFFFF) {
            word();
            return L"#" + std::to_wstring(word());
        }
        return text();
    }
    // Each item of a classic template starts on a DWORD boundary, but the strings before it can
    // end on any word. Without this step the next style would be read from padding.
    void align() {
        while (reinterpret_cast<UINT_PTR>(at_) % 4) ++at_;
    }

private:
    // Every read moves this on and nothing moves it back, so calls must follow the order of the
    // fields in the template exactly.
    const WORD* at_;
};

// The fields stand in the order the template stores them, less the extended style after the style,
// which the test expects to be 0 for each item.
struct TemplateItem {
    DWORD style;
    short x, y, cx, cy;
    WORD id;
    const wchar_t* class_name;
    const wchar_t* text;
};

// What differs between the language versions. The dialog's own style, size and point size are the
// same for both and are written out in the test.
struct PanelTemplate {
    int id;
    LANGID language;
    const wchar_t* font;
    TemplateItem items[3];
};

// Only the id, language, font and texts differ between the two entries; positions, sizes, styles
// and control ids must agree, so the layout code can treat both dialogs alike.
const PanelTemplate templates[] = {
    {101, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), L"MS Sans Serif",
     {{0x50811009, 0, 0, 187, 111, 1009, L"SysListView32", L"History"},
      {0x5001404B, 168, 114, 19, 11, 1014, L"#128", L"Delete"},
      {0x5001404B, 135, 114, 20, 11, 1015, L"#128", L"Extract"}}},
    {133, MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED), L"\x5B8B\x4F53",
     {{0x50811009, 0, 0, 187, 111, 1009, L"SysListView32", L"\x5386\x53F2"},      // 历史
      {0x5001404B, 168, 114, 19, 11, 1014, L"#128", L"\x5220\x9664"},            // 删除
      {0x5001404B, 135, 114, 20, 11, 1015, L"#128", L"\x63D0\x53D6"}}},          // 提取
};

TEST(PanelTemplates, AreClassicTemplatesWithTheirItems) {
    for (const PanelTemplate& expected : templates) {
        SCOPED_TRACE(expected.id);
        // Type 5 is RT_DIALOG, given as a number like the id.
        HRSRC found = FindResourceExA(library(), MAKEINTRESOURCEA(5), MAKEINTRESOURCEA(expected.id),
                                      expected.language);
        ASSERT_NE(nullptr, found);
        const void* data = LockResource(LoadResource(library(), found));
        ASSERT_NE(nullptr, data);
        // An extended template has 0xFFFF as its second word, where a classic one has the high
        // half of its style, here 0x5000. The two layouts differ, so reading on would only give
        // misleading failures.
        ASSERT_NE(0xFFFF, static_cast<const WORD*>(data)[1]) << "an extended template";

        TemplateReader reader(data);
        EXPECT_EQ(0x50000040u, reader.dword());  // WS_CHILD | WS_VISIBLE | DS_SETFONT
        EXPECT_EQ(static_cast<DWORD>(WS_EX_CONTROLPARENT), reader.dword());
        // The item count, which the three entries of expected.items rely on. The position and size
        // follow, in dialog units and not pixels.
        EXPECT_EQ(3, reader.word());
        EXPECT_EQ(0, reader.word());
        EXPECT_EQ(0, reader.word());
        EXPECT_EQ(187, reader.word());
        EXPECT_EQ(126, reader.word());
        EXPECT_EQ(L"", reader.name_or_ordinal()) << "menu";
        EXPECT_EQ(L"", reader.name_or_ordinal()) << "class";
        EXPECT_EQ(L"", reader.text()) << "title";
        // The point size and font name are present only because the style holds DS_SETFONT;
        // without that bit the first item would follow the title.
        EXPECT_EQ(9, reader.word());
        EXPECT_EQ(expected.font, reader.text());
        for (const TemplateItem& item : expected.items) {
            SCOPED_TRACE(item.id);
            reader.align();
            EXPECT_EQ(item.style, reader.dword());
            EXPECT_EQ(0u, reader.dword());
            EXPECT_EQ(item.x, static_cast<short>(reader.word()));
            EXPECT_EQ(item.y, static_cast<short>(reader.word()));
            EXPECT_EQ(item.cx, static_cast<short>(reader.word()));
            EXPECT_EQ(item.cy, static_cast<short>(reader.word()));
            EXPECT_EQ(item.id, reader.word());
            // The reader returns a std::wstring, so this compares characters and not pointers. The
            // list view is named by a string, the buttons by the ordinal 128, the predefined
            // Button class.
            EXPECT_EQ(item.class_name, reader.name_or_ordinal());
            EXPECT_EQ(item.text, reader.name_or_ordinal());
            // A count of zero extra bytes. It must be read even so, or the next item would start
            // one word early.
            EXPECT_EQ(0, reader.word()) << "creation data";
        }
    }
}

// Called once for each language found; the last parameter carries the caller's vector. Returning
// FALSE would end the enumeration after the first language.
BOOL CALLBACK add_language(HMODULE, LPCSTR, LPCSTR, WORD language, LONG_PTR languages) {
    reinterpret_cast<std::vector<LANGID>*>(languages)->push_back(language);
    return TRUE;
}

// Gives an empty vector when the library has no such dialog, so a missing template fails the
// comparison just as a surplus language does.
std::vector<LANGID> languages_of(int id) {
    std::vector<LANGID> languages;
    EnumResourceLanguagesA(library(), MAKEINTRESOURCEA(5), MAKEINTRESOURCEA(id), add_language,
                           reinterpret_cast<LONG_PTR>(&languages));
    return languages;
}

TEST(PanelTemplates, EachExistsInItsOwnLanguageOnly) {
    EXPECT_EQ(std::vector<LANGID>{MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)}, languages_of(101));
    // 0x0804 is simplified Chinese: primary language 4 plus sublanguage 2 shifted left by 10 bits,
    // 0x0800 + 0x0004.
    EXPECT_EQ(std::vector<LANGID>{0x0804}, languages_of(133));
}

TEST(TabRegistration, WithoutAFunctionGivesZero) {
    ASSERT_NE(nullptr, kiv_init(0x0409, "Software\\kiv panel tests\\TabRegistration"));
    EXPECT_EQ(0, kiv_tab_register(nullptr));
    kiv_uninit();
}

TEST(TabRegistration, HandsTheHostTitleCreatorAndItsOwnIcon) {
    ASSERT_NE(nullptr, kiv_init(0x0409, "Software\\kiv panel tests\\TabRegistration"));
    // The record is shared by the tests, so it is cleared first; otherwise calls could count an
    // earlier registration.
    registration = Registration();
    EXPECT_EQ(REGISTER_RESULT, kiv_tab_register(record_registration));
    EXPECT_EQ(1, registration.calls);
    EXPECT_EQ("Operations", registration.title);
    EXPECT_EQ(0, registration.reserved1);
    EXPECT_EQ(0, registration.reserved2);
    EXPECT_EQ(0, registration.reserved3);
    EXPECT_NE(nullptr, registration.create);
    // LoadIconA returns a shared handle, the same one for the same module and id, which is why
    // comparing handles below is enough.
    HICON host_icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(129));
    ASSERT_NE(nullptr, host_icon);
    EXPECT_EQ(host_icon, registration.icon);
    // Type 14 is RT_GROUP_ICON. With no such icon in the library, the one handed over can only
    // have come from the host's executable.
    EXPECT_EQ(nullptr, FindResourceA(library(), MAKEINTRESOURCEA(129), MAKEINTRESOURCEA(14)))
        << "kiv.dll has an icon 129 of its own";
    kiv_uninit();
    // The key goes after kiv_uninit, because settings are stored at the end of a session and could
    // bring it back.
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\kiv panel tests\\TabRegistration\\kiv");
}

using PanelCreation = PanelTest;

TEST_F(PanelCreation, MakesTheDialogFromTheEnglishTemplate) {
    EXPECT_EQ(page_, GetParent(panel_));
    EXPECT_EQ("#32770", class_name(panel_));
    // DS_3DLOOK is masked out because the system may add it to a dialog by itself; every other bit
    // must match.
    EXPECT_EQ(static_cast<LONG>(WS_CHILD | WS_VISIBLE | DS_SETFONT),
              GetWindowLongA(panel_, GWL_STYLE) & ~DS_3DLOOK);
    // A host's Tab key goes through the panel's controls.
    EXPECT_EQ(WS_EX_CONTROLPARENT, GetWindowLongA(panel_, GWL_EXSTYLE));
    EXPECT_TRUE(IsWindowVisible(panel_));
    EXPECT_EQ("", window_text(panel_));
    EXPECT_EQ(nullptr, GetMenu(panel_));

    // GetObjectW gives the face name the font was requested with, not the one the system drew
    // with, so this passes even where MS Sans Serif is substituted.
    LOGFONTW font = {};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageA(panel_, WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_STREQ(L"MS Sans Serif", font.lfFaceName);
}

struct ControlExpectation {
    int id;
    const char* class_name;
    LONG style;
    const char* text;
};

TEST_F(PanelCreation, HasTheListAndTwoButtonsWithTheirStyles) {
    const ControlExpectation controls[] = {
        {LIST_ID, "SysListView32", 0x50811009, "History"},  // LVS_OWNERDATA among them
        {DELETE_ID, "Button", 0x5001404B, "Delete"},
        {EXTRACT_ID, "Button", 0x5001404B, "Extract"},
    };
    for (const ControlExpectation& control : controls) {
        SCOPED_TRACE(control.id);
        HWND window = GetDlgItem(panel_, control.id);
        ASSERT_NE(nullptr, window);
        EXPECT_EQ(control.class_name, class_name(window));
        // The dialog manager draws the border of a classic template's control
        // as a sunken client edge.
        LONG style = GetWindowLongA(window, GWL_STYLE);
        // The dialog manager adds WS_EX_NOPARENTNOTIFY to the controls it creates, though the
        // template does not ask for it.
        LONG extended = GetWindowLongA(window, GWL_EXSTYLE) & ~WS_EX_NOPARENTNOTIFY;
        // Only the list has WS_BORDER. Either form of the border is accepted, then both values are
        // brought to the template's form so that the exact comparisons below serve all three
        // controls.
        if (control.style & WS_BORDER) {
            EXPECT_TRUE((style & WS_BORDER) || (extended & WS_EX_CLIENTEDGE));
            style |= WS_BORDER;
            extended &= ~WS_EX_CLIENTEDGE;
        }
        EXPECT_EQ(control.style, style);
        EXPECT_EQ(0, extended);
        EXPECT_EQ(control.text, window_text(window));
    }
    EXPECT_EQ(LVS_EX_GRIDLINES | LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT | LVS_EX_INFOTIP,
              SendMessageA(list(), LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0));
    EXPECT_EQ(0, item_count(list()));
    EXPECT_EQ(nullptr, reinterpret_cast<HIMAGELIST>(SendMessageA(list(), LVM_GETIMAGELIST, LVSIL_SMALL, 0)));
}

// Takes a position in the parent's client area and a size, not a right and bottom edge. A mismatch
// does not stop the caller; its SCOPED_TRACE tells which control was wrong.
void expect_rect(HWND window, int left, int top, int width, int height) {
    RECT rect = rect_in_parent(window);
    EXPECT_EQ(left, rect.left);
    EXPECT_EQ(top, rect.top);
    EXPECT_EQ(width, rect.right - rect.left);
    EXPECT_EQ(height, rect.bottom - rect.top);
}

TEST_F(PanelCreation, LaysOutItsClientAreaAtInitialisation) {
    RECT client = {};
    GetClientRect(panel_, &client);
    // The numbers below hold only for this client size, at 96 DPI. Delete starts 32 pixels from
    // the right and Extract 62, both 15 from the bottom, and the list ends 16 from the bottom: 300
    // - 32 = 268, 200 - 15 = 185, 200 - 16 = 184.
    ASSERT_EQ(300, client.right);
    ASSERT_EQ(200, client.bottom);
    {
        SCOPED_TRACE("delete");
        expect_rect(button(DELETE_ID), 268, 185, 28, 14);
    }
    {
        SCOPED_TRACE("Extract");
        expect_rect(button(EXTRACT_ID), 238, 185, 28, 14);
    }
    {
        SCOPED_TRACE("list");
        expect_rect(list(), 0, 0, 300, 184);
    }
}

// The expected values follow from the size: for 400 x 100 they are 400 - 32 = 368, 400 - 62 = 338,
// 100 - 15 = 85 and 100 - 16 = 84.
struct LayoutCase {
    int width, height;
    int delete_x, extract_x, buttons_y, list_height;
};

TEST_F(PanelCreation, FollowsItsSize) {
    const LayoutCase cases[] = {
        {400, 100, 368, 338, 85, 84},
        {300, 200, 268, 238, 185, 184},
        {120, 40, 88, 58, 25, 24},
    };
    for (const LayoutCase& size : cases) {
        SCOPED_TRACE(::testing::Message() << size.width << " x " << size.height);
        // Hidden anew in each round, so that the visibility check at the end proves this WM_SIZE
        // showed it and not an earlier one.
        ShowWindow(button(DELETE_ID), SW_HIDE);
        // The size the dialog manager reports, whatever the window's size.
        SendMessageA(panel_, WM_SIZE, SIZE_RESTORED, MAKELPARAM(size.width, size.height));
        expect_rect(button(DELETE_ID), size.delete_x, size.buttons_y, 28, 14);
        expect_rect(button(EXTRACT_ID), size.extract_x, size.buttons_y, 28, 14);
        expect_rect(list(), 0, 0, size.width, size.list_height);
        EXPECT_TRUE(IsWindowVisible(button(DELETE_ID))) << "shown by the layout";
    }
}

TEST_F(PanelCreation, ResizingTheDialogLaysItOut) {
    // Here the window really changes size and the system sends WM_SIZE, unlike the test above,
    // where the message alone carries the size.
    SetWindowPos(panel_, nullptr, 0, 0, 250, 150, SWP_NOMOVE | SWP_NOZORDER);
    expect_rect(button(DELETE_ID), 218, 135, 28, 14);
    expect_rect(button(EXTRACT_ID), 188, 135, 28, 14);
    expect_rect(list(), 0, 0, 250, 134);
}

// Answers of the dialog procedure itself, not what the dialog manager makes
// of them.
LRESULT dialog_answer(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // The stored value may be a handle and not a plain address when the ANSI and Unicode sides
    // differ, so it must go through CallWindowProcA and never be called directly.
    auto proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(dialog, DWLP_DLGPROC));
    return CallWindowProcA(proc, dialog, message, wParam, lParam);
}

TEST_F(PanelCreation, CloseHidesWithoutDestroying) {
    // 1 means handled, which keeps the default dialog procedure from acting on WM_CLOSE as well.
    EXPECT_EQ(1, dialog_answer(panel_, WM_CLOSE, 0, 0));
    EXPECT_TRUE(IsWindow(panel_));
    EXPECT_FALSE(IsWindowVisible(panel_));
    // Shown again, or the second check would pass on the hiding done by the first.
    ShowWindow(panel_, SW_SHOW);
    SendMessageA(panel_, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(panel_));
    EXPECT_FALSE(IsWindowVisible(panel_));
}

TEST_F(PanelCreation, DialogProcedureAnswers) {
    EXPECT_EQ(0, dialog_answer(panel_, WM_SIZE, 0, MAKELPARAM(300, 200)));
    EXPECT_EQ(0, dialog_answer(panel_, WM_TIMER, 5, 0));
    NMHDR header = {button(DELETE_ID), DELETE_ID, NM_CLICK};
    // A value the procedure would not leave by chance: reading 0 afterwards proves that it wrote
    // the result itself.
    SetWindowLongPtrA(panel_, DWLP_MSGRESULT, 55);
    EXPECT_EQ(1, dialog_answer(panel_, WM_NOTIFY, DELETE_ID, reinterpret_cast<LPARAM>(&header)));
    EXPECT_EQ(0, GetWindowLongPtrA(panel_, DWLP_MSGRESULT)) << "the notify result";
    // BN_SETFOCUS is not a click, yet the command still counts as handled.
    EXPECT_EQ(1, dialog_answer(panel_, WM_COMMAND, MAKEWPARAM(EXTRACT_ID, BN_SETFOCUS), 0));
}

// The width is the column's own, as the panel asks for it on insertion; the third column may show
// more.
struct ColumnExpectation {
    const char* title;
    int format;
    int width;
};

// The room the list has for its columns beside its vertical scroll bar,
// shown or not.
int room_for_columns(HWND list) {
    RECT client = {};
    GetClientRect(list, &client);
    bool scroll_bar = (GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL) != 0;
    return static_cast<int>(client.right) - (scroll_bar ? 0 : GetSystemMetrics(SM_CXVSCROLL));
}

// The width the Operations column shows: its own, or what the other two
// leave of the list when that is more.
int filled_width(HWND list, const ColumnExpectation (&columns)[3]) {
    return std::max(columns[2].width, room_for_columns(list) - columns[0].width - columns[1].width);
}

// What the panel asked for, and what the list view shows.
void expect_columns(HWND list, const ColumnExpectation (&columns)[3]) {
    // Guards the indexing below. An ASSERT here leaves only this helper, and the calling test goes
    // on.
    ASSERT_EQ(3u, inserted_columns.size());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const InsertedColumn& inserted = inserted_columns[i];
        EXPECT_EQ(i, inserted.index);
        EXPECT_EQ(static_cast<UINT>(LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM), inserted.mask);
        EXPECT_EQ(columns[i].format, inserted.format);
        EXPECT_EQ(columns[i].width, inserted.width);
        EXPECT_EQ(i, inserted.sub_item);
        EXPECT_EQ(columns[i].title, inserted.title);

        char title[64] = {};
        LVCOLUMNA column = {};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        // The list view copies the title into the caller's buffer, so both the pointer and its
        // size must be set before the message is sent.
        column.pszText = title;
        column.cchTextMax = sizeof title;
        ASSERT_TRUE(SendMessageA(list, LVM_GETCOLUMNA, i, reinterpret_cast<LPARAM>(&column)));
        EXPECT_STREQ(columns[i].title, title);
        EXPECT_EQ(i == 2 ? filled_width(list, columns) : columns[i].width, column.cx);
        // The list view keeps its first column left-aligned whatever it is given.
        if (i > 0) {
            EXPECT_EQ(columns[i].format, column.fmt & LVCFMT_JUSTIFYMASK);
        }
    }
    // The message returns 0 for a column that does not exist.
    EXPECT_FALSE(SendMessageA(list, LVM_GETCOLUMNWIDTH, 3, 0)) << "a fourth column";
}

TEST_F(PanelCreation, HasThreeEnglishColumnsOfTheDefaultWidths) {
    expect_columns(list(), {{"Current", LVCFMT_CENTER, 40},
                            {"Index", LVCFMT_CENTER, 50},
                            {"Operations", LVCFMT_LEFT, 187}});
}

// A host that closes the library destroys the page, and the panel with it.
class ColumnWidths : public PanelTest {
protected:
    // Expects end_library to have run. It uses the same host key again, so the new session reads
    // what the last one stored or what the test wrote in between.
    void restart_with_panel() {
        ASSERT_NE(nullptr, kiv_init(language_, host_key_.c_str()));
        page_ = create_page(300, 200);
        panel_ = create_panel(page_, 300, 200);
        ASSERT_NE(nullptr, panel_);
    }
    void set_widths(int first, int second, int third) {
        SendMessageA(list(), LVM_SETCOLUMNWIDTH, 0, first);
        SendMessageA(list(), LVM_SETCOLUMNWIDTH, 1, second);
        SendMessageA(list(), LVM_SETCOLUMNWIDTH, 2, third);
    }
};

TEST_F(ColumnWidths, ComeFromTheSettingsWithTheirBounds) {
    // The session ends before the values are written, so that its own storing cannot overwrite
    // them and the next kiv_init reads them.
    end_library();
    write_width(host_key_, "width0", 33);
    write_width(host_key_, "width1", 150);
    write_width(host_key_, "width2", 250);
    restart_with_panel();
    // 150 is cut to 100, the upper bound of the second column; 33 and 250 lie within their bounds
    // and pass unchanged.
    expect_columns(list(), {{"Current", LVCFMT_CENTER, 33},
                            {"Index", LVCFMT_CENTER, 100},
                            {"Operations", LVCFMT_LEFT, 250}});
}

TEST_F(ColumnWidths, AreRecordedWhenThePanelIsDestroyedAndStoredByUninit) {
    set_widths(33, 44, 400);
    end_library();
    EXPECT_EQ(33u, read_width(host_key_, "width0"));
    EXPECT_EQ(44u, read_width(host_key_, "width1"));
    EXPECT_EQ(400u, read_width(host_key_, "width2")) << "stored unbounded";

    restart_with_panel();
    // The bound applies on reading, not on storing: the registry holds 400, but the new panel asks
    // for 300.
    expect_columns(list(), {{"Current", LVCFMT_CENTER, 33},
                            {"Index", LVCFMT_CENTER, 44},
                            {"Operations", LVCFMT_LEFT, 300}});
}

// The Operations column fills a list wider than the columns, and the width
// it keeps is its own: the setting, or the one given to it since.
TEST_F(ColumnWidths, OperationsFillsTheListAndKeepsItsOwnWidth) {
    // Both lambdas ask the list afresh at each call, since every resize below changes the answer.
    auto shown = [&] { return static_cast<int>(SendMessageA(list(), LVM_GETCOLUMNWIDTH, 2, 0)); };
    auto client_width = [&] { return room_for_columns(list()); };
    SetWindowPos(panel_, nullptr, 0, 0, 600, 200, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(client_width() - 90, shown()) << "the rest of a wide list";
    // Forty rows do not fit into a list 184 pixels high, which brings up the vertical scroll bar.
    add_file(1, "C:\\a.txt", std::vector<const char*>(40, "type"));
    kiv_switch(1);
    EXPECT_EQ(client_width() - 90, shown()) << "the same with a vertical scroll bar";
    SetWindowPos(panel_, nullptr, 0, 0, 200, 200, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(187, shown()) << "never less than its own width";
    // Set while the panel is narrow and then widened, so that the shown width and the column's own
    // differ by the end; only then does the stored 260 tell them apart.
    SendMessageA(list(), LVM_SETCOLUMNWIDTH, 2, 260);
    SetWindowPos(panel_, nullptr, 0, 0, 700, 200, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(client_width() - 90, shown());
    end_library();
    EXPECT_EQ(260u, read_width(host_key_, "width2")) << "the width it was given, not the filled one";
}

// The user may drag a column to any width, and it is stored as it is; one
// too narrow to show its column comes back as the default at the next start.
TEST_F(ColumnWidths, DraggedNearlyShutAreStoredAndComeBackAsTheDefaults) {
    // All three lie below what a start accepts, so each comes back as its default of 40, 50 or 187
    // and not as a smallest width.
    set_widths(5, 0, 15);
    end_library();
    EXPECT_EQ(5u, read_width(host_key_, "width0"));
    EXPECT_EQ(0u, read_width(host_key_, "width1"));
    EXPECT_EQ(15u, read_width(host_key_, "width2"));

    restart_with_panel();
    expect_columns(list(), {{"Current", LVCFMT_CENTER, 40},
                            {"Index", LVCFMT_CENTER, 50},
                            {"Operations", LVCFMT_LEFT, 187}});
}

TEST_F(ColumnWidths, StayAsReadWhenThePanelHasNoWidthAtTheEnd) {
    end_library();
    write_width(host_key_, "width0", 21);
    restart_with_panel();
    set_widths(70, 80, 90);
    // With a panel of no width the list's columns are not recorded, so 70, 80 and 90 are dropped.
    // What is stored is what the session started with: 21 from the registry and the defaults 50
    // and 187.
    SetWindowPos(panel_, nullptr, 0, 0, 0, 200, SWP_NOMOVE | SWP_NOZORDER);
    end_library();
    EXPECT_EQ(21u, read_width(host_key_, "width0"));
    EXPECT_EQ(50u, read_width(host_key_, "width1"));
    EXPECT_EQ(187u, read_width(host_key_, "width2"));
}

using PanelLifetime = PanelTest;

TEST_F(PanelLifetime, ViewOperationsDoNothingOnceThePanelIsDestroyed) {
    add_file(7, "C:\\work\\notes.txt", {"open", "type"});
    kiv_switch(7);
    ASSERT_EQ(2, item_count(list()));
    DestroyWindow(panel_);
    // The handle is dead from here on; page_ still lives and is needed for the title check.
    panel_ = nullptr;

    // The history belongs to the library, not to the window: the push succeeds and the step back
    // moves from "bold" to "type". The new panel therefore ticks row 2 of three.
    EXPECT_EQ(1, push(7, "bold"));
    kiv_switch(7);
    EXPECT_EQ(1, kiv_backward(7));
    EXPECT_EQ("tab page", window_text(page_)) << "the title went to another window";

    panel_ = create_panel(page_);
    ASSERT_NE(nullptr, panel_);
    // Creating a panel does not fill it; the rows and the title come with the next kiv_switch.
    EXPECT_EQ(0, item_count(list())) << "a new panel starts empty";
    EXPECT_EQ("", window_text(panel_));
    kiv_switch(7);
    EXPECT_EQ((std::vector<Row>{row("1", "open"), row("2", "type", TICKED), row("3", "bold")}),
              rows_of(list()));
    EXPECT_EQ("notes.txt", window_text(panel_));
}

TEST_F(PanelLifetime, DestroyingAnOlderPanelLeavesTheNewerOneWorking) {
    HWND newer_page = create_page(300, 200);
    HWND newer = create_panel(newer_page, 300, 200);
    ASSERT_NE(nullptr, newer);
    // Destroyed after the newer panel exists, so the older one's clean-up runs while the newer is
    // in use and must not detach it.
    DestroyWindow(page_);  // the older panel goes with its page
    // The fixture's helpers work through page_ and panel_, so from here list() means the newer
    // panel's list.
    page_ = newer_page;
    panel_ = newer;

    add_file(3, "C:\\a.txt", {"first", "second"});
    kiv_switch(3);
    EXPECT_EQ((std::vector<Row>{row("1", "first"), row("2", "second", TICKED)}), rows_of(list()));
    EXPECT_EQ("a.txt", window_text(panel_));
}

TEST_F(PanelLifetime, PushesBeforeThePanelExistsShowAfterTheNextSwitch) {
    // The panel goes with its page, so everything up to create_page runs with no window to show
    // it.
    DestroyWindow(page_);
    page_ = nullptr;
    add_file(4, "b.txt", {"one", "two", "three"});
    kiv_switch(4);
    EXPECT_EQ(1, push(4, "four"));

    page_ = create_page(300, 200);
    panel_ = create_panel(page_);
    EXPECT_EQ(0, item_count(list()));
    kiv_switch(4);
    // The pushed "four" is the current entry and so carries the tick, though no panel existed when
    // it was pushed.
    EXPECT_EQ((std::vector<Row>{row("1", "one"), row("2", "two"), row("3", "three"),
                                row("4", "four", TICKED)}),
              rows_of(list()));
}

}  // namespace
