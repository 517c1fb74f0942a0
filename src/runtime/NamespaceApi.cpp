#include "runtime/NamespaceApi.h"

#include "runtime/NamespaceSecurity.h"

namespace {

typedef HANDLE(WINAPI* CreateBoundaryDescriptorAFunction)(LPCSTR, ULONG);
typedef BOOL(WINAPI* AddSIDToBoundaryDescriptorFunction)(HANDLE*, PSID);
typedef VOID(WINAPI* DeleteBoundaryDescriptorFunction)(HANDLE);
typedef HANDLE(WINAPI* CreatePrivateNamespaceAFunction)(LPSECURITY_ATTRIBUTES, LPVOID, LPCSTR);
typedef HANDLE(WINAPI* OpenPrivateNamespaceAFunction)(LPVOID, LPCSTR);
// ClosePrivateNamespace returns BOOLEAN, a single byte, unlike the BOOL of the others; its wrapper
// below converts it.
typedef BOOLEAN(WINAPI* ClosePrivateNamespaceFunction)(HANDLE, ULONG);

template <typename Function>
Function Find(HMODULE module, const char* name) {
    FARPROC address = GetProcAddress(module, name);
    // A missing export gives a null address and so a null function pointer, which the look-ups
    // then test.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(address));
}

class SystemNamespaceApi : public NamespaceApi {
public:
    HMODULE KernelModule() override { return GetModuleHandleW(L"kernel32"); }

    ResultCode FindCreateFunctions(HMODULE module) override {
        // Tested first, so on Wine no pointer is filled and no exported stub can ever be reached.
        if (RunningUnderWine()) return ERROR_CALL_NOT_IMPLEMENTED;
        createBoundary_ = Find<CreateBoundaryDescriptorAFunction>(module, "CreateBoundaryDescriptorA");
        deleteBoundary_ = Find<DeleteBoundaryDescriptorFunction>(module, "DeleteBoundaryDescriptor");
        addSid_ = Find<AddSIDToBoundaryDescriptorFunction>(module, "AddSIDToBoundaryDescriptor");
        createNamespace_ = Find<CreatePrivateNamespaceAFunction>(module, "CreatePrivateNamespaceA");
        openNamespace_ = Find<OpenPrivateNamespaceAFunction>(module, "OpenPrivateNamespaceA");
        // Any one of the five missing gives ERROR_PROC_NOT_FOUND; the pointers already found stay
        // stored.
        if (createBoundary_ == nullptr || deleteBoundary_ == nullptr || addSid_ == nullptr ||
            createNamespace_ == nullptr || openNamespace_ == nullptr)
            return ERROR_PROC_NOT_FOUND;
        return RESULT_OK;
    }

    bool FindCloseFunctions(HMODULE module) override {
        if (RunningUnderWine() || module == nullptr) return false;
        closeNamespace_ = Find<ClosePrivateNamespaceFunction>(module, "ClosePrivateNamespace");
        // deleteBoundary_ is looked up again here, so closing works even when FindCreateFunctions
        // never ran in this object.
        deleteBoundary_ = Find<DeleteBoundaryDescriptorFunction>(module, "DeleteBoundaryDescriptor");
        return closeNamespace_ != nullptr && deleteBoundary_ != nullptr;
    }

    HANDLE CreateBoundaryDescriptor(const char* name, ULONG flags) override {
        // Callable only after FindCreateFunctions returned 0; like the other wrappers it calls its
        // pointer without a null test.
        return createBoundary_(name, flags);
    }
    BOOL AddSidToBoundaryDescriptor(HANDLE* boundary, PSID sid) override {
        return addSid_(boundary, sid);
    }
    void DeleteBoundaryDescriptor(HANDLE boundary) override { deleteBoundary_(boundary); }
    HANDLE OpenPrivateNamespace(HANDLE boundary, const char* alias) override {
        return openNamespace_(boundary, alias);
    }
    HANDLE CreatePrivateNamespace(SECURITY_ATTRIBUTES* attributes, HANDLE boundary,
                                  const char* alias) override {
        return createNamespace_(attributes, boundary, alias);
    }
    BOOL ClosePrivateNamespace(HANDLE privateNamespace, ULONG flags) override {
        // Mapping the one-byte BOOLEAN to TRUE or FALSE keeps callers that compare with TRUE
        // correct.
        return closeNamespace_(privateNamespace, flags) ? TRUE : FALSE;
    }
    void LabelNamespace(HANDLE privateNamespace) override {
        ApplyLowIntegrityLabel(privateNamespace);
    }

private:
    // Written by the look-ups only; looking up twice gives the same values.
    CreateBoundaryDescriptorAFunction createBoundary_ = nullptr;
    DeleteBoundaryDescriptorFunction deleteBoundary_ = nullptr;
    AddSIDToBoundaryDescriptorFunction addSid_ = nullptr;
    CreatePrivateNamespaceAFunction createNamespace_ = nullptr;
    OpenPrivateNamespaceAFunction openNamespace_ = nullptr;
    ClosePrivateNamespaceFunction closeNamespace_ = nullptr;
};

SystemNamespaceApi g_systemApi;
NamespaceApi* g_api = nullptr;

}  // namespace

NamespaceApi& CurrentNamespaceApi() { return g_api != nullptr ? *g_api : g_systemApi; }

void SetNamespaceApi(NamespaceApi* api) { g_api = api; }

bool RunningUnderWine() {
    // ntdll is mapped into every Windows process, so GetModuleHandleW is enough and leaves no
    // reference to release.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}
