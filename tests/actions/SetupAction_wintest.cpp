/*
 * Checks the common steps of a setup action through the fixture's probe action, which counts its
 * attribute reads and its executions. Describe and Execute each parse the element first when it is
 * not yet parsed, so a parse failure is returned before the template or the work is looked at.
 * Describe then fills the template named after the action's kind, in the script's language. A
 * successful parse is kept until Parse is forced with 1, while a failed one is retried on every
 * call, and an action without an element refuses every call.
 */
#include <gtest/gtest.h>

#include <string>

#include "ActionFixture.h"

namespace {

// Three elements for the tests to index: a complete Probe, an element named Alias with only Src,
// and a Probe without Src; the en_us template repeats $[src] and adds an upper-case and an unknown
// placeholder.
const char kScript[] =
    "<SetupInfo><InstallDir>C:\\Program Files\\Hello</InstallDir></SetupInfo>"
    "<ActionDescString>"
    "<Probe><zh_cn>\xE5\xA4\x8D\xE5\x88\xB6 $[src]</zh_cn>"
    "<en_us>Copy $[src] to $[dest]; $[src] again, $[SRC] and $[size] as written</en_us></Probe>"
    "<Alias>the node's own name is not the template</Alias>"
    "</ActionDescString>"
    "<Action name=\"Insall\">"
    "<Probe Src=\"C:\\a.dll\" Dest=\"$(InstallDir)\\a.dll\"/>"
    "<Alias Src=\"x\"/>"
    "<Probe Dest=\"no source\"/>"
    "</Action>";

class SetupActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 0 from the load is success; the tests below rely on the description section and an
        // Insall list of exactly three elements.
        ASSERT_EQ(0u, script.loaded);
        ASSERT_NE(nullptr, script.descriptions);
        ASSERT_NE(nullptr, script.list);
        ASSERT_EQ(3u, script.list->ChildCount());
    }
    ScriptNode* Element(uint32_t index) { return script.list->ChildAt(index); }

    LoadedScript script{kScript};
    SetupContext context;
};

TEST_F(SetupActionTest, DescribeFillsTheTemplateOfTheKind) {
    ProbeAction action(Element(0));
    EncodedString out;
    ASSERT_EQ(0u, action.Describe(script.descriptions.get(), context, out));
    // Every occurrence of a known placeholder, case-sensitive; unknown ones
    // stay as written.
    EXPECT_EQ("Copy C:\\a.dll to C:\\Program Files\\Hello\\a.dll; C:\\a.dll again, $[SRC] and "
              "$[size] as written",
              Utf8(out));

    // The template of the kind, whatever the element's own name.
    ProbeAction alias(Element(1));
    ASSERT_EQ(0u, alias.Describe(script.descriptions.get(), context, out));
    // The Alias element has no Dest, so $[dest] is filled with nothing, giving "Copy x to ; x
    // again".
    EXPECT_EQ("Copy x to ; x again, $[SRC] and $[size] as written", Utf8(out));

    // The text in the language of the script.
    LoadedScript chinese(kScript, LANGUAGE_ZH_CN);
    // The same script loaded with LANGUAGE_ZH_CN takes the zh_cn text, which holds only $[src].
    ProbeAction zh(chinese.list->ChildAt(0));
    ASSERT_EQ(0u, zh.Describe(chinese.descriptions.get(), context, out));
    EXPECT_EQ("\xE5\xA4\x8D\xE5\x88\xB6 C:\\a.dll", Utf8(out));
}

TEST_F(SetupActionTest, DescribeWithoutTemplateIsIncompleteAndChangesNothing) {
    LoadedScript bare(
        "<ActionDescString><File>Copy $[src]</File></ActionDescString>"
        "<Action name=\"Insall\"><Probe Src=\"C:\\a.dll\"/></Action>");
    ASSERT_EQ(0u, bare.loaded);
    ProbeAction action(bare.list->ChildAt(0));
    // Prefilled so the test can see that a failing Describe leaves the output as it was; 65001 is
    // the UTF-8 code page.
    EncodedString out = EncodedString::FromWide(u"before", 65001);
    // The description section holds only a File template and none for Probe; a null section fails
    // the same way.
    EXPECT_EQ(ERR_SCRIPT_INCOMPLETE, action.Describe(bare.descriptions.get(), context, out));
    EXPECT_EQ("before", Utf8(out));
    EXPECT_EQ(ERR_SCRIPT_INCOMPLETE, action.Describe(nullptr, context, out));
    EXPECT_EQ("before", Utf8(out));
    // The element itself was read: only the template is missing.
    EXPECT_TRUE(action.IsParsed());
}

TEST_F(SetupActionTest, ParseFailureComesBeforeTheTemplate) {
    EncodedString out = EncodedString::FromWide(u"before", 65001);
    ProbeAction noSource(Element(2));
    EXPECT_EQ(ERR_XML_NO_ATTRIBUTE, noSource.Describe(script.descriptions.get(), context, out));
    EXPECT_EQ(ERR_XML_NO_ATTRIBUTE, noSource.Describe(nullptr, context, out));
    EXPECT_EQ(ERR_XML_NO_ATTRIBUTE, noSource.Execute(context));
    EXPECT_EQ("before", Utf8(out));
    EXPECT_FALSE(noSource.IsParsed());
    // A failed parse is tried again each time.
    EXPECT_EQ(3, noSource.reads);
    // Execute stopped at the failed parse, so the action never ran.
    EXPECT_EQ(0, noSource.executions);
}

TEST_F(SetupActionTest, AttributesAreReadOnceUnlessForced) {
    ProbeAction action(Element(0));
    EncodedString out;
    ASSERT_EQ(0u, action.Describe(script.descriptions.get(), context, out));
    ASSERT_EQ(0u, action.Execute(context));
    // A repeat runs Describe and Execute again on what was read.
    ASSERT_EQ(0u, action.Describe(script.descriptions.get(), context, out));
    ASSERT_EQ(0u, action.Execute(context));
    EXPECT_EQ(1, action.reads);
    EXPECT_EQ(2, action.executions);

    EXPECT_EQ(0u, action.Parse(0));
    EXPECT_EQ(0u, action.Parse(2));  // only 1 forces
    EXPECT_EQ(1, action.reads);
    EXPECT_EQ(0u, action.Parse(1));
    EXPECT_EQ(2, action.reads);

    // A forced read that fails leaves the action unparsed, so the next
    // Execute reads again instead of working on stale fields.
    action.failWith = ERR_INVALID_PARAMETER;
    EXPECT_EQ(ERR_INVALID_PARAMETER, action.Parse(1));
    EXPECT_FALSE(action.IsParsed());
    EXPECT_EQ(ERR_INVALID_PARAMETER, action.Execute(context));
    // Four reads: the first Describe, the forced Parse(1), the failed forced read, and this
    // Execute's retry.
    EXPECT_EQ(4, action.reads);
    action.failWith = RESULT_OK;
    EXPECT_EQ(0u, action.Execute(context));
    EXPECT_TRUE(action.IsParsed());
    // The retry succeeds as the fifth read and the action runs for the third time.
    EXPECT_EQ(5, action.reads);
    EXPECT_EQ(3, action.executions);
}

TEST_F(SetupActionTest, WithoutNodeNothingIsRead) {
    // A node whose element is null; it and a null node pointer are both refused without any read.
    ScriptNode elementless(nullptr, XML_ENCODING_UTF8, "en_us", nullptr);
    ScriptNode* nodes[] = {nullptr, &elementless};
    for (ScriptNode* node : nodes) {
        ProbeAction action(node);
        EncodedString out = EncodedString::FromWide(u"before", 65001);
        EXPECT_EQ(ERR_INVALID_PARAMETER, action.Parse(0));
        EXPECT_EQ(ERR_INVALID_PARAMETER, action.Parse(1));
        EXPECT_EQ(ERR_INVALID_PARAMETER, action.Describe(script.descriptions.get(), context, out));
        EXPECT_EQ(ERR_INVALID_PARAMETER, action.Execute(context));
        EXPECT_EQ("before", Utf8(out));
        EXPECT_EQ(0, action.reads);
        EXPECT_FALSE(action.IsParsed());
    }
}

}  // namespace
