#pragma once
// The system calls behind the private object namespace, behind one interface
// so that the namespace's bookkeeping can run against a stand-in where the
// real calls are unavailable.
//
// The namespace functions exist from Windows Vista on and are looked up at
// run time. Wine exports them without implementing them (a call ends the
// process), so under Wine the system interface reports them with
// ERROR_CALL_NOT_IMPLEMENTED and never calls them; object names then go
// into the session's own namespace ("Local") instead of the private one.
#include <windows.h>

#include "ResultCode.h"

class NamespaceApi {
public:
    virtual ~NamespaceApi() = default;

    // The module in which the namespace functions are looked up (kernel32).
    virtual HMODULE KernelModule() = 0;
    // 0 when `module` has every function that creating the namespace
    // needs; otherwise the reason: ERROR_PROC_NOT_FOUND before Vista,
    // ERROR_CALL_NOT_IMPLEMENTED where they exist but do not work (Wine).
    virtual ResultCode FindCreateFunctions(HMODULE module) = 0;
    // True when `module` has the functions that closing the namespace needs.
    virtual bool FindCloseFunctions(HMODULE module) = 0;

    // The namespace functions themselves; each fails as its system
    // counterpart does (null or FALSE, with the thread's last error set).
    virtual HANDLE CreateBoundaryDescriptor(const char* name, ULONG flags) = 0;
    virtual BOOL AddSidToBoundaryDescriptor(HANDLE* boundary, PSID sid) = 0;
    virtual void DeleteBoundaryDescriptor(HANDLE boundary) = 0;
    virtual HANDLE OpenPrivateNamespace(HANDLE boundary, const char* alias) = 0;
    virtual HANDLE CreatePrivateNamespace(SECURITY_ATTRIBUTES* attributes, HANDLE boundary,
                                          const char* alias) = 0;
    virtual BOOL ClosePrivateNamespace(HANDLE privateNamespace, ULONG flags) = 0;

    // Gives a fresh namespace handle its low mandatory label; the outcome
    // does not matter to the caller.
    virtual void LabelNamespace(HANDLE privateNamespace) = 0;
};

// The interface in use: the system's unless a stand-in was set.
NamespaceApi& CurrentNamespaceApi();

// Sets a stand-in; null goes back to the system's interface.
void SetNamespaceApi(NamespaceApi* api);

// True when the process runs under Wine (ntdll exports wine_get_version).
bool RunningUnderWine();
