// The button pictures in kiv.dll against the one table they are made from
// (panel/bitmaps.txt, as button_pictures.h).
#include "button_pictures.h"
#include "panel_host.h"

using namespace panel_test;

namespace {

HMODULE library() { return GetModuleHandleA("kiv.dll"); }

const BITMAPINFOHEADER* bitmap_resource(int id) {
    HRSRC found = FindResourceA(library(), MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));
    if (!found) return nullptr;
    return static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(library(), found)));
}

TEST(ButtonPictures, TheTableHoldsBothButtons) {
    ASSERT_EQ(2u, sizeof button_pictures / sizeof button_pictures[0]);
    EXPECT_EQ(128, button_pictures[0].id);
    EXPECT_EQ(132, button_pictures[1].id);
}

TEST(ButtonPictures, AreUncompressedFourBitBitmapsWithABlackAndWhitePalette) {
    for (const ButtonPicture& picture : button_pictures) {
        SCOPED_TRACE(picture.id);
        const BITMAPINFOHEADER* header = bitmap_resource(picture.id);
        ASSERT_NE(nullptr, header);
        EXPECT_EQ(sizeof(BITMAPINFOHEADER), header->biSize);
        EXPECT_EQ(28, header->biWidth);
        EXPECT_EQ(14, header->biHeight);
        EXPECT_EQ(1, header->biPlanes);
        EXPECT_EQ(4, header->biBitCount);
        EXPECT_EQ(static_cast<DWORD>(BI_RGB), header->biCompression);
        const RGBQUAD* palette = reinterpret_cast<const RGBQUAD*>(header + 1);
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(i);
            BYTE level = i == 1 ? 255 : 0;
            EXPECT_EQ(level, palette[i].rgbRed);
            EXPECT_EQ(level, palette[i].rgbGreen);
            EXPECT_EQ(level, palette[i].rgbBlue);
        }
    }
}

// What the pixels are once Windows has loaded the bitmap.
std::vector<std::string> loaded_picture(int id) {
    HBITMAP bitmap = LoadBitmapA(library(), MAKEINTRESOURCEA(id));
    if (!bitmap) return {};
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 28;
    info.bmiHeader.biHeight = -14;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> pixels(28 * 14);
    HDC screen = GetDC(nullptr);
    int lines = GetDIBits(screen, bitmap, 0, 14, pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(bitmap);
    if (lines != 14) return {};
    std::vector<std::string> rows;
    for (int y = 0; y < 14; ++y) {
        std::string row;
        for (int x = 0; x < 28; ++x) {
            DWORD pixel = pixels[y * 28 + x] & 0xFFFFFF;
            row += pixel == 0 ? '#' : pixel == 0xFFFFFF ? '.' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(ButtonPictures, HaveExactlyTheBlackPixelsOfTheTable) {
    for (const ButtonPicture& picture : button_pictures) {
        SCOPED_TRACE(picture.id);
        std::vector<std::string> expected(std::begin(picture.rows), std::end(picture.rows));
        EXPECT_EQ(expected, loaded_picture(picture.id));
    }
}

}  // namespace
