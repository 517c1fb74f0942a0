#pragma once
// Pieces shared by the Windows tests of the system utilities: the helper
// programs built next to the test executable, files, started processes and
// the operations pending for the next restart.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "WaitFor.h"
#include "sysutil/Handles.h"

namespace systest {

inline const char16_t* U(const std::wstring& text) {
    return reinterpret_cast<const char16_t*>(text.c_str());
}

inline std::wstring W(const std::u16string& text) {
    return std::wstring(text.begin(), text.end());
}

// A file built next to the test executable (zs_proc_helper.exe, the
// version DLLs).
std::wstring BuiltFile(const wchar_t* name);

bool Exists(const std::wstring& path);
std::string ReadText(const std::wstring& path);
bool WriteText(const std::wstring& path, const std::string& text);

// A started helper program; ended (if still running) when the owner goes.
class Helper {
public:
    Helper() = default;
    ~Helper();
    Helper(Helper&&) = default;
    Helper& operator=(Helper&&) = default;
    bool Start(const std::wstring& exe, const std::wstring& arguments);
    bool WaitEnded(DWORD ms) const;
    DWORD ExitCode() const;
    DWORD Id() const { return id_; }

private:
    UniqueHandle process_;
    DWORD id_ = 0;
};

// One recorded operation for the next restart: `from` is moved to `to`, or
// deleted when `to` is empty. Paths as the system records them, without the
// "\??\" prefix.
struct PendingOperation {
    std::wstring from;
    std::wstring to;
};
std::vector<PendingOperation> PendingOperations();

// The recorded operations that name a path under `directory`, in order.
std::vector<PendingOperation> PendingOperationsUnder(const std::wstring& directory);

// Carries out the pending operations as a restart does (wineboot -r).
bool SimulateRestart();

}  // namespace systest
