/*
 * Tests SetTrustedSite and the add and remove trusted-site actions against fake zone managers,
 * against the system's own COM managers, and inside a run's change journal. SetTrustedSite reads
 * the trusted zone's attributes, clears the verification flag around the mapping call when it is
 * set, restores it whatever the call answers, and passes the call's HRESULT on as its result code.
 * With a journal open it first lists where the pattern is mapped and saves one undo record per
 * pattern; when that listing or the save fails, no mapping changes. UndoChange moves the pattern
 * back to its earlier zone, or removes it when it had none.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <urlmon.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ActionFixture.h"
#include "FakeZoneManagers.h"
#include "MemoryChangeJournal.h"
#include "UnderWine.h"
#include "actions/AddTrustedSiteAction.h"
#include "actions/DelTrustedSiteAction.h"
#include "sysutil/Handles.h"
#include "sysutil/TrustedSite.h"
#include "sysutil/ZoneMappingUndo.h"

using fakecom::FakeZoneManagers;
using Log = std::vector<std::string>;

namespace {

// The answer the tests use for a mapping that already exists; adding treats it as success,
// removing does not.
constexpr HRESULT kFileExists = HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);

// A script whose "Insall" list holds `elements`, with the two templates.
std::string ScriptBody(const std::string& elements) {
    return InstallListBody("<AddTrustedSite><en_us>Trust $[url] ($[name])</en_us></AddTrustedSite>"
                           "<DelTrustedSite><en_us>Distrust $[url]</en_us></DelTrustedSite>",
                           elements);
}

// Loads a script holding one element and builds the action on it; when the load fails or the list
// is empty, action stays null and Execute must not be called.
template <typename Action>
struct One {
    explicit One(const std::string& element) : script(ScriptBody(element)) {
        if (script.loaded == RESULT_OK && script.list && script.list->ChildAt(0))
            action.reset(new Action(script.list->ChildAt(0)));
    }
    ResultCode Execute() { return action->Execute(context); }

    LoadedScript script;
    SetupContext context;
    std::unique_ptr<Action> action;
};

TEST(SetTrustedSite, SwitchesVerificationOffAroundTheMappingAndBackOn) {
    struct Case {
        bool remove;
        HRESULT answer;
    } cases[] = {
        {false, S_OK}, {true, S_OK}, {false, kFileExists}, {false, E_ACCESSDENIED}, {true, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.remove) + " " + fakecom::Hex(c.answer));
        FakeZoneManagers fakes;
        // mapAnswer is what the fake's mapping call returns, and SetTrustedSite passes it on
        // unchanged as its result code.
        fakes.world.mapAnswer = c.answer;
        // A removal starts from the pattern already mapped in the trusted zone.
        if (c.remove) fakes.world.mapped.insert(L"http://*.example.com");
        EXPECT_EQ(static_cast<ResultCode>(c.answer), SetTrustedSite(u"http://*.example.com", c.remove));
        // The mapping is made while the flag is off, and the flag is back
        // whatever the mapping answered.
        const std::string mode = c.remove ? "1" : "0";
        // Zone 2 is the trusted zone and mode 0 adds, 1 removes; the flags drop from 0x47 to 0x43
        // for the call and return to 0x47 even when it failed.
        EXPECT_EQ(Log({"get 2", "set 2 0x43", "map 2 http://*.example.com " + mode + " while 0x43",
                       "set 2 0x47"}),
                  fakes.world.log);
        EXPECT_EQ(0x47u, fakes.world.flags);
        // Two COM objects are created per call and none remain live afterwards.
        EXPECT_EQ(2, fakes.world.created);
        EXPECT_EQ(0, fakes.world.live);
    }
}

TEST(SetTrustedSite, ZoneWithoutVerificationIsLeftAlone) {
    FakeZoneManagers fakes;
    // With the flags already 0x43 the verification bit is clear, so no set calls surround the
    // mapping.
    fakes.world.flags = 0x43;
    EXPECT_EQ(0u, SetTrustedSite(u"http://intranet", false));
    EXPECT_EQ(Log({"get 2", "map 2 http://intranet 0 while 0x43"}), fakes.world.log);

    // Attributes that cannot be read count as a zone without the flag.
    FakeZoneManagers unreadable;
    unreadable.world.getAttributesAnswer = E_FAIL;
    EXPECT_EQ(0u, SetTrustedSite(u"https://secure.example.com", false));
    EXPECT_EQ(Log({"get 2", "map 2 https://secure.example.com 0 while 0x47"}), unreadable.world.log);
    // No set calls are made, and the fake's flags stay at 0x47 with every object released.
    EXPECT_EQ(0x47u, unreadable.world.flags);
    EXPECT_EQ(0, unreadable.world.live);
}

TEST(SetTrustedSite, RefusesAnEmptyPatternAndPassesCreationFailuresOn) {
    {
        FakeZoneManagers fakes;
        // Empty and null patterns are refused before any COM object is created.
        EXPECT_EQ(ERR_INVALID_PARAMETER, SetTrustedSite(u"", false));
        EXPECT_EQ(ERR_INVALID_PARAMETER, SetTrustedSite(nullptr, true));
        EXPECT_EQ(0, fakes.world.created);
    }
    {
        FakeZoneManagers fakes;
        fakes.world.createSecurityAnswer = REGDB_E_CLASSNOTREG;
        // The failed creation's HRESULT becomes the result, and the failed object is not counted.
        EXPECT_EQ(static_cast<ResultCode>(REGDB_E_CLASSNOTREG), SetTrustedSite(u"http://a.example", false));
        EXPECT_EQ(0, fakes.world.created);
    }
    {
        FakeZoneManagers fakes;
        fakes.world.createZoneAnswer = E_OUTOFMEMORY;
        EXPECT_EQ(static_cast<ResultCode>(E_OUTOFMEMORY), SetTrustedSite(u"http://a.example", false));
        // One object was made and released before the second creation failed, and nothing was
        // called on it.
        EXPECT_EQ(1, fakes.world.created);
        EXPECT_EQ(0, fakes.world.live);
        EXPECT_TRUE(fakes.world.log.empty());
    }
}

TEST(TrustedSiteActions, AddingTwiceSucceedsAndOnlyAddingForgivesAnExistingMapping) {
    FakeZoneManagers fakes;
    One<AddTrustedSiteAction> add("<AddTrustedSite Url=\"http://*.pelmora.example\"/>");
    One<AddTrustedSiteAction> again("<AddTrustedSite Url=\"http://*.pelmora.example\"/>");
    // A non-secure pattern is only taken while verification is off; the
    // zone keeps requiring it for its other sites.
    EXPECT_EQ(0u, add.Execute());
    // The second add of the same pattern also answers 0; the pattern is held once and the flags
    // end at 0x47.
    EXPECT_EQ(0u, again.Execute());
    EXPECT_EQ(1u, fakes.world.mapped.count(L"http://*.pelmora.example"));
    EXPECT_EQ(0x47u, fakes.world.flags);

    One<DelTrustedSiteAction> del("<DelTrustedSite Url=\"http://*.pelmora.example\"/>");
    EXPECT_EQ(0u, del.Execute());
    EXPECT_TRUE(fakes.world.mapped.empty());

    // Removing keeps whatever the mapping call answers, ERROR_FILE_EXISTS
    // included; adding turns only that one answer into success.
    fakes.world.mapAnswer = kFileExists;
    One<DelTrustedSiteAction> delExisting("<DelTrustedSite Url=\"http://a.example\"/>");
    // Removing passes ERROR_FILE_EXISTS through unchanged.
    EXPECT_EQ(static_cast<ResultCode>(kFileExists), delExisting.Execute());
    fakes.world.mapAnswer = E_ACCESSDENIED;
    One<AddTrustedSiteAction> denied("<AddTrustedSite Url=\"http://a.example\"/>");
    // Any other failing answer is passed on by adding too, while the flags are still restored and
    // nothing stays live.
    EXPECT_EQ(static_cast<ResultCode>(E_ACCESSDENIED), denied.Execute());
    EXPECT_EQ(0x47u, fakes.world.flags);
    EXPECT_EQ(0, fakes.world.live);
}

TEST(TrustedSiteActions, ParseAndDescription) {
    struct Case {
        // Each case gives an element, the result both Describe and Execute must return, and the
        // expected text; the attribute name is matched case-sensitively, so url is missing, an
        // empty Url is invalid, and $[name] is left as written.
        const char* element;
        ResultCode result;
        const char* text;
    } cases[] = {
        {"<AddTrustedSite Url=\"http://*.example.com\"/>", 0, "Trust http://*.example.com ($[name])"},
        {"<DelTrustedSite Url=\"https://example.com\"/>", 0, "Distrust https://example.com"},
        {"<AddTrustedSite/>", ERR_XML_NO_ATTRIBUTE, ""},
        {"<DelTrustedSite url=\"http://a\"/>", ERR_XML_NO_ATTRIBUTE, ""},
        {"<AddTrustedSite Url=\"\"/>", ERR_INVALID_PARAMETER, ""},
        {"<DelTrustedSite Url=\"\"/>", ERR_INVALID_PARAMETER, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        LoadedScript script(ScriptBody(c.element));
        ASSERT_EQ(0u, script.loaded);
        ScriptNode* node = script.list->ChildAt(0);
        std::unique_ptr<SetupAction> action;
        // The action type is picked from the element's own name.
        if (std::string(node->Name()) == "AddTrustedSite")
            action.reset(new AddTrustedSiteAction(node));
        else
            action.reset(new DelTrustedSiteAction(node));
        SetupContext context;
        EncodedString out;
        EXPECT_EQ(c.result, action->Describe(script.descriptions.get(), context, out));
        // On failure the output stays empty.
        EXPECT_EQ(c.text, Utf8(out));
        // A malformed element fails before any COM object is made.
        FakeZoneManagers fakes;
        fakes.world.mapped.insert(L"https://example.com");
        // The pattern is mapped beforehand so the removal case has something to remove; both
        // managers are created only when the element parsed.
        EXPECT_EQ(c.result, action->Execute(context));
        EXPECT_EQ(c.result == 0 ? 2 : 0, fakes.world.created);
    }
    // Without its template the description fails and leaves the text alone.
    LoadedScript bare("<ActionDescString/><Action name=\"Insall\"><AddTrustedSite Url=\"http://a\"/></Action>");
    AddTrustedSiteAction action(bare.list->ChildAt(0));
    EncodedString out;
    out.AssignWide(u"before");
    // The description section is empty, so there is no AddTrustedSite template.
    EXPECT_EQ(ERR_SCRIPT_INCOMPLETE, action.Describe(bare.descriptions.get(), SetupContext(), out));
    EXPECT_EQ("before", Utf8(out));
}

// The system's own managers. Wine implements the zone attributes but
// answers E_NOTIMPL for the mapping itself; Windows makes the mapping and
// removes it again. Either way the zone's flags are what they were before.
// (The fakes above are where the mapping's success path is checked.)
DWORD TrustedZoneFlags() {
    CoInitScope com;
    ComPtr<IInternetZoneManager> zones;
    if (FAILED(CoCreateInstance(CLSID_InternetZoneManager, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IInternetZoneManager, zones.ReceiveVoid())))
        return 0xFFFFFFFFu;
    ZONEATTRIBUTES attributes = {};
    attributes.cbSize = sizeof(attributes);
    if (FAILED(zones->GetZoneAttributes(URLZONE_TRUSTED, &attributes))) return 0xFFFFFFFEu;
    return attributes.dwFlags;
}

TEST(TrustedSiteOnThisSystem, MappingAnswersAsTheSystemDoesAndTheZoneKeepsItsFlags) {
    // The answer expected from each of the four mapping calls below.
    const ResultCode answer = static_cast<ResultCode>(RunsUnderWine() ? E_NOTIMPL : S_OK);
    const DWORD before = TrustedZoneFlags();
    // Below 0xFFFFFFFE means both the manager and the attributes were read.
    ASSERT_LT(before, 0xFFFFFFFEu);
    // The verification flag is on, so the switch around the call is made.
    EXPECT_NE(0u, before & ZAFLAGS_REQUIRE_VERIFICATION);

    EXPECT_EQ(answer, SetTrustedSite(u"http://*.zs-test.example", false));
    // Read again after each call, the flags equal the first reading.
    EXPECT_EQ(before, TrustedZoneFlags());
    EXPECT_EQ(answer, SetTrustedSite(u"http://*.zs-test.example", true));
    EXPECT_EQ(before, TrustedZoneFlags());

    One<AddTrustedSiteAction> add("<AddTrustedSite Url=\"http://*.zs-test.example\"/>");
    EXPECT_EQ(answer, add.Execute());
    One<DelTrustedSiteAction> del("<DelTrustedSite Url=\"http://*.zs-test.example\"/>");
    EXPECT_EQ(answer, del.Execute());
    EXPECT_EQ(before, TrustedZoneFlags());
}

// ---- inside a run's transaction ---------------------------------------------

constexpr DWORD kNoZone = 0xFFFFFFFFu;
// The pattern as the fake stores it, wide for comparing with its sets; the u16 calls below pass
// the same text.
const wchar_t kPattern[] = L"http://*.pelmora.example";

// Every zone's patterns, leaving out zones that hold none.
std::map<DWORD, std::set<std::wstring>> Mappings(fakecom::ZoneWorld& world) {
    // Trusted-zone patterns live in world.mapped and other zones' in world.others; skipping empty
    // sets makes a zone the undo emptied compare equal to one never used.
    std::map<DWORD, std::set<std::wstring>> all;
    if (!world.mapped.empty()) all[URLZONE_TRUSTED] = world.mapped;
    for (auto& zone : world.others)
        if (!zone.second.empty()) all[zone.first] = zone.second;
    return all;
}

TEST(TrustedSiteUndo, TheRunsAddOrRemoveIsUndoneToTheMappingFromBefore) {
    struct Case {
        // Each case gives where the pattern is before the run and the first call's answer; the
        // record must hold whether it was mapped as Number(0) and its zone as Number(1), 0 when
        // unmapped.
        const char* what;
        bool remove;
        DWORD zoneBefore;  // kNoZone: no mapping
        ResultCode answer;
    } cases[] = {
        {"added", false, kNoZone, 0},
        {"removed", true, URLZONE_TRUSTED, 0},
        {"trusted already", false, URLZONE_TRUSTED, static_cast<ResultCode>(kFileExists)},
        {"in the intranet zone, added", false, URLZONE_INTRANET, static_cast<ResultCode>(kFileExists)},
        {"in the restricted zone, removed", true, URLZONE_UNTRUSTED, 0x80070002u},
        {"not there, removed", true, kNoZone, 0x80070002u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        FakeZoneManagers fakes;
        if (c.zoneBefore != kNoZone) fakes.world.Zone(c.zoneBefore).insert(kPattern);
        const auto before = Mappings(fakes.world);
        MemoryChangeJournal journal(dir.WidePath());
        EXPECT_EQ(c.answer, SetTrustedSite(u"http://*.pelmora.example", c.remove));
        // A second change of the run saves nothing more.
        SetTrustedSite(u"http://*.pelmora.example", !c.remove);
        // Only the first change of the pattern is recorded, so undoing returns to the state before
        // both calls.
        ASSERT_EQ(1u, journal.records.size());
        const UndoRecord& r = journal.records[0];
        EXPECT_EQ(UNDO_ZONE_MAPPING, r.kind);
        EXPECT_EQ(c.remove ? UNDO_CHANGE_REMOVE : UNDO_CHANGE_WRITE, r.change);
        EXPECT_EQ(u"http://*.pelmora.example", r.Text(0));
        EXPECT_EQ(c.zoneBefore != kNoZone ? 1u : 0u, r.Number(0));
        EXPECT_EQ(c.zoneBefore != kNoZone ? c.zoneBefore : 0u, r.Number(1));

        EXPECT_EQ(0u, journal.UndoAll());
        EXPECT_EQ(before, Mappings(fakes.world));
        // Again (an interrupted rollback): nothing left to do.
        fakes.world.log.clear();
        // The repeat only lists mappings: every logged call starts with "mappings " and no map or
        // set is made.
        EXPECT_EQ(0u, journal.UndoAll());
        EXPECT_EQ(before, Mappings(fakes.world));
        for (const std::string& call : fakes.world.log) EXPECT_EQ(0u, call.rfind("mappings ", 0)) << call;
        // Through all of it the trusted zone's flags end at 0x47 and every COM object is released.
        EXPECT_EQ(0x47u, fakes.world.flags);
        EXPECT_EQ(0, fakes.world.live);
    }
}

TEST(TrustedSiteUndo, TheUndoMovesThePatternBackToItsZoneAroundTheVerificationFlag) {
    FakeZoneManagers fakes;
    fakes.world.mapped.insert(kPattern);
    UndoRecord record;
    record.kind = UNDO_ZONE_MAPPING;
    record.texts.push_back(u"http://*.pelmora.example");
    // Number(0) = 1 says the pattern was mapped before and Number(1) names its zone, here the
    // intranet zone, while the fake now holds it in the trusted zone.
    record.numbers = {1, URLZONE_INTRANET};
    EXPECT_EQ(0u, UndoChange(record));
    EXPECT_EQ((std::map<DWORD, std::set<std::wstring>>{{URLZONE_INTRANET, {kPattern}}}), Mappings(fakes.world));
    // The undo lists zones 0 to 2 to find the pattern, removes it from zone 2 with verification
    // off, then reads zone 1's attributes and adds it there without switching any flag.
    EXPECT_EQ(Log({"mappings 0", "mappings 1", "mappings 2", "get 2", "set 2 0x43",
                   "map 2 http://*.pelmora.example 1 while 0x43", "set 2 0x47", "get 1",
                   "map 1 http://*.pelmora.example 0 while 0x47"}),
              fakes.world.log);

    // Records no run writes.
    UndoRecord zone9 = record;
    // Zone 9 and an empty pattern are both refused with ERR_BAD_DATA.
    zone9.numbers = {1, 9};
    UndoRecord noPattern = record;
    noPattern.texts = {u""};
    EXPECT_EQ(ERR_BAD_DATA, UndoChange(zone9));
    EXPECT_EQ(ERR_BAD_DATA, UndoChange(noPattern));
}

TEST(TrustedSiteUndo, NoMappingChangesWhenItsStateCannotBeSaved) {
    TempDir dir;
    {
        FakeZoneManagers fakes;
        MemoryChangeJournal journal(dir.WidePath());
        // The append fails, so SetTrustedSite returns its error having only listed mappings, and
        // the pattern is never mapped.
        journal.failAppend = ERROR_DISK_FULL;
        EXPECT_EQ(static_cast<ResultCode>(ERROR_DISK_FULL), SetTrustedSite(u"http://a.example", false));
        for (const std::string& call : fakes.world.log) EXPECT_EQ(0u, call.rfind("mappings ", 0)) << call;
        EXPECT_TRUE(fakes.world.mapped.empty());
    }
    {
        // The listing Wine does not implement: the mapping before is unknown.
        FakeZoneManagers fakes;
        fakes.world.mappingsAnswer = E_NOTIMPL;
        fakes.world.mapped.insert(L"http://a.example");
        MemoryChangeJournal journal(dir.WidePath());
        // The listing's E_NOTIMPL becomes the result; nothing is recorded and the existing mapping
        // stays.
        EXPECT_EQ(static_cast<ResultCode>(E_NOTIMPL), SetTrustedSite(u"http://a.example", true));
        EXPECT_EQ(Log({"mappings 0"}), fakes.world.log);
        EXPECT_TRUE(journal.records.empty());
        EXPECT_EQ(1u, fakes.world.mapped.size());
        EXPECT_EQ(0, fakes.world.live);
    }
}

// What the system's security manager answers for the listing: Wine lists
// no mappings (E_NOTIMPL), so inside a run the mapping is refused before
// anything changes; Windows lists them, and the run's mapping is undone.
TEST(TrustedSiteOnThisSystem, ARunsMappingIsSavedThroughTheSystemsListing) {
    {
        CoInitScope com;
        ComPtr<IInternetSecurityManager> security;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_InternetSecurityManager, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IInternetSecurityManager, security.ReceiveVoid()));
        // mapped starts true so the check shows FindZoneMapping clears it, under Wine even when
        // the listing answers E_NOTIMPL.
        bool mapped = true;
        DWORD zone = 0;
        EXPECT_EQ(RunsUnderWine() ? E_NOTIMPL : S_OK,
                  FindZoneMapping(security.Get(), L"http://*.zs-undo.example", mapped, zone));
        EXPECT_FALSE(mapped);
    }
    const DWORD before = TrustedZoneFlags();
    TempDir dir;
    MemoryChangeJournal journal(dir.WidePath());
    // Inside a journal the same call is refused under Wine before any change; on Windows it maps
    // and records, and UndoAll removes the mapping again.
    const ResultCode rc = SetTrustedSite(u"http://*.zs-undo.example", false);
    if (RunsUnderWine()) {
        EXPECT_EQ(static_cast<ResultCode>(E_NOTIMPL), rc);
        EXPECT_TRUE(journal.records.empty());
    } else {
        EXPECT_EQ(0u, rc);
        ASSERT_EQ(1u, journal.records.size());
        EXPECT_EQ(0u, journal.UndoAll());
        CoInitScope com;
        ComPtr<IInternetSecurityManager> security;
        ASSERT_EQ(S_OK, CoCreateInstance(CLSID_InternetSecurityManager, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IInternetSecurityManager, security.ReceiveVoid()));
        bool mapped = true;
        DWORD zone = 0;
        EXPECT_EQ(S_OK, FindZoneMapping(security.Get(), L"http://*.zs-undo.example", mapped, zone));
        EXPECT_FALSE(mapped);
    }
    // Either way the trusted zone's flags are back to what they were.
    EXPECT_EQ(before, TrustedZoneFlags());
}

}  // namespace
