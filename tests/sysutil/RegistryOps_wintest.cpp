// Registry operations against the real registry of the Wine prefix. Every
// test works below a key of its own (HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE,
// "Software\ZsTest_RegOps_<pid>_<n>"), removed in both views afterwards.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "TestSupport.h"
#include "platform/WindowsVersion.h"
#include "sysutil/RegistryOps.h"

namespace {

// Copies each char16_t into a wchar_t; both are 16-bit UTF-16 units on Windows, so the text is
// unchanged.
std::wstring Wide(const std::u16string& s) { return std::wstring(s.begin(), s.end()); }

// Holds raw bytes in a std::string, so registry data compares byte for byte with expected values,
// embedded NULs included.
std::string Bytes(const void* data, size_t size) {
    return std::string(static_cast<const char*>(data), size);
}

// Reads a value the plain way, in one view, independent of the code under test.
bool QueryRaw(HKEY root, const std::u16string& path, const std::u16string& name, REGSAM view,
              DWORD* type, std::string* bytes) {
    // A view of 0 opens the default view. Any open failure, including a missing key, reads as "no
    // such value".
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, Wide(path).c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    DWORD size = 0;
    // The first query passes no buffer and only learns the type and size. With bytes null it only
    // checks that the value exists.
    LSTATUS rc = RegQueryValueExW(key, Wide(name).c_str(), nullptr, type, nullptr, &size);
    if (rc == ERROR_SUCCESS && bytes != nullptr) {
        bytes->assign(size, '\0');
        rc = RegQueryValueExW(key, Wide(name).c_str(), nullptr, type,
                              reinterpret_cast<BYTE*>(&(*bytes)[0]), &size);
        // Trimmed to the size the second query reported, so the string holds exactly the stored
        // bytes.
        bytes->resize(size);
    }
    RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

// Any open failure counts as absent, whatever its cause.
bool KeyExists(HKEY root, const std::u16string& path, REGSAM view = 0) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, Wide(path).c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// Stores the first `size` bytes of `bytes` (all of them by default).
void SetRaw(HKEY root, const std::u16string& path, const std::u16string& name, DWORD type,
            const std::string& bytes, size_t size = std::string::npos) {
    // Creates the key path if needed, always in the default view.
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, Wide(path).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The min caps the length at the string's size; npos stores everything, while 6 of 8 bytes
    // stores "abc" without its NUL.
    EXPECT_EQ(RegSetValueExW(key, Wide(name).c_str(), 0, type,
                             reinterpret_cast<const BYTE*>(bytes.data()),
                             static_cast<DWORD>(std::min(size, bytes.size()))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// Works relative to Software in the given view. A missing Software key returns quietly, and the
// deletion results are not checked, so a key absent from this view is no error.
void DeleteTreeInView(HKEY root, const std::u16string& path, REGSAM view) {
    HKEY software = nullptr;
    if (RegOpenKeyExW(root, L"Software", 0, KEY_ALL_ACCESS | view, &software) != ERROR_SUCCESS)
        return;
    // Drops "Software\" from the path, e.g. "Software\ZsTest_RegOps_12_3" becomes
    // "ZsTest_RegOps_12_3".
    std::u16string name = path.substr(path.find(u'\\') + 1);
    // RegDeleteTreeW clears the subtree. RegDeleteKeyExW then targets the key itself in the named
    // view.
    RegDeleteTreeW(software, Wide(name).c_str());
    RegDeleteKeyExW(software, Wide(name).c_str(), view, 0);
    RegCloseKey(software);
}

// Runs a command line and gives its exit code, or -1 when it cannot start.
long RunAndWait(std::wstring commandLine) {
    // CreateProcessW may write into the command line buffer, so the text is taken by value and
    // passed as a writable pointer.
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW,
                        nullptr, nullptr, &si, &pi))
        return -1;
    // Waits at most a minute for the process.
    WaitForSingleObject(pi.hProcess, 60000);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<long>(code);
}

// u"abc" is four char16_t including its terminator, i.e. 8 bytes: the data a REG_SZ "abc" holds.
const std::string kAbc = Bytes(u"abc", 8);  // three characters and the NUL

class RegistryOpsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The static counter gives each test in the process its own key, and the process id keeps
        // concurrent test processes apart, e.g. "Software\ZsTest_RegOps_1234_1".
        static unsigned counter = 0;
        base_ = U16("Software\\ZsTest_RegOps_" + std::to_string(GetCurrentProcessId()) + "_" +
                    std::to_string(++counter));
    }
    void TearDown() override {
        // Every test's key is removed under both roots and in both views, whichever one it wrote
        // to.
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            DeleteTreeInView(root, base_, KEY_WOW64_64KEY);
            DeleteTreeInView(root, base_, KEY_WOW64_32KEY);
        }
    }

    // An empty `below` names base_ itself. key64 defaults to 0, the 32-bit view on 64-bit Windows.
    RegistryLocation At(HKEY root, const std::u16string& below, const std::u16string& value,
                        int32_t key64 = 0) const {
        RegistryLocation location;
        location.root = root;
        location.subKey = below.empty() ? base_ : base_ + u"\\" + below;
        location.valueName = value;
        location.key64 = key64;
        return location;
    }
    // An empty value name selects the key's default value.
    RegistryLocation User(const std::u16string& below, const std::u16string& value = u"") const {
        return At(HKEY_CURRENT_USER, below, value);
    }

    std::u16string base_;
};

TEST_F(RegistryOpsTest, WriteCreatesEveryMissingKeyOfThePath) {
    RegistryLocation location = User(u"A\\B\\C", u"Name");
    // The base key must not exist beforehand, so the intermediate keys checked below can only come
    // from the write.
    ASSERT_FALSE(KeyExists(HKEY_CURRENT_USER, base_));
    ASSERT_EQ(WriteRegistryString(&location, u"abc"), RESULT_OK);

    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, base_ + u"\\A"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, base_ + u"\\A\\B"));
    DWORD type = 0;
    std::string bytes;
    ASSERT_TRUE(QueryRaw(HKEY_CURRENT_USER, location.subKey, u"Name", 0, &type, &bytes));
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(bytes, kAbc);

    // A second write into the existing path replaces the value.
    ASSERT_EQ(WriteRegistryString(&location, u"xy"), RESULT_OK);
    ASSERT_TRUE(QueryRaw(HKEY_CURRENT_USER, location.subKey, u"Name", 0, &type, &bytes));
    // "xy" and its NUL are 6 bytes, shorter than the old 8, so no byte of the earlier value may
    // remain.
    EXPECT_EQ(bytes, Bytes(u"xy", 6));
}

TEST_F(RegistryOpsTest, PathBeginningWithBackslashFailsAndCreatesNothing) {
    RegistryLocation location;
    location.root = HKEY_CURRENT_USER;
    location.subKey = u"\\" + base_ + u"\\A";
    location.valueName = u"Name";
    // The leading backslash is refused before any key is opened or created, so base_ stays absent.
    EXPECT_EQ(WriteRegistryString(&location, u"abc"), ERR_FAILED);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, base_));
}

TEST_F(RegistryOpsTest, TypedFormsStoreTheirTypeAndBytes) {
    const unsigned char binary[] = {0x0A, 0x0B, 0x00, 0xFF};
    struct Case {
        const char16_t* name;
        ResultCode (*write)(const RegistryLocation*);
        DWORD type;
        std::string bytes;
    };
    // Each case writes through its own function, then reads back the exact type and bytes. An
    // empty string stores just its 2-byte NUL, a DWORD is stored little-endian (0x12345678 becomes
    // 78 56 34 12), and a null binary of length 0 stores an empty value.
    const Case cases[] = {
        {u"Text", [](const RegistryLocation* l) { return WriteRegistryString(l, u"abc"); }, REG_SZ,
         kAbc},
        {u"Empty", [](const RegistryLocation* l) { return WriteRegistryString(l, u""); }, REG_SZ,
         std::string(2, '\0')},
        {u"AllOnes", [](const RegistryLocation* l) { return WriteRegistryDword(l, 0xFFFFFFFFu); },
         REG_DWORD, std::string(4, '\xFF')},
        {u"Order", [](const RegistryLocation* l) { return WriteRegistryDword(l, 0x12345678u); },
         REG_DWORD, "\x78\x56\x34\x12"},
        {u"Bin",
         [](const RegistryLocation* l) {
             // A lambda without captures converts to the plain function pointer, so its bytes come
             // from a static array equal to `binary` above.
             static const unsigned char b[] = {0x0A, 0x0B, 0x00, 0xFF};
             return WriteRegistryBinary(l, b, sizeof(b));
         },
         REG_BINARY, Bytes(binary, sizeof(binary))},
        {u"NoBytes", [](const RegistryLocation* l) { return WriteRegistryBinary(l, nullptr, 0); },
         REG_BINARY, ""},
    };
    // All cases share the key "Typed" under different value names.
    for (const Case& c : cases) {
        RegistryLocation location = User(u"Typed", c.name);
        ASSERT_EQ(c.write(&location), RESULT_OK) << U8(c.name);
        DWORD type = 0;
        std::string bytes;
        ASSERT_TRUE(QueryRaw(HKEY_CURRENT_USER, location.subKey, c.name, 0, &type, &bytes))
            << U8(c.name);
        EXPECT_EQ(type, c.type) << U8(c.name);
        EXPECT_EQ(bytes, c.bytes) << U8(c.name);
    }
}

TEST_F(RegistryOpsTest, EmptyValueNameSetsTheDefaultValue) {
    RegistryLocation location = User(u"K", u"");
    ASSERT_EQ(WriteRegistryDword(&location, 7), RESULT_OK);
    DWORD type = 0;
    std::string bytes;
    ASSERT_TRUE(QueryRaw(HKEY_CURRENT_USER, location.subKey, u"", 0, &type, &bytes));
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    // 7 as four little-endian bytes.
    EXPECT_EQ(bytes, std::string("\x07\0\0\0", 4));
}

TEST_F(RegistryOpsTest, NullLocationAndNullRoot) {
    // The buffer and count are valid, so in the first group the null location is the only cause of
    // each rejection.
    uint32_t count = 10;
    char16_t buffer[10];
    EXPECT_EQ(WriteRegistryString(nullptr, u"x"), ERR_INVALID_PARAMETER);
    EXPECT_EQ(WriteRegistryDword(nullptr, 1), ERR_INVALID_PARAMETER);
    EXPECT_EQ(WriteRegistryBinary(nullptr, "x", 1), ERR_INVALID_PARAMETER);
    EXPECT_EQ(DeleteRegistryValue(nullptr), ERR_INVALID_PARAMETER);
    EXPECT_EQ(DeleteRegistryTree(nullptr), ERR_INVALID_PARAMETER);
    EXPECT_EQ(ReadRegistryString(nullptr, buffer, &count), ERR_INVALID_PARAMETER);

    // A root name that is not one of the five gives a null root; the registry
    // answers with the invalid-handle error.
    RegistryLocation location = At(RegistryRootKey(u"hkey_current_user"), u"K", u"Name");
    // The lower-case name is no root name because matching is case-sensitive, so At receives a
    // null root.
    ASSERT_EQ(location.root, nullptr);
    EXPECT_EQ(WriteRegistryString(&location, u"x"), static_cast<ResultCode>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(ReadRegistryString(&location, buffer, &count),
              static_cast<ResultCode>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(DeleteRegistryValue(&location), static_cast<ResultCode>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(DeleteRegistryTree(&location), static_cast<ResultCode>(ERROR_INVALID_HANDLE));
}

TEST_F(RegistryOpsTest, RootNamesGiveThePredefinedKeys) {
    // Each exact long name gives its predefined handle; the short form HKLM gives null.
    EXPECT_EQ(RegistryRootKey(u"HKEY_CLASSES_ROOT"), HKEY_CLASSES_ROOT);
    EXPECT_EQ(RegistryRootKey(u"HKEY_CURRENT_USER"), HKEY_CURRENT_USER);
    EXPECT_EQ(RegistryRootKey(u"HKEY_LOCAL_MACHINE"), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(RegistryRootKey(u"HKEY_USERS"), HKEY_USERS);
    EXPECT_EQ(RegistryRootKey(u"HKEY_CURRENT_CONFIG"), HKEY_CURRENT_CONFIG);
    EXPECT_EQ(RegistryRootKey(u"HKLM"), nullptr);
}

TEST_F(RegistryOpsTest, DeleteValueRemovesOnlyThatValue) {
    RegistryLocation keep = User(u"K", u"Keep");
    RegistryLocation gone = User(u"K", u"Gone");
    ASSERT_EQ(WriteRegistryDword(&keep, 1), RESULT_OK);
    ASSERT_EQ(WriteRegistryDword(&gone, 2), RESULT_OK);

    EXPECT_EQ(DeleteRegistryValue(&gone), RESULT_OK);
    EXPECT_FALSE(QueryRaw(HKEY_CURRENT_USER, gone.subKey, u"Gone", 0, nullptr, nullptr));
    EXPECT_TRUE(QueryRaw(HKEY_CURRENT_USER, keep.subKey, u"Keep", 0, nullptr, nullptr));

    // A second deletion, and a deletion under a key that does not exist, both report
    // ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(DeleteRegistryValue(&gone), static_cast<ResultCode>(ERROR_FILE_NOT_FOUND));
    RegistryLocation noKey = User(u"Missing", u"Gone");
    EXPECT_EQ(DeleteRegistryValue(&noKey), static_cast<ResultCode>(ERROR_FILE_NOT_FOUND));
    RegistryLocation noName = User(u"K", u"");
    // An empty value name is refused rather than deleting the default value, and the key itself is
    // left in place.
    EXPECT_EQ(DeleteRegistryValue(&noName), ERR_INVALID_PARAMETER);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, keep.subKey));
}

TEST_F(RegistryOpsTest, DeleteTreeRemovesNestedSubKeys) {
    // Leaves sit at different depths, with a value on T itself and a sibling next to T. The
    // deletion must remove T's whole subtree and nothing beside it.
    const char16_t* leaves[] = {u"T\\A\\A1\\A11", u"T\\A\\A1\\A12", u"T\\A\\A2",
                                u"T\\B\\B1\\B11\\B111", u"T\\C"};
    for (const char16_t* leaf : leaves) {
        RegistryLocation location = User(leaf, u"V");
        ASSERT_EQ(WriteRegistryString(&location, u"x"), RESULT_OK);
    }
    RegistryLocation onTop = User(u"T", u"V");
    ASSERT_EQ(WriteRegistryDword(&onTop, 1), RESULT_OK);
    RegistryLocation sibling = User(u"Sibling", u"V");
    ASSERT_EQ(WriteRegistryDword(&sibling, 1), RESULT_OK);

    // DeleteRegistryTree acts on the key path only; the value name plays no part.
    RegistryLocation tree = User(u"T", u"ignored");
    EXPECT_EQ(DeleteRegistryTree(&tree), RESULT_OK);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, base_ + u"\\T"));
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, sibling.subKey));

    EXPECT_EQ(DeleteRegistryTree(&tree), static_cast<ResultCode>(ERROR_FILE_NOT_FOUND));
    RegistryLocation empty;
    empty.root = HKEY_CURRENT_USER;
    // An empty subKey is refused with ERR_INVALID_PARAMETER rather than acting on the root itself.
    EXPECT_EQ(DeleteRegistryTree(&empty), ERR_INVALID_PARAMETER);
}

TEST_F(RegistryOpsTest, DeleteTreeAcceptsATrailingBackslash) {
    RegistryLocation leaf = User(u"T\\A\\B", u"V");
    ASSERT_EQ(WriteRegistryDword(&leaf, 1), RESULT_OK);
    // "T\" with its trailing backslash still names T.
    RegistryLocation tree = User(u"T\\", u"");
    EXPECT_EQ(DeleteRegistryTree(&tree), RESULT_OK);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, base_ + u"\\T"));
}

TEST_F(RegistryOpsTest, DeleteKeyRemovesOnlyAKeyWithoutSubKeys) {
    RegistryLocation leaf = User(u"P\\Leaf", u"V");
    ASSERT_EQ(WriteRegistryDword(&leaf, 1), RESULT_OK);
    const std::u16string parent = base_ + u"\\P";

    // A key that still has a subkey is not deleted, and its child survives. The last argument is
    // the view flag, as in RegistryDeleteMask.
    EXPECT_NE(DeleteRegistryKey(HKEY_CURRENT_USER, parent, 0), RESULT_OK);
    EXPECT_TRUE(KeyExists(HKEY_CURRENT_USER, leaf.subKey));
    EXPECT_EQ(DeleteRegistryKey(HKEY_CURRENT_USER, leaf.subKey, 0), RESULT_OK);
    EXPECT_FALSE(KeyExists(HKEY_CURRENT_USER, leaf.subKey));
    EXPECT_EQ(DeleteRegistryKey(HKEY_CURRENT_USER, leaf.subKey, 0),
              static_cast<ResultCode>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(DeleteRegistryKey(HKEY_CURRENT_USER, parent, 0), RESULT_OK);
}

TEST_F(RegistryOpsTest, ReadStringReportsTheCountAndCopiesTheBytes) {
    const std::u16string key = base_ + u"\\R";
    SetRaw(HKEY_CURRENT_USER, key, u"Abc", REG_SZ, kAbc);
    // The system counts a NUL that follows the given bytes into a string
    // value, so the text stored without one is followed by a non-NUL.
    SetRaw(HKEY_CURRENT_USER, key, u"NoNul", REG_SZ, Bytes(u"abcX", 8), 6);
    SetRaw(HKEY_CURRENT_USER, key, u"Empty", REG_SZ, "");
    SetRaw(HKEY_CURRENT_USER, key, u"Number", REG_DWORD, std::string("\x34\x12\0\0", 4));
    RegistryLocation location = User(u"R", u"Abc");

    uint32_t count = 0;
    // With both buffer and count null there is nowhere to report a size.
    EXPECT_EQ(ReadRegistryString(&location, nullptr, nullptr), ERR_INVALID_PARAMETER);
    // A null buffer asks only for the count: 8 stored bytes give 5, the same as
    // RegistryStringCount(8).
    ASSERT_EQ(ReadRegistryString(&location, nullptr, &count), RESULT_OK);
    EXPECT_EQ(count, 5u);  // characters and NUL as stored, plus one

    char16_t small[4] = {u'#', u'#', u'#', u'#'};
    count = 4;
    // Too small a count is answered with the needed count, 5, and the buffer is left untouched.
    EXPECT_EQ(ReadRegistryString(&location, small, &count), ERR_BUFFER_TOO_SMALL);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(std::u16string(small, 4), u"####");

    char16_t buffer[8];
    std::fill(buffer, buffer + 8, u'#');
    count = 5;
    ASSERT_EQ(ReadRegistryString(&location, buffer, &count), RESULT_OK);
    // The 8 stored bytes fill units 0 to 3 ("abc" and its NUL), a further NUL goes into unit 4,
    // and unit 5 keeps its '#'.
    EXPECT_EQ(std::u16string(buffer, 6), std::u16string(u"abc\0\0#", 6));

    // Text stored without its NUL still comes back terminated.
    location.valueName = u"NoNul";
    std::fill(buffer, buffer + 8, u'#');
    count = 8;
    ASSERT_EQ(ReadRegistryString(&location, buffer, &count), RESULT_OK);
    // 6 bytes give 3 units plus one, so count 4, and a NUL is written right after "abc".
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(std::u16string(buffer, 5), std::u16string(u"abc\0#", 5));

    location.valueName = u"Empty";
    count = 8;
    ASSERT_EQ(ReadRegistryString(&location, buffer, &count), RESULT_OK);
    // An empty value has 0 bytes, so the count stays 0.
    EXPECT_EQ(count, 0u);

    // The type is not examined: a number comes back as its raw bytes.
    location.valueName = u"Number";
    count = 8;
    ASSERT_EQ(ReadRegistryString(&location, buffer, &count), RESULT_OK);
    // The bytes 34 12 00 00 read as the units 0x1234 and 0, plus the added NUL, so the count is 3.
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(std::u16string(buffer, 3), std::u16string(u"\x1234\0\0", 3));

    location.valueName = u"Missing";
    EXPECT_EQ(ReadRegistryString(&location, buffer, &count),
              static_cast<ResultCode>(ERROR_FILE_NOT_FOUND));
    RegistryLocation noKey = User(u"Nowhere", u"Abc");
    EXPECT_EQ(ReadRegistryString(&noKey, buffer, &count),
              static_cast<ResultCode>(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryOpsTest, ReadStringTakesAtMost8192Bytes) {
    const std::u16string key = base_ + u"\\Big";
    // The two values sit one byte either side of the 8192-byte limit.
    SetRaw(HKEY_CURRENT_USER, key, u"Fits", REG_BINARY, std::string(8192, 'a'));
    SetRaw(HKEY_CURRENT_USER, key, u"TooLong", REG_BINARY, std::string(8193, 'a'));
    RegistryLocation location = User(u"Big", u"Fits");
    uint32_t count = 0;
    ASSERT_EQ(ReadRegistryString(&location, nullptr, &count), RESULT_OK);
    // 8192 bytes are 4096 units, plus one, giving 4097.
    EXPECT_EQ(count, 4097u);
    std::u16string buffer(4097, u'#');
    ASSERT_EQ(ReadRegistryString(&location, &buffer[0], &count), RESULT_OK);
    // Each pair of 'a' bytes reads as the unit 0x6161. The last data unit is at index 4095 and the
    // added NUL at 4096.
    EXPECT_EQ(buffer[4095], u'\x6161');
    EXPECT_EQ(buffer[4096], u'\0');

    location.valueName = u"TooLong";
    // One byte over the limit fails already at the size query with ERROR_MORE_DATA.
    EXPECT_EQ(ReadRegistryString(&location, nullptr, &count),
              static_cast<ResultCode>(ERROR_MORE_DATA));
}

// The two views of HKEY_LOCAL_MACHINE\Software are separate on 64-bit Windows;
// on 32-bit Windows there is one view and key64 changes nothing.
TEST_F(RegistryOpsTest, Key64SelectsTheRegistryView) {
    // When ZS_PREFIX_KIND names the prefix's bitness, the run must agree with IsWindows64, so a
    // prefix of the wrong kind fails here instead of quietly taking the other branch below.
    const char* kind = std::getenv("ZS_PREFIX_KIND");
    if (kind != nullptr && std::strcmp(kind, "win64") == 0) {
        ASSERT_TRUE(IsWindows64());
    }
    if (kind != nullptr && std::strcmp(kind, "win32") == 0) {
        ASSERT_FALSE(IsWindows64());
    }

    RegistryLocation in64 = At(HKEY_LOCAL_MACHINE, u"View", u"Name", 1);
    RegistryLocation in32 = At(HKEY_LOCAL_MACHINE, u"View", u"Name", 0);
    ASSERT_EQ(WriteRegistryString(&in64, u"sixty-four"), RESULT_OK);

    char16_t buffer[32];
    uint32_t count = 32;
    // With only one view the flag adds nothing to the access rights. The 32-bit location therefore
    // reads the value written through the 64-bit one and deletes the same key.
    if (!IsWindows64()) {
        EXPECT_EQ(RegistryAccessRights(true, 1), static_cast<REGSAM>(KEY_ALL_ACCESS));
        ASSERT_EQ(ReadRegistryString(&in32, buffer, &count), RESULT_OK);
        EXPECT_EQ(std::u16string(buffer), u"sixty-four");
        EXPECT_EQ(DeleteRegistryTree(&in32), RESULT_OK);
        EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, in64.subKey));
        return;
    }

    // On 64-bit Windows each setting of key64 carries its own view flag.
    EXPECT_EQ(RegistryAccessRights(true, 1), static_cast<REGSAM>(KEY_ALL_ACCESS | KEY_WOW64_64KEY));
    EXPECT_EQ(RegistryAccessRights(false, 0), static_cast<REGSAM>(KEY_READ | KEY_WOW64_32KEY));
    EXPECT_TRUE(QueryRaw(HKEY_LOCAL_MACHINE, in64.subKey, u"Name", KEY_WOW64_64KEY, nullptr, nullptr));
    // The key written with key64 1 exists only in the 64-bit view, so the 32-bit location finds
    // nothing.
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, in64.subKey, KEY_WOW64_32KEY));
    EXPECT_EQ(ReadRegistryString(&in32, buffer, &count),
              static_cast<ResultCode>(ERROR_FILE_NOT_FOUND));

    // The system's own tool sees the same split.
    const std::wstring query = L"reg.exe query \"HKLM\\" + Wide(in64.subKey) + L"\" /v Name";
    // reg.exe finds the value when asked for the 64-bit view and returns a non-zero exit code for
    // the 32-bit one.
    EXPECT_EQ(RunAndWait(query + L" /reg:64"), 0);
    EXPECT_NE(RunAndWait(query + L" /reg:32"), 0);

    // The same path in the 32-bit view now holds its own value, and each location reads back only
    // its own.
    ASSERT_EQ(WriteRegistryString(&in32, u"thirty-two"), RESULT_OK);
    count = 32;
    ASSERT_EQ(ReadRegistryString(&in32, buffer, &count), RESULT_OK);
    EXPECT_EQ(std::u16string(buffer), u"thirty-two");
    count = 32;
    ASSERT_EQ(ReadRegistryString(&in64, buffer, &count), RESULT_OK);
    EXPECT_EQ(std::u16string(buffer), u"sixty-four");

    // Deletions stay inside their view as well.
    EXPECT_EQ(DeleteRegistryValue(&in32), RESULT_OK);
    EXPECT_TRUE(QueryRaw(HKEY_LOCAL_MACHINE, in64.subKey, u"Name", KEY_WOW64_64KEY, nullptr, nullptr));
    // An empty `below` and empty name make this location the 32-bit base_ itself. Deleting it
    // leaves the 64-bit key, which is then removed with the view flag 1.
    RegistryLocation tree32 = At(HKEY_LOCAL_MACHINE, u"", u"", 0);
    EXPECT_EQ(DeleteRegistryTree(&tree32), RESULT_OK);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, base_, KEY_WOW64_32KEY));
    EXPECT_TRUE(KeyExists(HKEY_LOCAL_MACHINE, in64.subKey, KEY_WOW64_64KEY));
    EXPECT_EQ(DeleteRegistryKey(HKEY_LOCAL_MACHINE, in64.subKey, 1), RESULT_OK);
    EXPECT_FALSE(KeyExists(HKEY_LOCAL_MACHINE, in64.subKey, KEY_WOW64_64KEY));
}

}  // namespace
