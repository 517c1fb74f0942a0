// zs_restricted_run PROGRAM [ARGS...]: starts PROGRAM with ARGS under a
// restricted copy of this process's token in which the Administrators group
// is for denying only (as an administrator's token looks before its
// elevation), waits for it and ends with its exit code. Prints one line
// saying whether the restricted token still counts as an administrator's,
// so that a test can tell what the system really did.
//
// Exit codes of its own: 2 for no program, 3 when the token cannot be
// made, 4 when the program cannot be started.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// The handle is closed on every path that got one.
class Handle {
public:
    Handle() = default;
    ~Handle() {
        if (h_) CloseHandle(h_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE* Receive() { return &h_; }
    HANDLE Get() const { return h_; }

private:
    HANDLE h_ = nullptr;
};

std::wstring Quoted(const wchar_t* argument) {
    std::wstring text = argument;
    if (!text.empty() && text.find_first_of(L" \t\"") == std::wstring::npos) return text;
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : text) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out.push_back(c);
    }
    out.append(slashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: zs_restricted_run PROGRAM [ARGS...]\n");
        return 2;
    }
    Handle process;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY | TOKEN_ASSIGN_PRIMARY,
                          process.Receive())) {
        std::fprintf(stderr, "OpenProcessToken: %lu\n", GetLastError());
        return 3;
    }
    SID_IDENTIFIER_AUTHORITY authority = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&authority, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0,
                                  0, 0, &administrators)) {
        std::fprintf(stderr, "AllocateAndInitializeSid: %lu\n", GetLastError());
        return 3;
    }
    SID_AND_ATTRIBUTES denied = {administrators, 0};
    Handle restricted;
    const BOOL made =
        CreateRestrictedToken(process.Get(), DISABLE_MAX_PRIVILEGE, 1, &denied, 0, nullptr, 0, nullptr,
                              restricted.Receive());
    const DWORD madeError = GetLastError();
    BOOL member = FALSE;
    if (made) {
        // Membership is asked of an impersonation token.
        Handle impersonation;
        if (DuplicateToken(restricted.Get(), SecurityIdentification, impersonation.Receive()) &&
            !CheckTokenMembership(impersonation.Get(), administrators, &member))
            member = FALSE;
    }
    FreeSid(administrators);
    if (!made) {
        std::fprintf(stderr, "CreateRestrictedToken: %lu\n", madeError);
        return 3;
    }
    std::printf("restricted token: administrator=%d\n", member ? 1 : 0);
    std::fflush(stdout);

    std::wstring commandLine = Quoted(argv[1]);
    for (int i = 2; i < argc; ++i) commandLine += L" " + Quoted(argv[i]);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!CreateProcessAsUserW(restricted.Get(), nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                              nullptr, &startup, &started)) {
        std::fprintf(stderr, "CreateProcessAsUserW: %lu\n", GetLastError());
        return 4;
    }
    Handle thread, child;
    *thread.Receive() = started.hThread;
    *child.Receive() = started.hProcess;
    WaitForSingleObject(child.Get(), INFINITE);
    DWORD code = 4;
    if (!GetExitCodeProcess(child.Get(), &code)) code = 4;
    return static_cast<int>(code);
}
