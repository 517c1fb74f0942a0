// <StartProcess> and <KillProcess> with real processes. The programs they
// start and end are copies of this test executable: started with
// "--zs-child", it does one small job before the tests would run (see
// ChildMode below) and ends.
#include <gtest/gtest.h>
#include <windows.h>
#include <psapi.h>

#include <cctype>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "ActionFixture.h"
#include "TestSupport.h"
#include "WaitFor.h"
#include "actions/ActionFactory.h"
#include "actions/KillProcessAction.h"
#include "actions/StartProcessAction.h"
#include "appcore/SetupDialogLogic.h"
#include "script/XmlDocument.h"
#include "sysutil/Handles.h"

namespace {

// Child jobs, chosen by the command line:
//   --zs-child show PATH        writes the show state it was started with to PATH
//   --zs-child touch PATH MS    sleeps MS, then creates PATH
//   --zs-child sleep MS         sleeps MS
//   --zs-child await GO PATH MS waits until the file GO exists (at most MS),
//                               then creates PATH; without GO ends with 8
int RunChild(int argc, wchar_t** argv) {
    const std::wstring job = argv[2];
    if (job == L"show" && argc >= 4) {
        STARTUPINFOW info = {};
        info.cb = sizeof(info);
        GetStartupInfoW(&info);
        const int shown = (info.dwFlags & STARTF_USESHOWWINDOW) ? info.wShowWindow : -1;
        const std::string text = std::to_string(shown);
        HANDLE file = CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 3;
        DWORD written = 0;
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        CloseHandle(file);
        return 0;
    }
    if (job == L"touch" && argc >= 5) {
        Sleep(static_cast<DWORD>(_wtoi(argv[4])));
        HANDLE file = CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        return 0;
    }
    if (job == L"await" && argc >= 6) {
        const DWORD start = GetTickCount();
        while (GetFileAttributesW(argv[3]) == INVALID_FILE_ATTRIBUTES) {
            if (GetTickCount() - start > static_cast<DWORD>(_wtoi(argv[5]))) return 8;
            Sleep(20);
        }
        HANDLE file = CreateFileW(argv[4], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        return 0;
    }
    if (job == L"sleep" && argc >= 4) {
        Sleep(static_cast<DWORD>(_wtoi(argv[3])));
        return 0;
    }
    return 2;
}

// Runs before main: a child does its job and ends before any test starts.
struct ChildMode {
    ChildMode() {
        int argc = 0;
        wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
        if (argv != nullptr && argc >= 3 && std::wstring(argv[1]) == L"--zs-child") {
            ExitProcess(static_cast<UINT>(RunChild(argc, argv)));
        }
        LocalFree(argv);
    }
} childMode;

std::wstring W(const std::string& utf8) {
    std::u16string u = U16(utf8);
    return std::wstring(u.begin(), u.end());
}

std::string SelfPath() {
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring w(self);
    return U8(std::u16string(w.begin(), w.end()));
}

bool Exists(const std::string& path) { return GetFileAttributesW(W(path).c_str()) != INVALID_FILE_ATTRIBUTES; }

// A started child; ended when the owner goes if it still runs.
class Child {
public:
    bool Start(const std::string& exe, const std::string& arguments) {
        std::wstring commandLine = L"\"" + W(exe) + L"\" --zs-child " + W(arguments);
        STARTUPINFOW si = {};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessW(W(exe).c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                            &pi)) {
            return false;
        }
        CloseHandle(pi.hThread);
        process_.Reset(pi.hProcess);
        id_ = pi.dwProcessId;
        return true;
    }
    ~Child() {
        if (process_ && !Ended(0)) {
            TerminateProcess(process_.Get(), 1);
            WaitForSingleObject(process_.Get(), EndedProcessWait());
        }
    }
    bool Ended(DWORD ms) const { return WaitForSingleObject(process_.Get(), ms) == WAIT_OBJECT_0; }
    // Until its executable can be named the way process lists name it, a
    // process just created cannot be found by its path.
    bool WaitNamed() const {
        return WaitFor(
            [&] {
                HMODULE module = nullptr;
                DWORD needed = 0;
                wchar_t path[MAX_PATH];
                return EnumProcessModules(process_.Get(), &module, sizeof(module), &needed) &&
                       GetModuleFileNameExW(process_.Get(), module, path, MAX_PATH) != 0;
            },
            ScaledWait(10000));
    }
    DWORD Id() const { return id_; }

private:
    UniqueHandle process_;
    DWORD id_ = 0;
};

std::string ScriptBody(const std::string& elements) {
    return InstallListBody("<StartProcess><en_us>Start $[src]</en_us></StartProcess>"
                           "<KillProcess><en_us>End $[pname]</en_us></KillProcess>",
                           elements);
}

class ProcessActionsTest : public ::testing::Test {
protected:
    // Runs the one element through the action the factory makes for it.
    ResultCode Run(const std::string& element) {
        return ExecuteFirstElement(factory_, ScriptBody(element), context_);
    }

    // A copy of this executable at `relative` under the scratch directory.
    std::string Copy(const std::string& relative) {
        const std::string path = temp_.Path() + relative;
        const size_t slash = path.rfind('\\');
        CreateDirectoryW(W(path.substr(0, slash)).c_str(), nullptr);
        EXPECT_TRUE(CopyFileW(W(SelfPath()).c_str(), W(path).c_str(), FALSE)) << path;
        return path;
    }

    TempDir temp_;
    ActionFactory factory_;
    SetupContext context_;
};

TEST_F(ProcessActionsTest, ParseErrorsTable) {
    struct Case {
        const char* element;
        ResultCode expected;
    };
    const Case cases[] = {
        {"<StartProcess CmdLine=\"/S\"/>", ERR_XML_NO_ATTRIBUTE},
        {"<StartProcess Src=\"\"/>", ERR_INVALID_PARAMETER},
        {"<StartProcess Src=\"tool.exe\"/>", RESULT_OK},
        {"<KillProcess/>", ERR_SCRIPT_INCOMPLETE},
        {"<KillProcess Pid=\"0\"/>", ERR_SCRIPT_INCOMPLETE},
        {"<KillProcess Pid=\"abc\"/>", ERR_SCRIPT_INCOMPLETE},
        {"<KillProcess Name=\"\" Pid=\"12\"/>", ERR_INVALID_PARAMETER},
        {"<KillProcess Name=\"tool.exe\"/>", RESULT_OK},
        {"<KillProcess Pid=\" 12x\"/>", RESULT_OK},
    };
    for (const Case& c : cases) {
        LoadedScript script(ScriptBody(c.element));
        ASSERT_EQ(script.loaded, RESULT_OK) << c.element;
        std::unique_ptr<SetupAction> action(factory_.Create(script.list->ChildAt(0)));
        ASSERT_NE(action, nullptr) << c.element;
        EncodedString text;
        EXPECT_EQ(action->Describe(script.descriptions.get(), context_, text), c.expected) << c.element;
        EXPECT_EQ(action->IsParsed(), c.expected == RESULT_OK) << c.element;
        if (c.expected != RESULT_OK) {
            EXPECT_EQ(action->Execute(context_), c.expected) << c.element;
        }
    }
}

TEST_F(ProcessActionsTest, DescriptionsTable) {
    struct Case {
        const char* element;
        const char* expected;
    };
    const Case cases[] = {
        {"<StartProcess Src=\"C:\\App\\tool.exe\" CmdLine=\"/S\" Wait=\"false\"/>",
         "Start C:\\App\\tool.exe CmdLine=\"/S\" Silent=\"true\" Wait=\"false\""},
        {"<StartProcess Src=\"C:\\App\\tool.exe\"/>", "Start C:\\App\\tool.exe Silent=\"true\" Wait=\"true\""},
        {"<StartProcess Src=\"a.exe\" CmdLine=\"\" Silent=\"FALSE\" Wait=\"TRUE\"/>",
         "Start a.exe Silent=\"false\" Wait=\"true\""},
        {"<StartProcess Src=\"a.exe\" Silent=\"yes\" Wait=\"1\"/>", "Start a.exe Silent=\"false\" Wait=\"false\""},
        {"<KillProcess Name=\"C:\\App\\tool.exe\" Pid=\"99\"/>", "End C:\\App\\tool.exe"},
        {"<KillProcess Pid=\"1234\"/>", "End 1234"},
        {"<KillProcess Pid=\"-7\"/>", "End -7"},
    };
    for (const Case& c : cases) {
        LoadedScript script(ScriptBody(c.element));
        ASSERT_EQ(script.loaded, RESULT_OK) << c.element;
        std::unique_ptr<SetupAction> action(factory_.Create(script.list->ChildAt(0)));
        ASSERT_NE(action, nullptr) << c.element;
        EncodedString text;
        ASSERT_EQ(action->Describe(script.descriptions.get(), context_, text), RESULT_OK) << c.element;
        EXPECT_EQ(Utf8(text), c.expected);
    }
}

// "CmdLine" is UTF-8 even in a script of another encoding, where "Src" is
// read in the script's code page.
TEST_F(ProcessActionsTest, CommandLineIsReadAsUtf8WhateverTheScriptEncoding) {
    TypicalFolderProvider provider(false, LangIdOfLanguageCode(LANGUAGE_EN_US));
    SetupScript script(&provider);
    // "\xC3\xA9" is 'é' in UTF-8 and one other character in code page 936.
    const std::string text =
        "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<Config><Action name=\"Insall\">"
        "<StartProcess Src=\"\xC3\xA9.exe\" CmdLine=\"/n=\xC3\xA9\"/></Action></Config>\n";
    ASSERT_EQ(script.LoadFromMemory(text.data(), text.size()), RESULT_OK);
    script.SetFolderVariables("C:\\Temp\\ZerpaneV2Package_00001234\\");
    ASSERT_EQ(script.Resolve(), RESULT_OK);
    std::unique_ptr<ScriptNode> list(script.FindSection("Action", "Insall"));
    ASSERT_NE(list, nullptr);
    StartProcessAction action(list->ChildAt(0));
    ASSERT_EQ(action.Parse(0), RESULT_OK);
    EXPECT_EQ(action.CommandLine().WideString(), u"/n=\u00E9");
    EXPECT_EQ(action.Source().WideString().size(), 5u);  // one character, then ".exe"
    EXPECT_NE(action.Source().WideString(), u"\u00E9.exe");
}

// Without "Wait" the action waits for the program; with Wait="false" it
// returns while the program still runs.
TEST_F(ProcessActionsTest, StartProcessWaitsUnlessToldNotTo) {
    const std::string waited = temp_.Path() + "waited.txt";
    EXPECT_EQ(Run("<StartProcess Src=\"" + SelfPath() + "\" CmdLine=\"--zs-child touch &quot;" + waited +
                  "&quot; 1000\"/>"),
              RESULT_OK);
    EXPECT_TRUE(Exists(waited));

    // The program writes its marker only once the test has looked (the
    // file "go"), however slow the machine: an action that waited for it
    // would wait the whole minute and find no marker afterwards.
    const std::string go = temp_.Path() + "go";
    const std::string later = temp_.Path() + "later.txt";
    EXPECT_EQ(Run("<StartProcess Src=\"" + SelfPath() + "\" CmdLine=\"--zs-child await &quot;" + go +
                  "&quot; &quot;" + later + "&quot; 60000\" Wait=\"false\"/>"),
              RESULT_OK);
    EXPECT_FALSE(Exists(later));
    ASSERT_TRUE(WriteFileBytes(go, "go"));
    EXPECT_TRUE(WaitFor([&] { return Exists(later); }, ScaledWait(20000)));
}

// Hidden unless Silent says otherwise.
TEST_F(ProcessActionsTest, StartProcessStartsHiddenByDefault) {
    struct Case {
        const char* silent;  // null: no attribute
        int shown;
    };
    const Case cases[] = {{nullptr, SW_HIDE}, {"TRUE", SW_HIDE}, {"false", SW_SHOWNORMAL}};
    int n = 0;
    for (const Case& c : cases) {
        const std::string report = temp_.Path() + "show" + std::to_string(++n) + ".txt";
        std::string element = "<StartProcess Src=\"" + SelfPath() + "\" CmdLine=\"--zs-child show &quot;" + report +
                              "&quot;\"";
        if (c.silent) element += std::string(" Silent=\"") + c.silent + "\"";
        element += "/>";
        ASSERT_EQ(Run(element), RESULT_OK) << element;
        std::string shown;
        ASSERT_TRUE(ReadFileBytes(report, shown)) << element;
        EXPECT_EQ(shown, std::to_string(c.shown)) << element;
    }
}

// A program that is not there fails with the shell's error, and that
// failure ends a main list; one of <KillProcess> never does.
TEST_F(ProcessActionsTest, AMissingProgramFailsTheList) {
    const ResultCode rc = Run("<StartProcess Src=\"" + temp_.Path() + "missing.exe\" Wait=\"false\"/>");
    EXPECT_EQ(rc, static_cast<ResultCode>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(ProgressAnswer("StartProcess", rc), 1);
    EXPECT_EQ(ProgressAnswer("KillProcess", ERROR_TIMEOUT), 0);
}

// A bare name ends every process of that name wherever it lies; a full path
// (in any case) only those started from exactly that file.
TEST_F(ProcessActionsTest, KillProcessByNameAndByFullPath) {
    const std::string name = "zs_victim_" + std::to_string(GetCurrentProcessId()) + ".exe";
    const std::string inA = Copy("A\\" + name);
    const std::string inB = Copy("B\\" + name);
    const std::string other = Copy("A\\zs_bystander_" + std::to_string(GetCurrentProcessId()) + ".exe");
    Child a1, a2, b, bystander;
    ASSERT_TRUE(a1.Start(inA, "sleep 60000"));
    ASSERT_TRUE(a2.Start(inA, "sleep 60000"));
    ASSERT_TRUE(b.Start(inB, "sleep 60000"));
    ASSERT_TRUE(bystander.Start(other, "sleep 60000"));
    for (const Child* child : {&a1, &a2, &b, &bystander}) {
        ASSERT_TRUE(child->WaitNamed());
    }

    std::string upper = inA;
    for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(Run("<KillProcess Name=\"" + upper + "\"/>"), RESULT_OK);
    EXPECT_TRUE(a1.Ended(EndedProcessWait()));
    EXPECT_TRUE(a2.Ended(EndedProcessWait()));
    EXPECT_FALSE(b.Ended(0));

    EXPECT_EQ(Run("<KillProcess Name=\"" + name + "\"/>"), RESULT_OK);
    EXPECT_TRUE(b.Ended(EndedProcessWait()));
    EXPECT_FALSE(bystander.Ended(0));

    // Nothing left to end is no failure.
    EXPECT_EQ(Run("<KillProcess Name=\"" + name + "\"/>"), RESULT_OK);
    EXPECT_EQ(Run("<KillProcess Name=\"" + inA + "\"/>"), RESULT_OK);
}

TEST_F(ProcessActionsTest, KillProcessById) {
    Child child, bystander;
    ASSERT_TRUE(child.Start(SelfPath(), "sleep 60000"));
    ASSERT_TRUE(bystander.Start(SelfPath(), "sleep 60000"));
    EXPECT_EQ(Run("<KillProcess Pid=\"" + std::to_string(child.Id()) + "\"/>"), RESULT_OK);
    EXPECT_TRUE(child.Ended(EndedProcessWait()));
    EXPECT_FALSE(bystander.Ended(0));

    // An id that no process has: the system's error from opening it.
    HANDLE none = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, 0x7FFFFFF0);
    ASSERT_EQ(none, nullptr);
    const DWORD expected = GetLastError();
    EXPECT_EQ(Run("<KillProcess Pid=\"2147483632\"/>"), static_cast<ResultCode>(expected));
    EXPECT_NE(expected, 0u);
}

}  // namespace
