/*
 * Runs a tab control whose pages are filled by whoever registers a tab. Registering only inserts
 * the tab and queues its create function; the page windows are made later, so the order is
 * create_side_pane, register_tab, build_registered_pages. Pages are kept in the order of their
 * tabs, which lets a tab's index pick its page.
 */
#include "side_pane.h"

#include <windows.h>
#include <commctrl.h>

#include "resource.h"

namespace {

const char PAGE_CLASS[] = "KivDemoTabPage";

HIMAGELIST tab_images = nullptr;
std::vector<PanelCreateProc> pages_to_build;

LRESULT CALLBACK page_proc(HWND page, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_SIZE) {
        // The page's one child fills it.
        HWND content = GetWindow(page, GW_CHILD);
        if (content) MoveWindow(content, 0, 0, LOWORD(lparam), HIWORD(lparam), TRUE);
        return 0;
    }
    return DefWindowProcA(page, message, wparam, lparam);
}

}  // namespace

bool create_side_pane() {
    WNDCLASSA page_class = {};
    page_class.lpfnWndProc = page_proc;
    page_class.hInstance = editor.instance;
    page_class.hCursor = LoadCursor(nullptr, IDC_ARROW);
    page_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    page_class.lpszClassName = PAGE_CLASS;
    if (!RegisterClassA(&page_class)) return false;

    // The pages are siblings lying over the tab control, not its children; WS_CLIPSIBLINGS keeps
    // it from painting over them.
    editor.side_tabs = CreateWindowExA(0, WC_TABCONTROLA, "",
                                       WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 10, 10,
                                       editor.window, reinterpret_cast<HMENU>(IDC_SIDE_TABS),
                                       editor.instance, nullptr);
    if (!editor.side_tabs) return false;
    SendMessageA(editor.side_tabs, WM_SETFONT, reinterpret_cast<WPARAM>(editor.font), FALSE);
    tab_images = ImageList_Create(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                  ILC_COLOR32 | ILC_MASK, 1, 1);
    SendMessageA(editor.side_tabs, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(tab_images));
    return true;
}

// Returns the tab's index plus one, so that 0 can mean failure; a failed insert queues nothing.
int KIV_CALL register_tab(const char* title, int, PanelCreateProc create, int, int, HICON icon) {
    editor.registered_title = title ? title : "";
    editor.registered_icon = icon;
    TCITEMA item = {};
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.pszText = const_cast<char*>(editor.registered_title.c_str());
    // An image index of -1 leaves the tab without an icon.
    item.iImage = icon && tab_images ? ImageList_AddIcon(tab_images, icon) : -1;
    // Counting both queued and built pages puts the new tab last.
    const int index = static_cast<int>(SendMessageA(
        editor.side_tabs, TCM_INSERTITEMA, pages_to_build.size() + editor.side_pages.size(),
        reinterpret_cast<LPARAM>(&item)));
    if (index < 0) return 0;
    pages_to_build.push_back(create);
    return index + 1;
}

void build_registered_pages() {
    for (PanelCreateProc create : pages_to_build) {
        SidePage side;
        side.page = CreateWindowExA(0, PAGE_CLASS, "", WS_CHILD | WS_CLIPCHILDREN, 0, 0, 10, 10,
                                    editor.window, nullptr, editor.instance, nullptr);
        if (side.page && create) side.content = create(side.page);
        // Added even when the window or its content could not be made, so that later pages still
        // line up with their tabs.
        editor.side_pages.push_back(side);
    }
    pages_to_build.clear();
    layout_main_window();
    show_side_page(static_cast<int>(SendMessageA(editor.side_tabs, TCM_GETCURSEL, 0, 0)));
}

void layout_side_pane(const RECT& area) {
    MoveWindow(editor.side_tabs, area.left, area.top, area.right - area.left,
               area.bottom - area.top, TRUE);
    RECT display = area;
    // With FALSE the message shrinks the control's rectangle to the area inside the tabs. Both are
    // in the main window's coordinates, as the pages are its children too.
    SendMessageA(editor.side_tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    for (const SidePage& side : editor.side_pages)
        MoveWindow(side.page, display.left, display.top, display.right - display.left,
                   display.bottom - display.top, TRUE);
}

// An index that matches no page, such as the -1 of a control without a selection, hides them all.
void show_side_page(int index) {
    for (std::size_t i = 0; i < editor.side_pages.size(); ++i)
        ShowWindow(editor.side_pages[i].page, static_cast<int>(i) == index ? SW_SHOW : SW_HIDE);
}

void destroy_side_pages() {
    for (SidePage& side : editor.side_pages) {
        // Destroying a page also destroys the content window inside it.
        DestroyWindow(side.page);
        side = SidePage{};
    }
    editor.side_pages.clear();
}

// The content of the first registered tab; null before the pages are built and after they are
// destroyed.
HWND history_panel() {
    return editor.side_pages.empty() ? nullptr : editor.side_pages.front().content;
}
