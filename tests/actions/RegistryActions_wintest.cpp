// <AddRegister>, <DelRegister> and <RunRegFile> against the real registry
// of the Wine prefix. Every test works below a key of its own,
// "Software\ZsTest_RegActions_<pid>_<n>" under HKEY_CURRENT_USER or
// HKEY_LOCAL_MACHINE, removed in both views afterwards.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "RegistryActionsTest.h"
#include "actions/ActionFactory.h"
#include "actions/AddRegisterAction.h"
#include "actions/DelRegisterAction.h"
#include "actions/RunRegFileAction.h"
#include "appcore/SetupDialogLogic.h"

using namespace regtest;

namespace {

// Uses the same fixture pattern as the undo tests, with its own key prefix: base_ is distinct per
// test, and TearDown deletes it under both roots in both views.
class RegistryActionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter is static and shared by all tests of this fixture in the process; with the
        // process id it keeps base_ unique.
        static int counter = 0;
        base_ = "Software\\ZsTest_RegActions_" + std::to_string(GetCurrentProcessId()) + "_" +
                std::to_string(++counter);
    }
    void TearDown() override {
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            DeleteTree(root, base_, KEY_WOW64_64KEY);
            DeleteTree(root, base_, KEY_WOW64_32KEY);
        }
    }

    // Runs the one element of `element` through the action the factory
    // makes for it; the action is gone (redirection back on) on return.
    ResultCode Run(const std::string& element) {
        return ExecuteFirstElement(factory_, ScriptBody(element), context_);
    }

    std::string base_;
    ActionFactory factory_;
    SetupContext context_;
};

// Returns the four bytes of value in memory order, which on x86 Windows is the little-endian
// layout REG_DWORD uses: Dword(12) is 0C 00 00 00.
std::string Dword(uint32_t value) { return std::string(reinterpret_cast<const char*>(&value), 4); }

// A missing required attribute gives ERR_XML_NO_ATTRIBUTE, and one that is present but empty gives
// ERR_INVALID_PARAMETER; ValueType and ValueName may be left out.
TEST_F(RegistryActionsTest, ParseErrorsTable) {
    struct Case {
        const char* element;
        ResultCode expected;
    };
    const Case cases[] = {
        {"<AddRegister SubKey=\"S\" ValueType=\"REG_SZ\" ValueData=\"x\"/>", ERR_XML_NO_ATTRIBUTE},
        {"<AddRegister Root=\"\" SubKey=\"S\" ValueType=\"REG_SZ\" ValueData=\"x\"/>", ERR_INVALID_PARAMETER},
        {"<AddRegister Root=\"HKEY_CURRENT_USER\" ValueType=\"REG_SZ\" ValueData=\"x\"/>", ERR_XML_NO_ATTRIBUTE},
        {"<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"\" ValueData=\"x\"/>", ERR_INVALID_PARAMETER},
        {"<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"S\" ValueType=\"REG_SZ\"/>", ERR_XML_NO_ATTRIBUTE},
        {"<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"S\" ValueType=\"REG_SZ\" ValueData=\"\"/>",
         ERR_INVALID_PARAMETER},
        {"<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"S\" ValueData=\"x\"/>", RESULT_OK},
        {"<DelRegister SubKey=\"S\"/>", ERR_XML_NO_ATTRIBUTE},
        {"<DelRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"\"/>", ERR_INVALID_PARAMETER},
        {"<DelRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"S\"/>", RESULT_OK},
        {"<RunRegFile/>", ERR_XML_NO_ATTRIBUTE},
        {"<RunRegFile Src=\"\" os=\"os64\"/>", ERR_INVALID_PARAMETER},
        {"<RunRegFile Src=\"C:\\a.reg\"/>", RESULT_OK},
    };
    for (const Case& c : cases) {
        ElementList list(c.element);
        ASSERT_TRUE(list.Loaded()) << c.element;
        std::unique_ptr<SetupAction> action(factory_.Create(list.At(0)));
        ASSERT_NE(action, nullptr) << c.element;
        EXPECT_EQ(action->Parse(0), c.expected) << c.element;
        // IsParsed is true exactly when Parse returned RESULT_OK.
        EXPECT_EQ(action->IsParsed(), c.expected == RESULT_OK) << c.element;
        // Describe and Execute stop at the same failure.
        EncodedString text;
        EXPECT_EQ(action->Describe(list.Descriptions(), context_, text), c.expected) << c.element;
        // Execute runs only for the failing cases. A passing one would write the key S at the top
        // of HKEY_CURRENT_USER, outside base_ and out of TearDown's reach, or start the editor on
        // C:\a.reg.
        if (c.expected != RESULT_OK) {
            EXPECT_EQ(action->Execute(context_), c.expected) << c.element;
        }
    }
}

// A missing ValueData fails the parse, but what follows it is still read.
TEST_F(RegistryActionsTest, AddRegisterReadsKey64AndOsAfterAMissingValueData) {
    // The element lacks ValueData but has Key64 in capitals and os after it.
    ElementList list("<AddRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"S\" ValueName=\"N\" "
                     "ValueType=\"REG_DWORD\" Key64=\"TRUE\" os=\"os64\"/>");
    ASSERT_TRUE(list.Loaded());
    AddRegisterAction action(list.At(0));
    EXPECT_EQ(action.Parse(0), ERR_XML_NO_ATTRIBUTE);
    // "TRUE" counts as true.
    EXPECT_EQ(action.Key64(), 1);
    EXPECT_EQ(Utf8(action.Os()), "os64");
    EXPECT_EQ(Utf8(action.ValueName()), "N");
    EXPECT_EQ(Utf8(action.ValueType()), "REG_DWORD");
}

// Each text comes from the script's description templates. Without a ValueName the path ends in a
// backslash, and DelRegister also shows its view flag, where "TRUE" counts as true and "yes" does
// not.
TEST_F(RegistryActionsTest, DescriptionsTable) {
    struct Case {
        const char* element;
        const char* expected;
    };
    const Case cases[] = {
        {"<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"Software\\Zs\" ValueName=\"Size\" "
         "ValueType=\"REG_DWORD\" ValueData=\"1\"/>",
         "Write HKEY_CURRENT_USER\\Software\\Zs\\Size"},
        {"<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"Software\\Zs\" ValueData=\"1\"/>",
         "Write HKEY_CURRENT_USER\\Software\\Zs\\"},
        {"<DelRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"Software\\Zs\" ValueName=\"V\"/>",
         "Delete HKEY_LOCAL_MACHINE\\Software\\Zs\\V m_b64Key=false"},
        {"<DelRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"Software\\Zs\" Key64=\"TRUE\"/>",
         "Delete HKEY_LOCAL_MACHINE\\Software\\Zs\\ m_b64Key=true"},
        {"<DelRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"Software\\Zs\" Key64=\"yes\"/>",
         "Delete HKEY_LOCAL_MACHINE\\Software\\Zs\\ m_b64Key=false"},
        {"<RunRegFile Src=\"C:\\Program Files\\Zs\\a b.reg\" os=\"os64\"/>",
         "Import C:\\Program Files\\Zs\\a b.reg"},
    };
    for (const Case& c : cases) {
        ElementList list(c.element);
        ASSERT_TRUE(list.Loaded()) << c.element;
        std::unique_ptr<SetupAction> action(factory_.Create(list.At(0)));
        ASSERT_NE(action, nullptr) << c.element;
        EncodedString text;
        ASSERT_EQ(action->Describe(list.Descriptions(), context_, text), RESULT_OK) << c.element;
        EXPECT_EQ(Utf8(text), c.expected);
    }

    // Without its template a kind cannot be described.
    LoadedScript bare("<ActionDescString/><Action name=\"Insall\">"
                      "<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"S\" ValueData=\"1\"/>"
                      "<DelRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"S\"/>"
                      "<RunRegFile Src=\"a.reg\"/></Action>");
    ASSERT_EQ(bare.loaded, RESULT_OK);
    for (uint32_t i = 0; i < 3; ++i) {
        std::unique_ptr<SetupAction> action(factory_.Create(bare.list->ChildAt(i)));
        ASSERT_NE(action, nullptr);
        // Prefilled as UTF-8 (code page 65001), so the check below shows that a failed Describe
        // leaves the text as it was.
        EncodedString text = EncodedString::FromWide(u"untouched", 65001);
        EXPECT_EQ(action->Describe(bare.descriptions.get(), context_, text), ERR_SCRIPT_INCOMPLETE);
        EXPECT_EQ(Utf8(text), "untouched");
    }
}

// What each type writes: the stored type and bytes, or nothing.
TEST_F(RegistryActionsTest, AddRegisterStoresEachTypeAsItsBytes) {
    struct Case {
        const char* type;  // null: no ValueType attribute
        const char* data;
        ResultCode expected;
        DWORD storedType;  // 0: nothing stored
        std::string bytes;
    };
    // REG_DWORD reads the leading digits and stops at the first other character, so "12abc" is 12
    // and "abc" is 0. " 4294967298" skips the space and wraps modulo 2^32 to 2, and "-1" gives
    // 0xFFFFFFFF. REG_BINARY wants pairs of hex digits in either case with nothing between them. A
    // missing, lower-case or other type name reports success but stores nothing.
    const Case cases[] = {
        {"REG_SZ", "abc", RESULT_OK, REG_SZ, std::string("a\0b\0c\0\0\0", 8)},
        {"REG_DWORD", "12abc", RESULT_OK, REG_DWORD, Dword(12)},
        {"REG_DWORD", "abc", RESULT_OK, REG_DWORD, Dword(0)},
        {"REG_DWORD", "-1", RESULT_OK, REG_DWORD, Dword(0xFFFFFFFFu)},
        {"REG_DWORD", " 4294967298", RESULT_OK, REG_DWORD, Dword(2)},
        {"REG_BINARY", "0A0b", RESULT_OK, REG_BINARY, std::string("\x0A\x0B", 2)},
        {"REG_BINARY", "ABC", ERR_INVALID_PARAMETER, 0, ""},
        {"REG_BINARY", "0G", ERR_INVALID_PARAMETER, 0, ""},
        {"REG_BINARY", "0A 0B", ERR_INVALID_PARAMETER, 0, ""},
        {nullptr, "abc", RESULT_OK, 0, ""},
        {"reg_sz", "abc", RESULT_OK, 0, ""},
        {"REG_EXPAND_SZ", "abc", RESULT_OK, 0, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case gets a fresh name, V1 to V12, so a value left by one case cannot answer the
        // query of the next.
        const std::string name = "V" + std::to_string(++n);
        std::string element = "<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"" + base_ + "\\Sub\" ValueName=\"" +
                              name + "\" ValueData=\"" + c.data + "\"";
        if (c.type) element += std::string(" ValueType=\"") + c.type + "\"";
        element += "/>";
        EXPECT_EQ(Run(element), c.expected) << element;
        DWORD type = 0;
        std::string bytes;
        // Queried with view 0, as the elements carry no Key64.
        const bool stored = Query(HKEY_CURRENT_USER, base_ + "\\Sub", name, 0, &type, &bytes);
        EXPECT_EQ(stored, c.storedType != 0) << element;
        if (stored) {
            EXPECT_EQ(type, c.storedType) << element;
            EXPECT_EQ(bytes, c.bytes) << element;
        }
    }
}

TEST_F(RegistryActionsTest, AddRegisterWithoutValueNameSetsTheDefaultValue) {
    // Leaving ValueName out and giving it empty both target the key's default value.
    for (const char* nameAttribute : {"", " ValueName=\"\""}) {
        EXPECT_EQ(Run("<AddRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"" + base_ + "\"" + nameAttribute +
                      " ValueType=\"REG_SZ\" ValueData=\"dflt\"/>"),
                  RESULT_OK);
        std::string bytes;
        ASSERT_TRUE(Query(HKEY_CURRENT_USER, base_, "", 0, nullptr, &bytes));
        EXPECT_EQ(bytes, std::string("d\0f\0l\0t\0\0\0", 10));
        // A null value name deletes the default value, so the second round's query can pass only
        // on its own write.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, W(base_).c_str(), nullptr);
    }
}

// Root is matched exactly; any other text is no key at all.
TEST_F(RegistryActionsTest, ALowerCaseRootFailsWithTheInvalidHandleError) {
    // Root is compared case-sensitively: "hkey_current_user" names no root, the call fails with
    // ERROR_INVALID_HANDLE, and no key is created.
    EXPECT_EQ(Run("<AddRegister Root=\"hkey_current_user\" SubKey=\"" + base_ +
                  "\" ValueName=\"V\" ValueType=\"REG_SZ\" ValueData=\"x\"/>"),
              static_cast<ResultCode>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, base_));
    EXPECT_EQ(Run("<DelRegister Root=\"hkey_current_user\" SubKey=\"" + base_ + "\"/>"),
              static_cast<ResultCode>(ERROR_INVALID_HANDLE));
}

TEST_F(RegistryActionsTest, DelRegisterDeletesAValueOrTheWholeTree) {
    SetString(HKEY_CURRENT_USER, base_ + "\\App", "Keep", "1");
    SetString(HKEY_CURRENT_USER, base_ + "\\App", "Gone", "2");
    SetString(HKEY_CURRENT_USER, base_ + "\\App\\A\\A1\\x", "v", "3");
    SetString(HKEY_CURRENT_USER, base_ + "\\App\\A\\A2", "v", "4");
    SetString(HKEY_CURRENT_USER, base_ + "\\App\\B\\B1", "v", "5");
    SetString(HKEY_CURRENT_USER, base_ + "\\App\\B\\B2\\y\\z", "v", "6");

    // With a ValueName, only that value goes; Keep and the nested keys stay.
    EXPECT_EQ(Run("<DelRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"" + base_ + "\\App\" ValueName=\"Gone\"/>"),
              RESULT_OK);
    EXPECT_FALSE(Query(HKEY_CURRENT_USER, base_ + "\\App", "Gone", 0, nullptr, nullptr));
    EXPECT_TRUE(Query(HKEY_CURRENT_USER, base_ + "\\App", "Keep", 0, nullptr, nullptr));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, base_ + "\\App\\B\\B2\\y\\z"));

    // Here an empty ValueName deletes App with all its subkeys, unlike AddRegister, where it means
    // the default value; base_ above it stays.
    EXPECT_EQ(Run("<DelRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"" + base_ + "\\App\" ValueName=\"\"/>"),
              RESULT_OK);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, base_ + "\\App"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, base_));
}

// What is already gone gives 2, and the wizard goes on after exactly that.
TEST_F(RegistryActionsTest, DelRegisterOfWhatIsMissingGives2AndTheWizardGoesOn) {
    // base_ exists, so the three cases differ: a missing subkey, a missing value in an existing
    // key, and a value in a missing key.
    CreateKey(HKEY_CURRENT_USER, base_);
    const std::string missingKey = "<DelRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"" + base_ + "\\Nope\"/>";
    const std::string missingValue =
        "<DelRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"" + base_ + "\" ValueName=\"Nope\"/>";
    const std::string valueOfMissingKey =
        "<DelRegister Root=\"HKEY_CURRENT_USER\" SubKey=\"" + base_ + "\\Nope\" ValueName=\"V\"/>";
    for (const std::string& element : {missingKey, missingValue, valueOfMissingKey}) {
        const ResultCode rc = Run(element);
        EXPECT_EQ(rc, 2u) << element;
        // ProgressAnswer 0 lets the wizard continue; the two checks after the loop give 1 for
        // another code or another element kind.
        EXPECT_EQ(ProgressAnswer("DelRegister", rc), 0) << element;
    }
    // Any other failure of the same kind ends the run.
    EXPECT_EQ(ProgressAnswer("DelRegister", ERROR_INVALID_HANDLE), 1);
    EXPECT_EQ(ProgressAnswer("AddRegister", 2), 1);
}

// Key64 chooses the view on 64-bit Windows and changes nothing on 32-bit
// Windows; os="os64" keeps both kinds away from 32-bit Windows.
TEST_F(RegistryActionsTest, Key64ViewAndTheOs64Condition) {
    // When the prefix kind is win64 or win32, it must agree with IsWindows64, so a mismatched
    // prefix fails here rather than in the view checks.
    const std::string kind = PrefixKind();
    if (kind == "win64") {
        ASSERT_TRUE(IsWindows64());
    }
    if (kind == "win32") {
        ASSERT_FALSE(IsWindows64());
    }
    auto add = [&](const std::string& name, const char* extra) {
        return Run("<AddRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"" + base_ + "\" ValueName=\"" + name +
                   "\" ValueType=\"REG_SZ\" ValueData=\"x\"" + extra + "/>");
    };
    EXPECT_EQ(add("In64", " Key64=\"true\""), RESULT_OK);
    EXPECT_EQ(add("In32", ""), RESULT_OK);
    EXPECT_EQ(add("Only64", " Key64=\"true\" os=\"os64\""), RESULT_OK);
    // "OS64" is not "os64": os is compared case-sensitively, so this element runs with no
    // condition and writes to the 32-bit view on both kinds of Windows.
    EXPECT_EQ(add("NotOs64", " os=\"OS64\""), RESULT_OK);

    const bool in64 = Query(HKEY_LOCAL_MACHINE, base_, "In64", KEY_WOW64_64KEY, nullptr, nullptr);
    const bool in64Seen32 = Query(HKEY_LOCAL_MACHINE, base_, "In64", KEY_WOW64_32KEY, nullptr, nullptr);
    const bool in32 = Query(HKEY_LOCAL_MACHINE, base_, "In32", KEY_WOW64_32KEY, nullptr, nullptr);
    const bool in32Seen64 = Query(HKEY_LOCAL_MACHINE, base_, "In32", KEY_WOW64_64KEY, nullptr, nullptr);
    const bool only64 = Query(HKEY_LOCAL_MACHINE, base_, "Only64", KEY_WOW64_64KEY, nullptr, nullptr);
    EXPECT_TRUE(Query(HKEY_LOCAL_MACHINE, base_, "NotOs64", KEY_WOW64_32KEY, nullptr, nullptr));
    EXPECT_TRUE(in64);
    EXPECT_TRUE(in32);
    if (IsWindows64()) {
        EXPECT_FALSE(in64Seen32);
        EXPECT_FALSE(in32Seen64);
        EXPECT_TRUE(only64);
        // Deleting in one view leaves the other alone.
        EXPECT_EQ(Run("<DelRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"" + base_ + "\"/>"), RESULT_OK);
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, base_, KEY_WOW64_32KEY));
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, base_, KEY_WOW64_64KEY));
        // Key64 with os64 reaches the 64-bit copy and removes it with its values.
        EXPECT_EQ(Run("<DelRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"" + base_ +
                      "\" Key64=\"true\" os=\"os64\"/>"),
                  RESULT_OK);
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, base_, KEY_WOW64_64KEY));
    } else {
        // One view: both names land in the same key, and os64 elements do nothing.
        EXPECT_TRUE(in64Seen32);
        EXPECT_TRUE(in32Seen64);
        EXPECT_FALSE(only64);
        // On 32-bit Windows an os64 element returns RESULT_OK without deleting, so base_ is still
        // there.
        EXPECT_EQ(Run("<DelRegister Root=\"HKEY_LOCAL_MACHINE\" SubKey=\"" + base_ + "\" os=\"os64\"/>"),
                  RESULT_OK);
        EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, base_));
    }
}

}  // namespace
