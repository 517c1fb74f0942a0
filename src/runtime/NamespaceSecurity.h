#pragma once
// Security of the private object namespace: who may use it, and the low
// mandatory label that lets processes of any integrity level in.
#include <windows.h>

#include <cstdint>

// Security attributes (not inheritable) whose DACL grants GENERIC_ALL to
// Authenticated Users (S-1-5-11) and to the mandatory-level SID S-1-16-4096,
// in this order. Attributes() is null when building them failed; Error()
// then tells why.
class NamespaceSecurity {
public:
    NamespaceSecurity();
    ~NamespaceSecurity();
    NamespaceSecurity(const NamespaceSecurity&) = delete;
    NamespaceSecurity& operator=(const NamespaceSecurity&) = delete;

    SECURITY_ATTRIBUTES* Attributes() { return ready_ ? &attributes_ : nullptr; }
    DWORD Error() const { return error_; }

private:
    PSID authenticatedUsers_ = nullptr;
    PSID mandatoryLevel_ = nullptr;
    PACL dacl_ = nullptr;
    SECURITY_DESCRIPTOR descriptor_;
    SECURITY_ATTRIBUTES attributes_;
    bool ready_ = false;
    DWORD error_ = 0;
};

// The SID of Authenticated Users (S-1-5-11), to be freed with FreeSid; null
// when it cannot be made.
PSID CreateAuthenticatedUsersSid();

// Applies the label of the descriptor "S:(ML;;NW;;;LW)" to a kernel object.
// Returns whether the system accepted it.
bool ApplyLowIntegrityLabel(HANDLE object);
