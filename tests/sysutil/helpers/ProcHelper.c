/* A small program that the process and file tests start:
 *   exit N            ends with exit code N
 *   sleep MS          sleeps, then ends with 0
 *   touch PATH MS     sleeps, then creates PATH and ends with 7
 *   window PATH MS    owns a hidden top-level window, and creates PATH.ready
 *                     once it has it; on WM_CLOSE creates PATH and ends with
 *                     42; after MS ends with 0
 *   hold PATH MS      keeps PATH open without sharing for MS
 *   load PATH MS      keeps the DLL PATH loaded for MS, and creates
 *                     PATH.loaded once it has it
 *   await GO PATH MS  waits until the file GO exists (at most MS), then
 *                     creates PATH and ends with 7; without GO ends with 8
 *   sibling NAME OUT  copies the file NAME beside its own executable to OUT
 *                     (a program that needs the files of its directory)
 *   /regserver, /unregserver
 *                     creates "<own path>.regserver" (".unregserver"), after
 *                     the milliseconds in ZS_HELPER_REGISTER_DELAY if set
 */
#include <windows.h>
#include <stdlib.h>

static const wchar_t* g_marker;

static void CreateMarker(const wchar_t* path) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

static int Exists(const wchar_t* path) { return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; }

/* PATH plus a suffix; 0 when it does not fit. */
static int WithSuffix(wchar_t* out, const wchar_t* path, const wchar_t* suffix) {
    if (lstrlenW(path) + lstrlenW(suffix) >= MAX_PATH + 16) return 0;
    lstrcpyW(out, path);
    lstrcatW(out, suffix);
    return 1;
}

static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        CreateMarker(g_marker);
        ExitProcess(42);
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

static int RunWindow(const wchar_t* marker, DWORD ms) {
    WNDCLASSW wc;
    HWND window;
    MSG msg;
    wchar_t ready[MAX_PATH + 8];
    DWORD start = GetTickCount();
    ZeroMemory(&wc, sizeof(wc));
    g_marker = marker;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = GetModuleHandleW(NULL);
    wc.lpszClassName = L"ZsProcHelperWindow";
    if (!RegisterClassW(&wc)) return 3;
    window = CreateWindowExW(0, wc.lpszClassName, L"zs helper", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                             NULL, NULL, wc.hInstance, NULL);
    if (window == NULL) return 4;
    /* Wine lists a window while CreateWindowEx makes it, even when it then
       fails for want of a display; only this marker says the window stays. */
    if (lstrlenW(marker) >= MAX_PATH) return 3;
    lstrcpyW(ready, marker);
    lstrcatW(ready, L".ready");
    CreateMarker(ready);
    while (GetTickCount() - start < ms) {
        while (PeekMessageW(&msg, NULL, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        MsgWaitForMultipleObjects(0, NULL, FALSE, 50, QS_ALLINPUT);
    }
    return 0;
}

int wmain(int argc, wchar_t** argv) {
    if (argc == 2 && (lstrcmpW(argv[1], L"/regserver") == 0 || lstrcmpW(argv[1], L"/unregserver") == 0)) {
        wchar_t marker[MAX_PATH + 16];
        DWORD length = GetModuleFileNameW(NULL, marker, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return 3;
        lstrcatW(marker, L".");
        lstrcatW(marker, argv[1] + 1);
        wchar_t delay[16];
        DWORD delayLength = GetEnvironmentVariableW(L"ZS_HELPER_REGISTER_DELAY", delay, 16);
        if (delayLength > 0 && delayLength < 16) Sleep((DWORD)_wtoi(delay));
        CreateMarker(marker);
        return 0;
    }
    if (argc < 3) return 2;
    if (lstrcmpW(argv[1], L"exit") == 0) return _wtoi(argv[2]);
    if (lstrcmpW(argv[1], L"sleep") == 0) {
        Sleep((DWORD)_wtoi(argv[2]));
        return 0;
    }
    if (argc < 4) return 2;
    if (lstrcmpW(argv[1], L"touch") == 0) {
        Sleep((DWORD)_wtoi(argv[3]));
        CreateMarker(argv[2]);
        return 7;
    }
    if (lstrcmpW(argv[1], L"await") == 0 && argc >= 5) {
        DWORD start = GetTickCount();
        DWORD limit = (DWORD)_wtoi(argv[4]);
        while (!Exists(argv[2])) {
            if (GetTickCount() - start > limit) return 8;
            Sleep(20);
        }
        CreateMarker(argv[3]);
        return 7;
    }
    if (lstrcmpW(argv[1], L"window") == 0) return RunWindow(argv[2], (DWORD)_wtoi(argv[3]));
    if (lstrcmpW(argv[1], L"hold") == 0) {
        HANDLE file = CreateFileW(argv[2], GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
        if (file == INVALID_HANDLE_VALUE) return 5;
        Sleep((DWORD)_wtoi(argv[3]));
        CloseHandle(file);
        return 0;
    }
    if (lstrcmpW(argv[1], L"sibling") == 0) {
        wchar_t from[MAX_PATH * 2];
        wchar_t* slash;
        DWORD length = GetModuleFileNameW(NULL, from, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return 3;
        slash = wcsrchr(from, L'\\');
        if (slash == NULL) return 3;
        lstrcpyW(slash + 1, argv[2]);
        return CopyFileW(from, argv[3], FALSE) ? 0 : 5;
    }
    if (lstrcmpW(argv[1], L"load") == 0) {
        wchar_t loaded[MAX_PATH + 16];
        HMODULE module = LoadLibraryW(argv[2]);
        if (module == NULL) return 6;
        if (!WithSuffix(loaded, argv[2], L".loaded")) return 3;
        CreateMarker(loaded);
        Sleep((DWORD)_wtoi(argv[3]));
        FreeLibrary(module);
        return 0;
    }
    return 2;
}
