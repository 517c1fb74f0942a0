#include "runtime/Namespace.h"
#include "runtime/NamespaceApi.h"
#include "runtime/NamespaceSecurity.h"

namespace {

DWORD LastErrorOrFailure() {
    DWORD error = GetLastError();
    return error != 0 ? error : ERROR_GEN_FAILURE;
}

// The SID of Authenticated Users, freed when the owner goes.
class AuthenticatedUsersSid {
public:
    AuthenticatedUsersSid() : sid_(CreateAuthenticatedUsersSid()) {}
    ~AuthenticatedUsersSid() {
        if (sid_ != nullptr) FreeSid(sid_);
    }
    AuthenticatedUsersSid(const AuthenticatedUsersSid&) = delete;
    AuthenticatedUsersSid& operator=(const AuthenticatedUsersSid&) = delete;
    PSID Get() const { return sid_; }

private:
    PSID sid_;
};

}  // namespace

ResultCode CreateNamespace(NamespaceRecord& record) {
    NamespaceApi& api = CurrentNamespaceApi();
    HMODULE kernel = api.KernelModule();
    record.kernelModule = reinterpret_cast<uintptr_t>(kernel);
    ResultCode result = api.FindCreateFunctions(kernel);
    if (result != RESULT_OK) return result;

    HANDLE boundary = api.CreateBoundaryDescriptor(record.boundaryName, 0);
    if (boundary == nullptr) return LastErrorOrFailure();

    // Only a boundary that holds the SID matches the one other processes
    // build; without it the namespace would be a different one.
    AuthenticatedUsersSid users;
    if (users.Get() == nullptr || !api.AddSidToBoundaryDescriptor(&boundary, users.Get())) {
        result = LastErrorOrFailure();
        api.DeleteBoundaryDescriptor(boundary);
        return result;
    }
    record.boundary = reinterpret_cast<uintptr_t>(boundary);

    HANDLE privateNamespace = api.OpenPrivateNamespace(boundary, record.alias);
    if (privateNamespace == nullptr) {
        NamespaceSecurity security;
        if (security.Attributes() == nullptr) {
            result = security.Error();
        } else {
            privateNamespace = api.CreatePrivateNamespace(security.Attributes(), boundary, record.alias);
            if (privateNamespace == nullptr) result = LastErrorOrFailure();
        }
    }
    if (privateNamespace == nullptr) {
        // A deleted descriptor must not stay in the record, where the
        // shutdown would delete it a second time.
        api.DeleteBoundaryDescriptor(boundary);
        record.boundary = 0;
        return result;
    }

    record.privateNamespace = reinterpret_cast<uintptr_t>(privateNamespace);
    api.LabelNamespace(privateNamespace);
    return RESULT_OK;
}
