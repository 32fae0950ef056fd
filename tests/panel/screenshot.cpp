/*
 * Builds a panel with a recorded history, brings its painting up to date and writes its pixels to
 * a PNG file through the Windows Imaging Component. Both picture functions make a page and a
 * panel, size the panel, fill and switch to a file, then repaint and pump messages before save_png
 * runs. That order matters because the pixels are copied from the window's device context, so
 * unfinished painting would end up in the picture.
 */
#include "screenshot.h"

#include <wincodec.h>

#include <vector>

#include "panel_host.h"

namespace panel_test {

namespace {

// Owns one COM reference and releases it at the end of the scope. Copying is deleted because two
// holders of one pointer would release the same reference twice.
template <class Interface>
class Com {
public:
    Com() = default;
    ~Com() {
        if (pointer_) pointer_->Release();
    }
    Com(const Com&) = delete;
    Com& operator=(const Com&) = delete;
    // For out parameters. The callee overwrites the pointer without releasing an earlier one, so
    // the holder must still be empty.
    Interface** put() { return &pointer_; }
    Interface* operator->() const { return pointer_; }
    Interface* get() const { return pointer_; }

private:
    Interface* pointer_ = nullptr;
};

class ComLibrary {
public:
    ComLibrary() : result_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComLibrary() {
        // S_FALSE, meaning COM was already initialized on this thread, counts as success and needs
        // its own CoUninitialize; a failed call must not be balanced.
        if (SUCCEEDED(result_)) CoUninitialize();
    }

private:
    HRESULT result_;
};

std::vector<BYTE> capture_area(HWND window, int width, int height) {
    // Four bytes a pixel, so rows need no padding: 320 x 180 gives 230400 bytes.
    std::vector<BYTE> pixels(static_cast<std::size_t>(width) * height * 4);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height asks for the top row first; a positive one would turn the picture upside
    // down.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC source = GetDC(window);
    HDC memory = CreateCompatibleDC(source);
    HBITMAP bitmap = CreateCompatibleBitmap(source, width, height);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context.
    SelectObject(memory, previous);
    GetDIBits(memory, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, source);
    return pixels;
}

std::wstring wide(const std::string& text) {
    std::wstring result(text.size(), L'\0');
    int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()),
                                     &result[0], static_cast<int>(result.size()));
    // A multibyte character takes several bytes but fewer wide characters, so the buffer sized by
    // bytes is cut to the converted length.
    result.resize(static_cast<std::size_t>(length));
    return result;
}

}  // namespace

std::string screenshot_path(const char* file_name) {
    std::string directory = KIV_SCREENSHOT_DIR;
    // Under Wine a Unix path names the Z: drive, which is the Unix root.
    if (!directory.empty() && directory[0] == '/') directory = "Z:" + directory;
    // The result is ignored because the call also fails when the directory already exists. Only
    // the last level of the path is created.
    CreateDirectoryA(directory.c_str(), nullptr);
    return directory + "/" + file_name;
}

std::vector<BYTE> capture(HWND window) {
    RECT client = {};
    GetClientRect(window, &client);
    return capture_area(window, client.right, client.bottom);
}

bool save_png(HWND window, const std::string& path) {
    RECT client = {};
    GetClientRect(window, &client);
    UINT width = static_cast<UINT>(client.right), height = static_cast<UINT>(client.bottom);
    std::vector<BYTE> pixels = capture(window);

    // Declared before the interface holders so that it is destroyed after them: every Release must
    // come before CoUninitialize.
    ComLibrary com;
    Com<IWICImagingFactory> factory;
    Com<IWICStream> stream;
    Com<IWICBitmapEncoder> encoder;
    Com<IWICBitmapFrameEncode> frame;
    Com<IPropertyBag2> options;
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
    // The chain stops at the first failure, so no later call goes through a pointer that was not
    // filled. SetPixelFormat may replace the format with one the encoder prefers; the comparison
    // then returns false, since the raw pixels would not match it. The frame is committed before
    // the encoder.
    return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(factory.put()))) &&
           SUCCEEDED(factory->CreateStream(stream.put())) &&
           SUCCEEDED(stream->InitializeFromFilename(wide(path).c_str(), GENERIC_WRITE)) &&
           SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.put())) &&
           SUCCEEDED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)) &&
           SUCCEEDED(encoder->CreateNewFrame(frame.put(), options.put())) &&
           SUCCEEDED(frame->Initialize(options.get())) && SUCCEEDED(frame->SetSize(width, height)) &&
           SUCCEEDED(frame->SetPixelFormat(&format)) && format == GUID_WICPixelFormat32bppBGR &&
           SUCCEEDED(frame->WritePixels(height, width * 4, static_cast<UINT>(pixels.size()), pixels.data())) &&
           SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit());
}

void take_panel_screenshot(const char* file_name, const char* path,
                           const std::vector<const char*>& operations, int width, int height) {
    HWND page = create_page(width, height);
    HWND panel = create_panel(page);
    ASSERT_NE(nullptr, panel);
    // A host sizes the panel to its tab page.
    SetWindowPos(panel, nullptr, 0, 0, width, height, SWP_NOZORDER);
    add_file(501, path, operations);
    // Two steps back leave rows after the current one: with five operations the third is ticked.
    ASSERT_EQ(1, kiv_backward(501));
    ASSERT_EQ(1, kiv_backward(501));
    kiv_switch(501);
    RedrawWindow(page, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump_messages(100);
    std::string file = screenshot_path(file_name);
    EXPECT_TRUE(save_png(page, file)) << file;
    DestroyWindow(page);
    kiv_uninitfile(501);
}

void take_long_panel_screenshot(const char* file_name, int rows) {
    // Recorded before the panel exists, as a host that opens its panel late.
    const unsigned int id = 502;
    kiv_initfile("C:\\docs\\long history.txt", id, log_restore, log_extract);
    const char* names[] = {"Typing", "Paste", "Delete word", "Bold"};
    // The names repeat every four rows, so the sixth row (i = 5) is "Paste".
    for (int i = 0; i < rows; ++i) push(id, names[i % 4]);
    HWND page = create_page(320, 180);
    HWND panel = create_panel(page);
    ASSERT_NE(nullptr, panel);
    SetWindowPos(panel, nullptr, 0, 0, 320, 180, SWP_NOZORDER);
    kiv_switch(id);
    HWND list = GetDlgItem(panel, LIST_ID);
    EXPECT_EQ(rows, item_count(list));
    // Item indexes start at 0, so 10000 rows end at 9999. FALSE asks for the whole row, not just a
    // part of it, to be in view.
    SendMessageA(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(rows - 1), FALSE);
    pump_messages(50);
    RedrawWindow(page, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    pump_messages(100);
    std::string file = screenshot_path(file_name);
    EXPECT_TRUE(save_png(page, file)) << file;
    DestroyWindow(page);
    kiv_uninitfile(id);
}

}  // namespace panel_test
