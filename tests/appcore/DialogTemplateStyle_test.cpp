/*
 * Checks that ClearTemplateStyle and ReadTemplateStyle find the style word in both dialog template
 * layouts. In the plain layout it is the first four bytes; in the extended one, marked by version
 * 1 and signature 0xFFFF, it comes at offset 12, after the help id and the extended style.
 * Clearing must change no other byte, and buffers too short for a template are refused and stay
 * unchanged.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "appcore/DialogTemplateStyle.h"

namespace {

constexpr uint32_t kVisible = 0x10000000;  // WS_VISIBLE
constexpr uint32_t kStyle = 0x90C800C4;    // popup, visible, caption, system menu, modal frame

// Writes value little-endian, low byte first.
void PutDword(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(DialogTemplateStyleTest, VisibleIsTakenFromEitherLayout) {
    std::vector<uint8_t> plain(40, 0);
    PutDword(plain, 0, kStyle);
    std::vector<uint8_t> extended(40, 0);
    extended[0] = 1;
    extended[2] = extended[3] = 0xFF;
    PutDword(extended, 8, 0x00040000);  // extended style: WS_EX_APPWINDOW, left alone
    PutDword(extended, 12, kStyle);
    for (std::vector<uint8_t>* bytes : {&plain, &extended}) {
        std::vector<uint8_t> before = *bytes;
        ASSERT_TRUE(ClearTemplateStyle(bytes->data(), bytes->size(), kVisible));
        uint32_t style = 0;
        ASSERT_TRUE(ReadTemplateStyle(bytes->data(), bytes->size(), style));
        EXPECT_EQ(kStyle & ~kVisible, style);
        size_t changed = 0;
        for (size_t i = 0; i < before.size(); ++i) changed += before[i] != (*bytes)[i];
        // WS_VISIBLE lies wholly in the style's top byte, so only byte 3 or byte 15 changes, from
        // 0x90 to 0x80.
        EXPECT_EQ(1u, changed);  // the one byte that holds WS_VISIBLE
    }
}

TEST(DialogTemplateStyleTest, BytesTooShortForATemplateStayAsTheyAre) {
    std::vector<uint8_t> extendedHead = {1, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0xC4, 0, 0xC8, 0x90};
    std::vector<uint8_t> shortPlain(10, 0xFF);
    for (std::vector<uint8_t>* bytes : {&extendedHead, &shortPlain}) {
        std::vector<uint8_t> before = *bytes;
        EXPECT_FALSE(ClearTemplateStyle(bytes->data(), bytes->size(), kVisible));
        EXPECT_EQ(before, *bytes);
    }
    uint32_t style = 0;
    EXPECT_FALSE(ReadTemplateStyle(nullptr, 0, style));
}

}  // namespace
