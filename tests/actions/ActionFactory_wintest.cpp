/*
 * Tests how ActionFactory registers and finds kinds. Names match exactly and case-sensitively, the
 * first registration of a duplicate name wins, empty or null input is refused, a 257th kind is
 * refused, and long names are cut to 64 characters. Tree wraps a bare "<List>" document in a
 * ScriptNode, so elements can reach Create without a full setup script.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ActionFixture.h"
#include "actions/ActionFactory.h"
#include "script/XmlDocument.h"

namespace {

// A second kind, to tell which registration Create used.
class OtherProbeAction : public ProbeAction {
public:
    explicit OtherProbeAction(ScriptNode* node) : ProbeAction(node) {}
};

// A creator that yields no object; Create then answers null, as the Broken element checks.
SetupAction* CreateNothing(ScriptNode*) { return nullptr; }

// The node tree of a document's root element.
class Tree {
public:
    explicit Tree(const std::string& text) {
        EXPECT_EQ(0u, XmlParse(text.c_str(), text.size(), &doc_));
        XmlNode root = nullptr;
        // The root element must be named List, so Child indexes that element's children.
        EXPECT_EQ(0u, XmlFindChild(doc_, "List", &root));
        root_.reset(new ScriptNode(root, XML_ENCODING_UTF8, "en_us", nullptr));
    }
    ~Tree() {
        // The ScriptNode wraps a node of doc_, so it is destroyed before the document is freed.
        root_.reset();
        if (doc_) XmlFreeDocument(doc_);
    }
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    ScriptNode* Child(uint32_t index) const { return root_->ChildAt(index); }

private:
    XmlNode doc_ = nullptr;
    std::unique_ptr<ScriptNode> root_;
};

TEST(ActionFactory, CreatesByExactName) {
    ActionFactory factory;
    // The kinds a fresh factory registers itself, so the count check below does not depend on how
    // many there are.
    uint32_t builtIn = factory.Count();
    ASSERT_EQ(1, factory.Register("Probe", &CreateAction<ProbeAction>));
    // Register accepts a duplicate name: it answers 1, and Count grows by 4 for the four calls.
    // Lookup still stops at the first match.
    ASSERT_EQ(1, factory.Register("Probe", &CreateAction<OtherProbeAction>));  // never used
    ASSERT_EQ(1, factory.Register("Other", &CreateAction<OtherProbeAction>));
    ASSERT_EQ(1, factory.Register("Broken", &CreateNothing));
    EXPECT_EQ(builtIn + 4, factory.Count());

    LoadedScript script(
        "<Action name=\"Insall\">"
        "<Probe Src=\"a\"/><Other Src=\"b\"/><probe/><PROBE/><Probe2/><Prob/>"
        "<CreateUninstall/><file/><Broken/>"
        "</Action>");
    ASSERT_EQ(0u, script.loaded);
    // Nine children: two that match, four near-misses of a registered name, one unregistered name,
    // one lower-cased built-in name, and the creator that yields nothing.
    ASSERT_EQ(9u, script.list->ChildCount());

    // The first registration of a name wins.
    std::unique_ptr<SetupAction> probe(factory.Create(script.list->ChildAt(0)));
    ASSERT_NE(nullptr, probe);
    // The object is not an OtherProbeAction, which shows that the first "Probe" registration was
    // used.
    EXPECT_EQ(nullptr, dynamic_cast<OtherProbeAction*>(probe.get()));
    EXPECT_EQ(script.list->ChildAt(0), probe->Node());
    // Create only constructs the object; the element's attributes are not read until Parse runs.
    EXPECT_FALSE(probe->IsParsed());
    std::unique_ptr<SetupAction> other(factory.Create(script.list->ChildAt(1)));
    EXPECT_NE(nullptr, dynamic_cast<OtherProbeAction*>(other.get()));

    // Case, prefixes and extensions of a name do not match; names without a
    // kind (some scripts describe a CreateUninstall step that has none) give
    // nothing, and so does a creator that cannot allocate.
    for (uint32_t i = 2; i < 9; ++i) {
        SCOPED_TRACE(script.list->ChildAt(i)->Name());
        EXPECT_EQ(nullptr, factory.Create(script.list->ChildAt(i)));
    }
    // A null node and a node without an element both give null instead of being looked up.
    EXPECT_EQ(nullptr, factory.Create(nullptr));
    ScriptNode elementless(nullptr, XML_ENCODING_UTF8, "en_us", nullptr);
    EXPECT_EQ(nullptr, factory.Create(&elementless));
}

TEST(ActionFactory, RegisterRefusesWhatItCannotHold) {
    ActionFactory factory;
    uint32_t count = factory.Count();
    EXPECT_EQ(0, factory.Register("", &CreateAction<ProbeAction>));
    EXPECT_EQ(0, factory.Register(nullptr, &CreateAction<ProbeAction>));
    EXPECT_EQ(0, factory.Register("Probe", nullptr));
    EXPECT_EQ(count, factory.Count());

    // Fills the table up to kMaxKinds. Each name is "Kind" plus the current count, so every name
    // is new.
    while (factory.Count() < ActionFactory::kMaxKinds) {
        std::string name = "Kind" + std::to_string(factory.Count());
        ASSERT_EQ(1, factory.Register(name.c_str(), &CreateAction<ProbeAction>));
    }
    EXPECT_EQ(0, factory.Register("OneTooMany", &CreateAction<ProbeAction>));
    // The table stays at 256 after the refusal, which pins kMaxKinds to that number.
    EXPECT_EQ(256u, factory.Count());

    // The last kind that fitted is found; the refused one is not.
    Tree tree("<List><Kind255/><OneTooMany/></List>");
    std::unique_ptr<SetupAction> last(factory.Create(tree.Child(0)));
    EXPECT_NE(nullptr, last);
    EXPECT_EQ(nullptr, factory.Create(tree.Child(1)));
}

TEST(ActionFactory, LongNamesAreCutTo64Characters) {
    // 60 'N's then ten digits; name64 therefore ends in "0123".
    const std::string name70 = std::string(60, 'N') + "0123456789";
    const std::string name64 = name70.substr(0, 64);
    ActionFactory factory;
    ASSERT_EQ(1, factory.Register(name70.c_str(), &CreateAction<ProbeAction>));

    // Three elements: the first 64 characters, the full 70, and only 63.
    Tree tree("<List><" + name64 + "/><" + name70 + "/><" + name64.substr(0, 63) + "/></List>");
    std::unique_ptr<SetupAction> found(factory.Create(tree.Child(0)));
    // Found, so the stored name is the first 64 characters of the registered one.
    EXPECT_NE(nullptr, found);
    // The full 70-character name no longer matches the cut name, and a 63-character prefix does
    // not match either.
    EXPECT_EQ(nullptr, factory.Create(tree.Child(1)));
    EXPECT_EQ(nullptr, factory.Create(tree.Child(2)));
}

}  // namespace
