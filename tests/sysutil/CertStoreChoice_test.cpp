/*
 * Checks the store name and location that ChooseCertStore picks for each given name, both for a
 * machine-wide and for a per-user installation.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "sysutil/CertStore.h"

namespace {

TEST(CertStoreChoice, NamesAndLocations) {
    struct Case {
        const char16_t* given;
        const char* name;
        uint32_t location;
    } cases[] = {
        {nullptr, "MY", CERT_STORE_LOCATION_CURRENT_USER},
        {u"", "MY", CERT_STORE_LOCATION_CURRENT_USER},
        {u"my", "MY", CERT_STORE_LOCATION_CURRENT_USER},
        {u"root", "ROOT", CERT_STORE_LOCATION_LOCAL_MACHINE},
        {u"Root", "ROOT", CERT_STORE_LOCATION_LOCAL_MACHINE},
        {u"TRUST", "TRUST", CERT_STORE_LOCATION_LOCAL_MACHINE},
        {u"ca", "CA", CERT_STORE_LOCATION_LOCAL_MACHINE},
        {u"cA", "CA", CERT_STORE_LOCATION_LOCAL_MACHINE},
        // Near misses are names of their own, kept as written.
        {u"ROOTS", "ROOTS", CERT_STORE_LOCATION_CURRENT_USER},
        {u"CA ", "CA ", CERT_STORE_LOCATION_CURRENT_USER},
        {u"Vendor Store", "Vendor Store", CERT_STORE_LOCATION_CURRENT_USER},
        {u"\u00e9ROOT", "\xc3\xa9ROOT", CERT_STORE_LOCATION_CURRENT_USER},
    };
    for (const Case& c : cases) {
        CertStoreChoice choice = ChooseCertStore(c.given);
        // The name is converted to UTF-8 so it can be compared with the narrow expected text,
        // including the é case.
        EXPECT_EQ(c.name, U8(choice.name)) << c.name;
        EXPECT_EQ(c.location, choice.location) << c.name;
        // A per-user installation opens the same names in its user's
        // location, the machine's stores included.
        CertStoreChoice perUser = ChooseCertStore(c.given, true);
        EXPECT_EQ(c.name, U8(perUser.name)) << c.name;
        EXPECT_EQ(CERT_STORE_LOCATION_CURRENT_USER, perUser.location) << c.name;
    }
}

}  // namespace
