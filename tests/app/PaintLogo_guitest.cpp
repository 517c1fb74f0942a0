// The logo painter on a real device context: a bitmap file smaller than the
// area fills the area's width; a file that does not load draws nothing.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "TestSupport.h"
#include "app/SetupDialog.h"

namespace {

// A 24-bit bitmap file `width` x 1: the left half red, the right half blue.
std::string TwoColourBitmap(int width) {
    // Each row is padded to a multiple of four bytes: width 4 gives 12, width 20 gives 60.
    const int stride = (width * 3 + 3) & ~3;
    BITMAPFILEHEADER file = {};
    BITMAPINFOHEADER info = {};
    file.bfType = 0x4D42;
    // The pixel row follows the two headers directly, with no colour table for 24 bits per pixel.
    file.bfOffBits = sizeof file + sizeof info;
    file.bfSize = file.bfOffBits + stride;
    info.biSize = sizeof info;
    info.biWidth = width;
    info.biHeight = 1;
    info.biPlanes = 1;
    info.biBitCount = 24;
    info.biCompression = BI_RGB;
    std::string bytes(reinterpret_cast<const char*>(&file), sizeof file);
    bytes.append(reinterpret_cast<const char*>(&info), sizeof info);
    std::string row(static_cast<size_t>(stride), '\0');
    // Green bytes stay zero; with width 4, x 0 and 1 are red and x 2 and 3 blue.
    for (int x = 0; x < width; ++x) {
        // Pixels are stored blue, green, red.
        bool left = x < width / 2;
        row[x * 3 + 0] = left ? '\0' : '\xFF';
        row[x * 3 + 2] = left ? '\xFF' : '\0';
    }
    return bytes + row;
}

class PaintLogoTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen_ = GetDC(nullptr);
        dc_ = CreateCompatibleDC(screen_);
        // A 120 x 80 memory bitmap filled white, so every pixel the painter leaves alone reads
        // RGB(255, 255, 255).
        target_ = CreateCompatibleBitmap(screen_, 120, 80);
        previous_ = SelectObject(dc_, target_);
        RECT all = {0, 0, 120, 80};
        FillRect(dc_, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    void TearDown() override {
        SelectObject(dc_, previous_);
        DeleteObject(target_);
        DeleteDC(dc_);
        ReleaseDC(nullptr, screen_);
    }
    // GetPixel reads back from the memory device context, not from the screen.
    COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }

    HDC screen_ = nullptr;
    HDC dc_ = nullptr;
    HBITMAP target_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    TempDir dir_;
};

TEST_F(PaintLogoTest, SmallBitmapIsEnlargedToTheAreaWidth) {
    std::string path = dir_.Path() + "logo.bmp";
    ASSERT_TRUE(WriteFileBytes(path, TwoColourBitmap(4)));
    RECT area = {10, 10, 110, 60};  // 100 x 50: the 4 x 1 bitmap becomes 100 x 25
    std::u16string wide = U16(path);
    PaintLogo(dc_, area, reinterpret_cast<const wchar_t*>(wide.c_str()), true);

    // (12, 12) lies in the left half of the drawn rows 10..34 and (107, 30) in the right half.
    EXPECT_EQ(At(12, 12), RGB(255, 0, 0));
    EXPECT_EQ(At(107, 30), RGB(0, 0, 255));
    EXPECT_EQ(At(12, 38), RGB(255, 255, 255));  // below the 25 rows drawn
    EXPECT_EQ(At(5, 12), RGB(255, 255, 255));   // left of the area
}

TEST_F(PaintLogoTest, WithoutEnlargeTheBitmapIsCentredAtTheTop) {
    std::string path = dir_.Path() + "logo.bmp";
    ASSERT_TRUE(WriteFileBytes(path, TwoColourBitmap(20)));
    // Without enlarging, the 20 x 1 bitmap keeps its size: (100 - 20) / 2 puts its left edge at
    // 40.
    RECT area = {0, 0, 100, 50};
    std::u16string wide = U16(path);
    PaintLogo(dc_, area, reinterpret_cast<const wchar_t*>(wide.c_str()), false);

    EXPECT_EQ(At(40, 0), RGB(255, 0, 0));  // drawn at 40..59, row 0
    EXPECT_EQ(At(59, 0), RGB(0, 0, 255));
    EXPECT_EQ(At(39, 0), RGB(255, 255, 255));
    EXPECT_EQ(At(60, 0), RGB(255, 255, 255));
    // Only row 0 is drawn, so row 1 stays white.
    EXPECT_EQ(At(45, 1), RGB(255, 255, 255));
}

TEST_F(PaintLogoTest, MissingOrBrokenFileDrawsNothing) {
    std::string broken = dir_.Path() + "broken.bmp";
    ASSERT_TRUE(WriteFileBytes(broken, "BM not a bitmap"));
    RECT area = {0, 0, 120, 80};
    // A missing file and one with only a "BM" start both leave the whole area white.
    for (const std::string& path : {dir_.Path() + "missing.bmp", broken}) {
        std::u16string wide = U16(path);
        PaintLogo(dc_, area, reinterpret_cast<const wchar_t*>(wide.c_str()), true);
        EXPECT_EQ(At(0, 0), RGB(255, 255, 255)) << path;
        EXPECT_EQ(At(60, 40), RGB(255, 255, 255)) << path;
    }
}

}  // namespace
