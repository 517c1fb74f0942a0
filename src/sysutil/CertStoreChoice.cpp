/*
 * Maps a script's store name to the name and location the store is opened by, matching the
 * well-known names with an ASCII-only, case-ignoring compare.
 */
#include "sysutil/CertStore.h"

#include <initializer_list>

namespace {

// ASCII letters compared ignoring case; store names of other letters match
// only themselves.
bool EqualsIgnoringCase(const char16_t* text, const char16_t* upper) {
    for (; *text && *upper; ++text, ++upper) {
        char16_t c = *text;
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        if (c != *upper) return false;
    }
    return *text == 0 && *upper == 0;
}

}  // namespace

CertStoreChoice ChooseCertStore(const char16_t* storeName, bool perUser) {
    if (!storeName || !storeName[0] || EqualsIgnoringCase(storeName, u"MY")) {
        return {u"MY", CERT_STORE_LOCATION_CURRENT_USER};
    }
    for (const char16_t* machineStore : {u"ROOT", u"TRUST", u"CA"}) {
        if (EqualsIgnoringCase(storeName, machineStore)) {
            // The upper-case name from the list is returned, so "root" opens "ROOT"; a per-user
            // install keeps that store in the current user's location.
            return {machineStore, perUser ? CERT_STORE_LOCATION_CURRENT_USER : CERT_STORE_LOCATION_LOCAL_MACHINE};
        }
    }
    return {storeName, CERT_STORE_LOCATION_CURRENT_USER};
}
