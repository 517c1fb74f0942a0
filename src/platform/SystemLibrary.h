#pragma once
// Loading DLLs from the system directory only. The installer runs elevated
// from folders it does not control (a download folder); a DLL that Windows
// does not always take from the system directory, planted next to the
// executable, would run with the installer's rights. So the executable
// imports statically only DLLs Windows always loads from the system
// directory, narrows the search of every later load to that directory, and
// takes the functions of any other DLL through LoadSystemLibrary.
#include <windows.h>

// Makes every later load without a full path search the system directory
// only (SetDefaultDllDirectories, where the system has it). The first thing
// the executable does.
void LimitDllSearchToSystemDirectory();

// Loads `fileName` (a bare file name such as L"version.dll") from the
// system directory, never from the executable's folder or the current
// directory. The module stays loaded until the process ends; null when it
// cannot be loaded, with GetLastError as the load left it.
HMODULE LoadSystemLibrary(const wchar_t* fileName);

// The address of `name` in the system DLL `fileName`, or null (with
// GetLastError set) when the DLL or the function is missing.
FARPROC SystemFunctionAddress(const wchar_t* fileName, const char* name);

// SystemFunctionAddress with the function's own type, taken from its
// declaration: SystemFunction<decltype(&VerQueryValueW)>(L"version.dll",
// "VerQueryValueW").
template <typename Function>
Function SystemFunction(const wchar_t* fileName, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(SystemFunctionAddress(fileName, name)));
}
