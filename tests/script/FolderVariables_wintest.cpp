// The folder variables on the real system: what the 32-bit installer (and
// this test program, which may be 64-bit) sees in each kind of prefix.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <cstdlib>
#include <string>

#include "ScriptFixture.h"
#include "platform/WindowsVersion.h"

namespace {

// Folds ASCII letters only, so paths compare without case while any UTF-8 bytes stay as they are.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The size check comes first, so the offset given to compare can never wrap below zero.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The UTF-8 path is widened for the W API; a missing path gives INVALID_FILE_ATTRIBUTES and so
// returns false.
bool IsDirectory(const std::string& utf8) {
    std::u16string w = U16(utf8);
    DWORD attributes = GetFileAttributesW(reinterpret_cast<const wchar_t*>(w.c_str()));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Returns empty when the variable is unset (the API returns 0) or when its value does not fit in
// MAX_PATH characters (the API then returns the size it needs). Callers treat empty as unknown.
std::string Environment(const wchar_t* name) {
    wchar_t value[MAX_PATH] = {};
    DWORD n = GetEnvironmentVariableW(name, value, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::string();
    return U8(std::u16string(reinterpret_cast<const char16_t*>(value)));
}

class SystemFolderVariables : public ::testing::Test {
protected:
    // Every test sees a resolved script whose source root is the fresh temporary directory. Probe
    // mixes three variables to check that references resolve to the same values.
    void SetUp() override {
        std::string text = Script("<CustomInfo><Probe>$(pf)|$(usercommon)|$(srcexe)</Probe></CustomInfo>");
        ASSERT_EQ(0u, script.LoadFromMemory(text.data(), text.size()));
        ASSERT_TRUE(script.SetFolderVariables(dir.Path().c_str()));
        ASSERT_EQ(0u, script.Resolve());
    }
    std::string Value(const char* name) { return ValueOf(script, name); }

    TempDir dir;
    SetupScript script;
};

TEST_F(SystemFolderVariables, ProgramAndSystemFolders) {
    // The harness names the prefix kind; without it, an 8-byte pointer is taken to mean a 64-bit
    // system.
    const char* kind = std::getenv("ZS_PREFIX_KIND");
    bool windows64 = kind ? std::string(kind) == "win64" : sizeof(void*) == 8;
    ASSERT_EQ(windows64, IsWindows64());

    std::string pf32 = Value("pf32"), pf64 = Value("pf64");
    std::string sys32 = Value("sys32"), sys64 = Value("sys64");
    EXPECT_EQ(pf32, Value("pf"));
    EXPECT_EQ(sys32, Value("sys"));
    // All four folders must exist on disk, not just have the right names.
    for (const std::string& folder : {pf32, pf64, sys32, sys64}) EXPECT_TRUE(IsDirectory(folder)) << folder;
    if (windows64) {
        // On 64-bit Windows the 32-bit names must point at the (x86) and SysWOW64 folders, and the
        // 64-bit names at the native ones.
        EXPECT_NE(Lower(pf32), Lower(pf64));
        EXPECT_TRUE(EndsWith(Lower(pf32), "\\program files (x86)")) << pf32;
        EXPECT_TRUE(EndsWith(Lower(pf64), "\\program files")) << pf64;
        std::string x86 = Environment(L"ProgramFiles(x86)");
        // ProgramFiles(x86) is compared only when the environment has it.
        if (!x86.empty()) {
            EXPECT_EQ(Lower(x86), Lower(pf32));
        }
        EXPECT_TRUE(EndsWith(Lower(sys32), "\\syswow64")) << sys32;
        EXPECT_TRUE(EndsWith(Lower(sys64), "\\system32")) << sys64;
    } else {
        // On 32-bit Windows both names of each pair are the same folder.
        EXPECT_EQ(pf32, pf64);
        EXPECT_EQ(sys32, sys64);
        EXPECT_TRUE(EndsWith(Lower(sys32), "\\system32")) << sys32;
    }
    // win must match SystemRoot, ignoring ASCII case.
    EXPECT_EQ(Lower(Value("win")), Lower(Environment(L"SystemRoot")));
}

TEST_F(SystemFolderVariables, ProfileFoldersProgramAndLanguage) {
    std::string usercommon = Value("usercommon");
    std::string commondesktop = Value("commondesktop");
    ASSERT_FALSE(usercommon.empty());
    EXPECT_EQ('\\', usercommon.back());
    EXPECT_EQ(0u, commondesktop.find(usercommon)) << commondesktop;
    EXPECT_EQ(std::string::npos, commondesktop.find('\\', usercommon.size())) << commondesktop;
    for (const char* name : {"win", "userappdata", "commonappdata", "userprograms", "commonprograms",
                             "userdesktop", "commondesktop"})
        EXPECT_TRUE(IsDirectory(Value(name))) << name << " = " << Value(name);

    wchar_t program[MAX_PATH] = {};
    // srcexe is the path of the running test program itself.
    ASSERT_NE(0u, GetModuleFileNameW(nullptr, program, MAX_PATH));
    EXPECT_EQ(U8(reinterpret_cast<const char16_t*>(program)), Value("srcexe"));
    EXPECT_EQ(dir.Path(), Value("srcroot"));
    // language must agree both with the mapping of the system language id and with DetectLanguage.
    EXPECT_EQ(std::to_string(LanguageCodeOfLangId(GetSystemDefaultLangID())), Value("language"));
    EXPECT_EQ(std::to_string(DetectLanguage()), Value("language"));
    // Probe was resolved from pf, usercommon and srcexe joined by |.
    EXPECT_EQ(Value("pf") + "|" + usercommon + "|" + Value("srcexe"), Value("Probe"));
}

// Per-user installations go below the user's local application data, into
// a folder the variable's definition makes when it is missing.
TEST_F(SystemFolderVariables, TheUsersOwnProgramsFolder) {
    const std::string local = Environment(L"LOCALAPPDATA");
    ASSERT_FALSE(local.empty());
    // localprograms is LOCALAPPDATA plus \Programs, compared without ASCII case, and the folder
    // must exist afterwards.
    EXPECT_EQ(Lower(local + "\\Programs"), Lower(Value("localprograms")));
    EXPECT_TRUE(IsDirectory(Value("localprograms"))) << Value("localprograms");
}

}  // namespace

namespace {

// The system language as the harness chose it (tests/e2e/script_language_e2e.sh
// runs this with Wine set to several locales); skipped in ordinary runs.
TEST(SystemLanguage, AsTheSystemSaysIt) {
    const char* expected = std::getenv("ZS_EXPECT_LANGUAGE");
    // Without an expected code the test is skipped; atoi turns the text into the code.
    if (!expected || !*expected) GTEST_SKIP() << "ZS_EXPECT_LANGUAGE not set";
    int code = std::atoi(expected);
    EXPECT_EQ(code, DetectLanguage());

    SetupScript script;
    std::string text = Script(
        "<CustomString><IDS_T><zh_cn>cn</zh_cn><zh_tw>tw</zh_tw><en_us>en</en_us></IDS_T></CustomString>"
        "<ActionDescString><File><zh_cn>fcn</zh_cn><zh_tw>ftw</zh_tw><en_us>fen</en_us></File>"
        "</ActionDescString>");
    ASSERT_EQ(0u, script.LoadFromMemory(text.data(), text.size()));
    // Language() already gives the system's code right after the load, before any folder variables
    // are set.
    EXPECT_EQ(code, script.Language());
    // On a Chinese system the extraction directory may carry Chinese
    // characters in the ANSI code page; they arrive in the script's own.
    bool chinese = GetACP() == 936;
    // The Chinese path is passed as ANSI bytes; srcroot below is expected as the same text in
    // UTF-8.
    const char* dir = chinese ? "C:\\\xD6\xD0\xCE\xC4\\" : "C:\\Temp\\P\\";
    ASSERT_TRUE(script.SetFolderVariables(dir));
    ASSERT_EQ(0u, script.Resolve());
    EXPECT_EQ(std::to_string(code), ValueOf(script, "language"));
    // Codes 0 and 2 pick the zh_cn and zh_tw texts; every other code reads en_us.
    EXPECT_EQ(code == 0 ? "cn" : code == 2 ? "tw" : "en", ValueOf(script, "IDS_T"));
    EXPECT_EQ(chinese ? "C:\\\xE4\xB8\xAD\xE6\x96\x87\\" : "C:\\Temp\\P\\", ValueOf(script, "srcroot"));

    auto descriptions = script.FindSection("ActionDescString", nullptr);
    ASSERT_NE(nullptr, descriptions);
    // The preset text shows whether GetLocalizedText wrote anything.
    EncodedString description = EncodedString::FromWide(u"none", 65001);
    descriptions->FindChild("File")->GetLocalizedText(description);
    // The script writes zh_cn, zh_tw and en_us: every other language reads
    // the English texts.
    const char* want = code == 0 ? "fcn" : code == 2 ? "ftw" : "fen";
    EXPECT_EQ(want, Utf8(description));
}

}  // namespace
