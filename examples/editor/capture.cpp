/*
 * Copies a window's client area from the screen into a bitmap and writes it as an uncompressed
 * BMP. The window is repainted first, then its pixels go from the screen through a memory DC into
 * rows that write_bmp puts after the two headers. The small structs free their GDI objects on each
 * return path.
 */
#include "capture.h"

#include <cstdio>
#include <vector>

namespace {

// Releases what GetDC handed out, and deletes what was created.
struct ScreenDc {
    HDC dc = GetDC(nullptr);
    ~ScreenDc() { if (dc) ReleaseDC(nullptr, dc); }
};
struct MemoryDc {
    HDC dc;
    explicit MemoryDc(HDC like) : dc(CreateCompatibleDC(like)) {}
    ~MemoryDc() { if (dc) DeleteDC(dc); }
};
struct Bitmap {
    HBITMAP bitmap;
    Bitmap(HDC like, int width, int height) : bitmap(CreateCompatibleBitmap(like, width, height)) {}
    ~Bitmap() { if (bitmap) DeleteObject(bitmap); }
};

bool write_bmp(const std::string& path, const BITMAPINFOHEADER& info, const std::vector<BYTE>& pixels) {
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42;  // "BM"
    // The pixels follow the headers directly, 14 + 40 = 54 bytes in, since 24-bit images need no
    // colour table.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(pixels.size());
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(&file, sizeof file, 1, out) == 1 &&
                         std::fwrite(&info, sizeof info, 1, out) == 1 &&
                         std::fwrite(pixels.data(), pixels.size(), 1, out) == 1;
    // fclose comes first so that the file is closed even after a failed write, and an error while
    // flushing counts as failure.
    return std::fclose(out) == 0 && written;
}

}  // namespace

bool save_window_bitmap(HWND window, const std::string& path) {
    // RDW_UPDATENOW paints before the call returns, so the copy does not catch stale contents.
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
    GdiFlush();
    // The client area: without a window manager nobody draws the frame.
    RECT rect;
    if (!GetClientRect(window, &rect)) return false;
    // The copy reads from the screen's DC, so the rectangle must be in screen coordinates.
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    ScreenDc screen;
    MemoryDc memory(screen.dc);
    Bitmap bitmap(screen.dc, width, height);
    if (!screen.dc || !memory.dc || !bitmap.bitmap) return false;
    HGDIOBJ previous = SelectObject(memory.dc, bitmap.bitmap);
    BitBlt(memory.dc, 0, 0, width, height, screen.dc, rect.left, rect.top, SRCCOPY | CAPTUREBLT);
    // GetDIBits requires that the bitmap is not selected into a DC, and DeleteObject fails on one
    // that is.
    SelectObject(memory.dc, previous);

    BITMAPINFOHEADER info = {};
    info.biSize = sizeof info;
    info.biWidth = width;
    // A positive height means rows run from the bottom up.
    info.biHeight = height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    // BMP rows are padded to 4 bytes: a width of 5 needs 15 and takes 16.
    const int stride = (width * 3 + 3) & ~3;
    std::vector<BYTE> pixels(static_cast<std::size_t>(stride) * height);
    info.biSizeImage = static_cast<DWORD>(pixels.size());
    if (!GetDIBits(memory.dc, bitmap.bitmap, 0, height, pixels.data(),
                   reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS))
        return false;
    return write_bmp(path, info, pixels);
}
