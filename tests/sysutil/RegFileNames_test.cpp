/*
 * Checks how registry-script text is read. RegFileRoot turns a root name into an undo root code.
 * RegFileText turns a file's bytes into UTF-16 text according to their encoding. RegFileItems
 * splits that text into an ordered list of key and value changes. Show flattens each item into one
 * line so that a whole expected list compares in a single EXPECT_EQ, and Items chains parsing and
 * flattening for the table of scripts.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestSupport.h"
#include "sysutil/RegFileNames.h"
#include "sysutil/UndoRecord.h"
#include "text/CodePage.h"

namespace {

// An item as one line of text: "<change> <root> <subKey>[|<value>]".
std::string Show(const RegFileItem& item) {
    // The array is indexed directly by item.change, so its four names must stay in the order of
    // the change codes.
    static const char* const kChanges[] = {"key", "-key", "value", "-value"};
    // The root is printed as its number; the table below expects 2 for HKEY_LOCAL_MACHINE, 1 for
    // HKEY_CURRENT_USER and 4 for HKEY_CURRENT_CONFIG.
    std::string text = std::string(kChanges[item.change]) + " " + std::to_string(item.root) + " " + U8(item.subKey);
    // Only value items get a "|name" part. The default value "@" has an empty name and so ends in
    // a bare "|", as in "value 2 Software\Zs|".
    if (item.change == REG_FILE_VALUE_WRITE || item.change == REG_FILE_VALUE_DELETE)
        text += "|" + U8(item.valueName);
    return text;
}

std::vector<std::string> Items(const std::string& utf8) {
    // The list starts empty, so the shown lines are exactly what one RegFileItems call added.
    std::vector<RegFileItem> items;
    RegFileItems(U16(utf8), items);
    std::vector<std::string> shown;
    for (const RegFileItem& item : items) shown.push_back(Show(item));
    return shown;
}

using Lines = std::vector<std::string>;

TEST(RegFileNames, RootNamesLongShortAnyCase) {
    const struct {
        const char* name;
        bool known;
        uint32_t root;
    } cases[] = {
        {"HKEY_LOCAL_MACHINE", true, UNDO_ROOT_LOCAL_MACHINE}, {"hklm", true, UNDO_ROOT_LOCAL_MACHINE},
        {"HKEY_CURRENT_USER", true, UNDO_ROOT_CURRENT_USER},   {"HKCU", true, UNDO_ROOT_CURRENT_USER},
        {"Hkey_Classes_Root", true, UNDO_ROOT_CLASSES_ROOT},   {"HKCR", true, UNDO_ROOT_CLASSES_ROOT},
        {"HKEY_USERS", true, UNDO_ROOT_USERS},                 {"HKU", true, UNDO_ROOT_USERS},
        {"HKEY_CURRENT_CONFIG", true, UNDO_ROOT_CURRENT_CONFIG}, {"HKCC", true, UNDO_ROOT_CURRENT_CONFIG},
        {"HKEY_PERFORMANCE_DATA", false, 0}, {"HKLM2", false, 0}, {"HKL", false, 0}, {"", false, 0},
    };
    // Long and short names match in any case. Unknown names, a longer or shorter abbreviation, and
    // the empty name must report false.
    for (const auto& c : cases) {
        // 77 is a sentinel that matches none of the expected codes, so an unknown name is shown to
        // leave the output untouched rather than zeroing it.
        uint32_t root = 77;
        EXPECT_EQ(RegFileRoot(U16(c.name), root), c.known) << c.name;
        EXPECT_EQ(root, c.known ? c.root : 77u) << c.name;
    }
}

TEST(RegFileNames, ItemsOfScriptsTable) {
    const struct {
        const char* what;
        const char* text;
        Lines items;
    } cases[] = {
        {"keys, values, the default value, deletions",
         "Windows Registry Editor Version 5.00\r\n\r\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Zs]\r\n"
         "@=\"dflt\"\r\n"
         "\"Name\"=\"x\"\r\n"
         "\"Count\"=dword:00000001\r\n"
         "\"Old\"=-\r\n"
         "@=-\r\n"
         "\r\n[-HKEY_CURRENT_USER\\Software\\Gone]\r\n",
         {"key 2 Software\\Zs", "value 2 Software\\Zs|", "value 2 Software\\Zs|Name", "value 2 Software\\Zs|Count",
          "-value 2 Software\\Zs|Old", "-value 2 Software\\Zs|", "-key 1 Software\\Gone"}},
        {"escaped quotes and backslashes in names; '=' and spaces around it",
         "REGEDIT4\n[HKCU\\A]\n\"a \\\"quoted\\\" name\"=\"v\"\n\"back\\\\slash\" = \"v\"\n"
         "\"with=sign\"  =  -  \n\"[not a key]\"=\"v\"\n",
         {"key 1 A", "value 1 A|a \"quoted\" name", "value 1 A|back\\slash", "-value 1 A|with=sign",
          "value 1 A|[not a key]"}},
        {"lines a hex value goes on in are never read as lines of their own",
         "REGEDIT4\n[HKCU\\A]\n\"Bin\"=hex:01,02,\\\n  \"03\",04,\\\r\n  [HKCU\\Fake]\\\n  05\n\"Next\"=dword:1\n",
         {"key 1 A", "value 1 A|Bin", "value 1 A|Next"}},
        {"a continuation at the end of the text ends there",
         "REGEDIT4\n[HKCU\\A]\n\"Bin\"=hex:01,\\", {"key 1 A", "value 1 A|Bin"}},
        {"comments, values before any key, under an unknown root, lines that are no value",
         "REGEDIT4\n\"Early\"=\"v\"\n; [HKCU\\Comment]\n[HKEY_NOPE\\X]\n\"Lost\"=\"v\"\n"
         "[hkcu\\B\\]\n\"NoEquals\"\n\"Unclosed=\"v\nplain=\"v\"\n  \"Indented\"=\"v\"\n",
         {"key 1 B", "value 1 B|Indented"}},
        {"the root alone: values at the root, its deletion skipped",
         "REGEDIT4\n[HKEY_CURRENT_CONFIG]\n\"Top\"=\"v\"\n[-HKLM]\n\"Under\"=\"v\"\n[-HKLM\\Software\\X]\n\"After\"=\"v\"\n",
         {"key 4 ", "value 4 |Top", "-key 2 Software\\X", "value 2 Software\\X|After"}},
        {"brackets inside a key name; a key line without its bracket",
         "REGEDIT4\n[HKCU\\A]B]\n[HKCU\\Open\n \"v\"=\"x\"\n",
         {"key 1 A]B", "key 1 Open", "value 1 Open|v"}},
        {"no header: still listed", "[HKCU\\A]\n\"v\"=\"x\"", {"key 1 A", "value 1 A|v"}},
        {"empty", "", {}},
    };
    // The case's description goes into the failure message, so a mismatch says which script
    // produced the wrong list.
    for (const auto& c : cases) EXPECT_EQ(Items(c.text), c.items) << c.what;
}

TEST(RegFileNames, TextFromTheBytesOfEachEncoding) {
    // As the editor writes "Version 5.00": UTF-16 little-endian with its mark.
    const std::u16string wide = u"Windows Registry Editor Version 5.00\r\n[HKCU\\\u00c4]\r\n";
    // The bytes start with the little-endian mark FF FE, then each code unit is added low byte
    // first.
    std::vector<uint8_t> utf16 = {0xFF, 0xFE};
    for (char16_t unit : wide) {
        utf16.push_back(static_cast<uint8_t>(unit));
        utf16.push_back(static_cast<uint8_t>(unit >> 8));
    }
    std::u16string text;
    ASSERT_TRUE(RegFileText(utf16.data(), utf16.size(), text));
    EXPECT_EQ(text, wide);
    // One extra byte makes the length odd, which is no whole number of UTF-16 units, so the
    // conversion must fail.
    utf16.push_back(0);
    EXPECT_FALSE(RegFileText(utf16.data(), utf16.size(), text));
    // No bytes at all converts to empty text and still succeeds.
    ASSERT_TRUE(RegFileText(nullptr, 0, text));
    EXPECT_TRUE(text.empty());

    // EF BB BF is the UTF-8 byte order mark and is absent from the expected text. C3 84 decodes to
    // U+00C4.
    const std::string utf8 = "\xEF\xBB\xBFREGEDIT4\n[HKCU\\\xC3\x84]";
    ASSERT_TRUE(RegFileText(reinterpret_cast<const uint8_t*>(utf8.data()), utf8.size(), text));
    EXPECT_EQ(text, u"REGEDIT4\n[HKCU\\\u00c4]");

    // "REGEDIT4" files are in the ANSI code page.
    if (AnsiCodePage() != 1252) GTEST_SKIP() << "the ANSI case is written for code page 1252";
    // The single byte C4 stands for U+00C4 only under code page 1252, hence the skip above.
    const std::string ansi = "REGEDIT4\n[HKCU\\\xC4]";
    ASSERT_TRUE(RegFileText(reinterpret_cast<const uint8_t*>(ansi.data()), ansi.size(), text));
    EXPECT_EQ(text, u"REGEDIT4\n[HKCU\\\u00c4]");

}

}  // namespace
