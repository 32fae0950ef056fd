// The panel of a host that announced Chinese (0x0804) to kiv_init. This
// suite runs in a process of its own, in code page 936, since the language
// stays Chinese once it is set.
#include "panel_host.h"
#include "screenshot.h"

using namespace panel_test;

namespace {

// Runs the panel with the language 0x0804 and checks its texts: tab title, dialog template, column
// titles, operation names, and finally a screenshot. Expected texts are mostly written as code
// page 936 bytes, two per character, matching the ANSI calls that read them. Some are also read
// through wide messages, which shows whether the list view converted those bytes correctly.
class ChinesePanel : public PanelTest {
protected:
    ChinesePanel() : PanelTest(0x0804) {}
};

// The byte strings in the other tests mean these characters only in this code page, so a failure
// here explains failures there.
TEST_F(ChinesePanel, RunsInCodePage936) { EXPECT_EQ(936u, GetACP()); }

TEST_F(ChinesePanel, RegistersItsTabUnderTheChineseTitle) {
    // Cleared first, so that the title and icon checked below can only come from this call.
    registration = Registration();
    EXPECT_EQ(REGISTER_RESULT, kiv_tab_register(record_registration));
    EXPECT_EQ("\xB2\xD9\xD7\xF7", registration.title);  // 操作
    // LoadIconA returns a shared icon, the same handle for the same resource, so comparing handles
    // is enough.
    EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(129)), registration.icon);
}

TEST_F(ChinesePanel, IsMadeFromTheChineseTemplate) {
    LOGFONTW font = {};
    // Asked through the wide call, so the face name arrives as UTF-16 and needs no code page to
    // compare.
    GetObjectW(reinterpret_cast<HFONT>(SendMessageA(panel_, WM_GETFONT, 0, 0)), sizeof font, &font);
    EXPECT_STREQ(L"\x5B8B\x4F53", font.lfFaceName);  // 宋体
    EXPECT_EQ("\xC9\xBE\xB3\xFD", window_text(button(DELETE_ID)));   // 删除
    EXPECT_EQ("\xCC\xE1\xC8\xA1", window_text(button(EXTRACT_ID)));  // 提取
    EXPECT_EQ("\xC0\xFA\xCA\xB7", window_text(list()));              // 历史
    EXPECT_EQ("SysListView32", class_name(list()));
}

TEST_F(ChinesePanel, HasTheChineseColumnTitles) {
    // The loop reads three entries, so any other count must end the test here.
    ASSERT_EQ(3u, inserted_columns.size());
    const char* titles[3] = {"\xB5\xB1\xC7\xB0", "\xCB\xF7\xD2\xFD", "\xB2\xD9\xD7\xF7"};  // 当前 索引 操作
    const int formats[3] = {LVCFMT_CENTER, LVCFMT_CENTER, LVCFMT_LEFT};
    const int widths[3] = {40, 50, 187};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(titles[i], inserted_columns[i].title);
        EXPECT_EQ(formats[i], inserted_columns[i].format);
        EXPECT_EQ(widths[i], inserted_columns[i].width);
        // Beyond the recorded insertion, the control itself is asked for the title it holds.
        char title[64] = {};
        LVCOLUMNA column = {};
        column.mask = LVCF_TEXT;
        column.pszText = title;
        column.cchTextMax = sizeof title;
        ASSERT_TRUE(SendMessageA(list(), LVM_GETCOLUMNA, i, reinterpret_cast<LPARAM>(&column)));
        EXPECT_STREQ(titles[i], title);
    }
    // The same title as UTF-16: the four bytes B2 D9 D7 F7 must come back as two characters, 64CD
    // 4F5C. Another code page would give different ones.
    wchar_t wide[16] = {};
    LVCOLUMNW column = {};
    column.mask = LVCF_TEXT;
    column.pszText = wide;
    column.cchTextMax = 16;
    SendMessageW(list(), LVM_GETCOLUMNW, 2, reinterpret_cast<LPARAM>(&column));
    EXPECT_STREQ(L"\x64CD\x4F5C", wide) << "the list view read the title as code page 936";
}

TEST_F(ChinesePanel, ShowsChineseOperationNames) {
    // The folder name is double-byte as well; the panel's title must still be just a.txt.
    add_file(1, "C:\\\xCE\xC4\xB5\xB5\\a.txt", {"\xB4\xF2\xBF\xAA", "\xCA\xE4\xC8\xEB"});  // 打开 输入
    kiv_switch(1);
    EXPECT_EQ((std::vector<Row>{row("1", "\xB4\xF2\xBF\xAA"), row("2", "\xCA\xE4\xC8\xEB", TICKED)}),
              rows_of(list()));
    EXPECT_EQ("a.txt", window_text(panel_));
    // As a screen reader asks: the list converts the panel's texts itself.
    wchar_t wide[16] = {};
    // Item 1, subitem 2 is the second row's operation, so the bytes CA E4 C8 EB must arrive as
    // 8F93 5165.
    LVITEMW item = {};
    item.iSubItem = 2;
    item.pszText = wide;
    item.cchTextMax = 16;
    SendMessageW(list(), LVM_GETITEMTEXTW, 1, reinterpret_cast<LPARAM>(&item));
    EXPECT_STREQ(L"\x8F93\x5165", wide);
}

TEST_F(ChinesePanel, Screenshot) {
    // The fixture's own page goes before the screenshot is taken, and page_ is cleared so that no
    // handle to a destroyed window stays behind.
    DestroyWindow(page_);
    page_ = nullptr;
    // 打开 输入文字 加粗 删除单词 粘贴
    take_panel_screenshot("panel-zh.png", "C:\\docs\\report.txt",
                          {"\xB4\xF2\xBF\xAA", "\xCA\xE4\xC8\xEB\xCE\xC4\xD7\xD6", "\xBC\xD3\xB4\xD6",
                           "\xC9\xBE\xB3\xFD\xB5\xA5\xB4\xCA", "\xD5\xB3\xCC\xF9"});
}

}  // namespace
