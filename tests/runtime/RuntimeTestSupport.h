#pragma once
// Helpers shared by the runtime's tests: the record read back through the
// mapping's own name, a probe of whether another thread can take a mutex,
// and SIDs as text.
#include <windows.h>
#include <sddl.h>

#include <string>

#include "runtime/Namespace.h"

// A SID in its "S-1-..." form, or "?".
inline std::string SidText(PSID sid) {
    char* text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) return "?";
    std::string result(text);
    LocalFree(text);
    return result;
}

inline std::string ExpectedGuardName() {
    return "Local\\ZerpaneV2_Mutex_" + std::to_string(GetCurrentProcessId());
}

inline std::string ExpectedMappingName() {
    return "Local\\ZerpaneV2_MapFile_" + std::to_string(GetCurrentProcessId());
}

// Copies the record out of the mapping; false when the mapping does not exist.
inline bool ReadRecord(NamespaceRecord& record) {
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, ExpectedMappingName().c_str());
    if (mapping == nullptr) return false;
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(NamespaceRecord));
    if (view != nullptr) {
        record = *static_cast<const NamespaceRecord*>(view);
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return view != nullptr;
}

// True when a fresh thread can take `mutex` at once (it is not held).
inline bool MutexIsFree(HANDLE mutex) {
    struct Probe {
        static DWORD WINAPI Run(void* argument) {
            HANDLE m = static_cast<HANDLE>(argument);
            DWORD wait = WaitForSingleObject(m, 0);
            if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) ReleaseMutex(m);
            return wait == WAIT_OBJECT_0 ? 1 : 0;
        }
    };
    HANDLE thread = CreateThread(nullptr, 0, &Probe::Run, mutex, 0, nullptr);
    if (thread == nullptr) return false;
    WaitForSingleObject(thread, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(thread, &code);
    CloseHandle(thread);
    return code == 1;
}
