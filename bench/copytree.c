/* Benchmark helper (Windows): copies the directory tree FROM into TO with
 * one CopyFileW per file and one CreateDirectoryW per directory, the
 * least a program can do to put a tree in place.
 *   copytree FROM TO */
#include <windows.h>
#include <wchar.h>

static int copy_tree(const wchar_t *from, const wchar_t *to) {
    wchar_t pattern[MAX_PATH], a[MAX_PATH], b[MAX_PATH];
    WIN32_FIND_DATAW d;
    HANDLE find;
    int failed = 0;
    CreateDirectoryW(to, NULL);
    _snwprintf(pattern, MAX_PATH, L"%ls\\*", from);
    find = FindFirstFileW(pattern, &d);
    if (find == INVALID_HANDLE_VALUE) return 1;
    do {
        if (!wcscmp(d.cFileName, L".") || !wcscmp(d.cFileName, L"..")) continue;
        _snwprintf(a, MAX_PATH, L"%ls\\%ls", from, d.cFileName);
        _snwprintf(b, MAX_PATH, L"%ls\\%ls", to, d.cFileName);
        if (d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) failed |= copy_tree(a, b);
        else if (!CopyFileW(a, b, FALSE)) failed = 1;
    } while (FindNextFileW(find, &d));
    FindClose(find);
    return failed;
}

int wmain(int argc, wchar_t **argv) {
    if (argc != 3) return 2;
    return copy_tree(argv[1], argv[2]);
}
