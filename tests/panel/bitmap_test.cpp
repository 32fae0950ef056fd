// The button pictures in kiv.dll against the one table they are made from
// (panel/bitmaps.txt, as button_pictures.h).
#include <iterator>

#include "button_pictures.h"
#include "panel_host.h"

using namespace panel_test;

namespace {

// Checks the button pictures at three depths: the table's ids and sizes against a literal list,
// the raw resource headers and palettes inside kiv.dll, and the pixels GDI delivers after loading.
// The last two walk button_pictures and look each picture up by its id. kiv.dll must already be
// loaded in the process, since GetModuleHandleA neither loads it nor takes a reference to release.
HMODULE library() { return GetModuleHandleA("kiv.dll"); }

// A bitmap resource begins at its BITMAPINFOHEADER, with no file header before it. The pointer
// leads into the loaded module, so callers free nothing; an unknown id gives null.
const BITMAPINFOHEADER* bitmap_resource(int id) {
    HRSRC found = FindResourceA(library(), MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(2));
    if (!found) return nullptr;
    return static_cast<const BITMAPINFOHEADER*>(LockResource(LoadResource(library(), found)));
}

// Both buttons at 100 %, 150 % and 200 %.
TEST(ButtonPictures, TheTableHoldsBothButtonsAtThreeScales) {
    struct Expected {
        int id, width, height;
    };
    // Entries are compared by index, so order counts. 28x14 is the 100 % size: 42x21 is 1.5 times
    // that, 56x28 twice.
    const Expected expected[] = {{128, 28, 14}, {132, 28, 14}, {140, 42, 21},
                                 {141, 56, 28}, {142, 42, 21}, {143, 56, 28}};
    // Stops here on a mismatch, because the loop indexes both arrays by one count.
    ASSERT_EQ(std::size(expected), std::size(button_pictures));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(expected[i].id, button_pictures[i].id);
        EXPECT_EQ(expected[i].width, button_pictures[i].width);
        EXPECT_EQ(expected[i].height, button_pictures[i].height);
    }
}

TEST(ButtonPictures, AreUncompressedFourBitBitmapsWithABlackAndWhitePalette) {
    for (const ButtonPicture& picture : button_pictures) {
        SCOPED_TRACE(picture.id);
        const BITMAPINFOHEADER* header = bitmap_resource(picture.id);
        ASSERT_NE(nullptr, header);
        EXPECT_EQ(sizeof(BITMAPINFOHEADER), header->biSize);
        EXPECT_EQ(picture.width, header->biWidth);
        EXPECT_EQ(picture.height, header->biHeight);
        EXPECT_EQ(1, header->biPlanes);
        EXPECT_EQ(4, header->biBitCount);
        EXPECT_EQ(static_cast<DWORD>(BI_RGB), header->biCompression);
        // The palette follows the header directly, as BI_RGB has no colour masks; four bits per
        // pixel give 16 entries.
        const RGBQUAD* palette = reinterpret_cast<const RGBQUAD*>(header + 1);
        for (int i = 0; i < 16; ++i) {
            SCOPED_TRACE(i);
            // Only index 1 is white, so a stray pixel value from 2 to 15 would show as black.
            BYTE level = i == 1 ? 255 : 0;
            EXPECT_EQ(level, palette[i].rgbRed);
            EXPECT_EQ(level, palette[i].rgbGreen);
            EXPECT_EQ(level, palette[i].rgbBlue);
        }
    }
}

// What the pixels are once Windows has loaded the bitmap.
std::vector<std::string> loaded_picture(const ButtonPicture& picture) {
    const int width = picture.width, height = picture.height;
    HBITMAP bitmap = LoadBitmapA(library(), MAKEINTRESOURCEA(picture.id));
    if (!bitmap) return {};
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // At 32 bits per pixel rows need no padding, so width * height DWORDs suffice, 28 * 14 = 392
    // for the smallest.
    std::vector<DWORD> pixels(static_cast<std::size_t>(width * height));
    HDC screen = GetDC(nullptr);
    int lines = GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info,
                          DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    DeleteObject(bitmap);
    // GetDIBits returns the number of lines copied; a short read gives no rows, as a failed load
    // does. The bitmap is already deleted by then.
    if (lines != height) return {};
    std::vector<std::string> rows;
    for (int y = 0; y < height; ++y) {
        std::string row;
        for (int x = 0; x < width; ++x) {
            // The top byte of a 32-bit BI_RGB pixel carries no colour, so it is masked off before
            // comparing.
            DWORD pixel = pixels[static_cast<std::size_t>(y * width + x)] & 0xFFFFFF;
            // A third colour becomes '?', so it cannot pass for black or white.
            row += pixel == 0 ? '#' : pixel == 0xFFFFFF ? '.' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(ButtonPictures, HaveExactlyTheBlackPixelsOfTheTable) {
    for (const ButtonPicture& picture : button_pictures) {
        SCOPED_TRACE(picture.id);
        std::vector<std::string> expected(picture.rows, picture.rows + picture.height);
        EXPECT_EQ(expected, loaded_picture(picture));
    }
}

}  // namespace
