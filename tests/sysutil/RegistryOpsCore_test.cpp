/*
 * Checks the pure helpers under the registry operations; none of these tests touch the registry.
 * The helpers map exact root names to predefined key values, build access masks for a registry
 * view, split a key path into the prefixes to open one by one, and size a character buffer from a
 * byte count. Each test runs a table or list of inputs against expected numbers.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "sysutil/RegistryOpsCore.h"

TEST(RegistryRootValue, NamesMapExactlyAndCaseSensitively) {
    const struct {
        const char16_t* name;
        uint32_t value;
    } cases[] = {
        {u"HKEY_CLASSES_ROOT", 0x80000000u},
        {u"HKEY_CURRENT_USER", 0x80000001u},
        {u"HKEY_LOCAL_MACHINE", 0x80000002u},
        {u"HKEY_USERS", 0x80000003u},
        {u"HKEY_CURRENT_CONFIG", 0x80000005u},
        {u"hkey_local_machine", 0},
        {u"HKLM", 0},
        {u"HKEY_LOCAL_MACHINE ", 0},
        {u"HKEY_PERFORMANCE_DATA", 0},
        {u"", 0},
    };
    // Only the exact upper-case long names match. Lower case, the short form, a trailing space and
    // HKEY_PERFORMANCE_DATA all give 0.
    for (const auto& c : cases)
        EXPECT_EQ(RegistryRootValue(c.name), c.value) << U8(c.name);
}

// 0xF003F is KEY_ALL_ACCESS and 0x20019 is KEY_READ. On 64-bit Windows the mask adds 0x100
// (KEY_WOW64_64KEY) or 0x200 (KEY_WOW64_32KEY). For example, a write with key64 0 gives 0xF003F |
// 0x200 = 0xF023F, while on 32-bit Windows the flag changes nothing.
TEST(RegistryAccessMask, ViewIsExplicitOnlyOn64BitWindows) {
    const struct {
        bool write;
        int32_t key64;
        bool windows64;
        uint32_t mask;
    } cases[] = {
        {true, 1, true, 0xF013Fu},  {true, 0, true, 0xF023Fu},
        {false, 1, true, 0x20119u}, {false, 0, true, 0x20219u},
        {true, 1, false, 0xF003Fu}, {true, 0, false, 0xF003Fu},
        {false, 1, false, 0x20019u}, {false, 0, false, 0x20019u},
        // Any non-zero flag selects the 64-bit view.
        {true, 7, true, 0xF013Fu},  {false, -1, true, 0x20119u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RegistryAccessMask(c.write, c.key64, c.windows64), c.mask)
            << c.write << " " << c.key64 << " " << c.windows64;
    // The delete mask takes no bitness argument and equals the 64-bit-Windows write mask for the
    // chosen view.
    EXPECT_EQ(RegistryDeleteMask(1), 0xF013Fu);
    EXPECT_EQ(RegistryDeleteMask(0), 0xF023Fu);
}

TEST(RegistryKeyPrefixes, WalksFromTheLeftAndRejectsALeadingBackslash) {
    std::vector<std::u16string> prefixes;
    ASSERT_TRUE(RegistryKeyPrefixes(u"A\\B\\C", prefixes));
    EXPECT_EQ(prefixes, (std::vector<std::u16string>{u"A", u"A\\B", u"A\\B\\C"}));

    ASSERT_TRUE(RegistryKeyPrefixes(u"Single", prefixes));
    EXPECT_EQ(prefixes, (std::vector<std::u16string>{u"Single"}));

    // A trailing backslash gives the path itself as the last prefix.
    ASSERT_TRUE(RegistryKeyPrefixes(u"A\\", prefixes));
    EXPECT_EQ(prefixes, (std::vector<std::u16string>{u"A", u"A\\"}));

    // The empty path opens the root itself.
    ASSERT_TRUE(RegistryKeyPrefixes(u"", prefixes));
    EXPECT_EQ(prefixes, (std::vector<std::u16string>{u""}));

    // A stale entry is put in first, so the failing call is shown to clear the list rather than
    // leave old prefixes.
    prefixes.assign(1, u"stale");
    EXPECT_FALSE(RegistryKeyPrefixes(u"\\A", prefixes));
    EXPECT_TRUE(prefixes.empty());
    EXPECT_FALSE(RegistryKeyPrefixes(u"\\", prefixes));
}

TEST(RegistryStringCount, CountsOneCharacterMoreThanTheData) {
    // The byte count is halved, rounding down, and one is added: 8 bytes give 4 units and 5 in
    // all, 3 bytes give 1 unit and 2 in all. Zero stays zero.
    EXPECT_EQ(RegistryStringCount(0), 0u);
    EXPECT_EQ(RegistryStringCount(8), 5u);     // "abc" and its NUL
    EXPECT_EQ(RegistryStringCount(6), 4u);     // "abc" stored without a NUL
    EXPECT_EQ(RegistryStringCount(3), 2u);     // odd byte counts round down first
    EXPECT_EQ(RegistryStringCount(254), 128u);
    EXPECT_EQ(RegistryStringCount(256), 129u);
    EXPECT_EQ(RegistryStringCount(8192), 4097u);
}
