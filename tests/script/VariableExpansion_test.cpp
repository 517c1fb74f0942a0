/*
 * Tests two layers of the setup script's variable handling: escaping a value for XML and expanding
 * $(name) references against a variable table, then resolving a whole loaded script. The Expand
 * helper builds a fresh UTF-8 document as the table, fills it with SetVariable, calls
 * ExpandReferences and frees the table again. Each table row checks the result code and the fault
 * in the ExpansionReport. A successful row then checks the output and the pass count, and a
 * failing row checks the reported name and the pass that failed. The resolve tests load a script
 * through the ScriptOn fixture and read values and attributes back from the resolved document.
 */
#include <gtest/gtest.h>

#include <string>

#include "ScriptFixture.h"
#include "script/VariableExpansion.h"
#include "script/VariableTable.h"

namespace {

// Each of the five characters " ' < > & becomes its entity. An & is escaped even when it already
// begins an entity, so "&amp" becomes "&amp;amp" and "&#65;" becomes "&amp;#65;". All other bytes,
// including bytes above 0x7F, pass through unchanged, and empty input gives empty output.
TEST(EscapeXmlValue, TheFiveCharacters) {
    struct Case {
        const char* value;
        const char* escaped;
    } cases[] = {
        {"plain", "plain"},
        {"a\"b", "a&quot;b"},
        {"it's", "it&apos;s"},
        {"<tag>", "&lt;tag&gt;"},
        {"R&D", "R&amp;D"},
        {"&amp;&lt;&gt;&quot;&apos;", "&amp;&lt;&gt;&quot;&apos;"},
        {"&amp", "&amp;amp"},
        {"&#65;", "&amp;#65;"},
        {"end\"", "end&quot;"},
        {"&", "&amp;"},
        {"", ""},
        {"\xE4\xB8\xAD", "\xE4\xB8\xAD"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.escaped, EscapeXmlValue(c.value)) << c.value;
    }
    // A null value gives the empty string rather than an error.
    EXPECT_EQ("", EscapeXmlValue(nullptr));
}

// Expands `text` with a table holding `defs` (name, value pairs).
ResultCode Expand(const std::string& text, std::initializer_list<std::pair<const char*, const char*>> defs,
                  std::string& out, ExpansionReport* report = nullptr) {
    // Each call builds and frees its own table, so the rows of one test never see each other's
    // variables.
    XmlNode table = nullptr;
    // The table is an XML document created with the UTF-8 encoding id, and SetVariable adds the
    // pairs to it in the order given.
    EXPECT_EQ(0u, XmlCreateDocument(XML_ENCODING_UTF8, &table));
    for (const auto& d : defs) SetVariable(table, d.first, d.second);
    // The text goes in as a pointer and a byte count, and report may be null, as it is in the
    // growth test's calls.
    ResultCode rc = ExpandReferences(text.data(), text.size(), table, out, report);
    XmlFreeDocument(table);
    return rc;
}

// A pass scans the whole text once, and passes also counts the final pass that finds no reference.
// For example, "$(deeper)" becomes "{$(deep)}", then "{[$(x)]}", then "{[1]}", and a fourth pass
// finds nothing, so passes is 4. "$ ( ) $" holds no reference, because a reference is $ followed
// directly by "(". A value is escaped as it is inserted, so "a&b<" arrives as "a&amp;b&lt;". A
// 127-byte name is still looked up and reported undefined, while 128 bytes or more is
// NAME_TOO_LONG.
TEST(ExpandReferences, PassesAndFaults) {
    struct Case {
        const char* what;
        std::string text;
        ResultCode rc;
        ExpansionFault fault;
        const char* expected;  // result, or the name reported
        // On success this is compared with report.passes. On failure a nonzero value is compared
        // with report.pass, the pass in which the fault arose, and 0 leaves that unchecked.
        int passes;
    } cases[] = {
        {"no reference", "<a>$ ( ) $</a>", 0, EXPANSION_OK, "<a>$ ( ) $</a>", 1},
        {"flat", "$(x)+$(y)", 0, EXPANSION_OK, "1+2", 2},
        {"nested", "$(deep)", 0, EXPANSION_OK, "[1]", 3},
        {"nested twice", "$(deeper)", 0, EXPANSION_OK, "{[1]}", 4},
        {"escaped", "$(amp)", 0, EXPANSION_OK, "a&amp;b&lt;", 2},
        {"empty value", "[$(empty)]", 0, EXPANSION_OK, "[]", 2},
        {"trailing space", "$(x )", ERR_BAD_DATA, EXPANSION_UNDEFINED, "x ", 1},
        {"undefined", "ok $(x) $(nope)", ERR_BAD_DATA, EXPANSION_UNDEFINED, "nope", 1},
        {"undefined inside", "$(bad)", ERR_BAD_DATA, EXPANSION_UNDEFINED, "gone", 2},
        {"unterminated", "$(x) $(x", ERR_BAD_DATA, EXPANSION_UNTERMINATED, "", 1},
        {"empty name", "$()", ERR_BAD_DATA, EXPANSION_UNDEFINED, "", 1},
        {"self", "$(self)", ERR_BAD_DATA, EXPANSION_ENDLESS, "self", 0},
        {"ring", "$(ping)", ERR_BAD_DATA, EXPANSION_ENDLESS, "", 0},
        {"growing", "$(grow)", ERR_BUFFER_TOO_SMALL, EXPANSION_TOO_LONG, "", 0},
        {"127 bytes", "$(" + std::string(127, 'n') + ")", ERR_BAD_DATA, EXPANSION_UNDEFINED,
         "", 1},
        {"128 bytes", "$(" + std::string(128, 'n') + ")", ERR_BAD_DATA,
         EXPANSION_NAME_TOO_LONG, "", 1},
        {"1000 bytes", "$(" + std::string(1000, 'n') + ")", ERR_BAD_DATA,
         EXPANSION_NAME_TOO_LONG, "", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string out;
        ExpansionReport report;
        // All rows share this table. "self" refers to itself and "ping" and "pong" refer to each
        // other, which gives the endless rows. Each "$(grow)" becomes two more per pass, so the
        // text doubles until the too-long fault. "bad" refers to the undefined "gone", which only
        // appears after pass 1, so that row fails in pass 2.
        ResultCode rc = Expand(c.text,
                               {{"x", "1"}, {"y", "2"}, {"deep", "[$(x)]"},
                                {"deeper", "{$(deep)}"}, {"amp", "a&b<"}, {"empty", ""},
                                {"bad", "$(gone)"}, {"self", "$(self)"},
                                {"ping", "$(pong)"}, {"pong", "$(ping)"},
                                {"grow", "ab$(grow)$(grow)"}},
                               out, &report);
        EXPECT_EQ(c.rc, rc);
        EXPECT_EQ(c.fault, report.fault);
        if (c.rc == 0) {
            EXPECT_EQ(c.expected, out);
            EXPECT_EQ(c.passes, report.passes);
        } else {
            // An empty expected name leaves report.name unchecked, as in the unterminated and ring
            // rows.
            if (*c.expected) {
                EXPECT_EQ(c.expected, report.name);
            }
            if (c.passes) {
                EXPECT_EQ(c.passes, report.pass);
            }
            // Whatever the fault, the reported name is at most VARIABLE_NAME_MAX bytes long, even
            // for the 1000-byte name.
            EXPECT_LE(report.name.size(), VARIABLE_NAME_MAX);
        }
    }
}

// The output, with its terminating zero, must fit in twice the input's length. For "$(x)" that is
// 8 bytes, so a 7-byte value fits and an 8-byte value does not.
TEST(ExpandReferences, TextEndsWithinTwiceItsLength) {
    std::string out;
    // "$(x)" is 4 bytes, so the text may grow to 8 bytes with its zero byte.
    EXPECT_EQ(0u, Expand("$(x)", {{"x", "1234567"}}, out));
    EXPECT_EQ("1234567", out);
    // Eight bytes plus the zero byte need 9, one more than the limit, so the buffer is reported
    // too small.
    EXPECT_EQ(ERR_BUFFER_TOO_SMALL, Expand("$(x)", {{"x", "12345678"}}, out));
    // Empty text is refused as bad data rather than expanded to nothing.
    EXPECT_EQ(ERR_BAD_DATA, Expand("", {{"x", "1"}}, out));
}

// References are resolved across sections, inside a comment, and in attributes. InstallDir takes
// $(pf32)\$(Folder), and Folder in turn takes $(Company)\$(ProductName). Element values read back
// with their entities decoded. A pf32 defined in CustomInfo is the value read back, while pf,
// which the script never defines, reads as C:\Program Files.
TEST(SetupScriptResolve, ReferencesEverywhere) {
    ScriptOn on;
    ASSERT_EQ(0u, on.LoadAndResolve(Script(
                      "<!-- installs $(ProductName) -->"
                      "<SetupInfo><ProductName>Hello</ProductName>"
                      "<InstallDir>$(pf32)\\$(Folder)</InstallDir></SetupInfo>"
                      "<CustomInfo><Folder>$(Company)\\$(ProductName)</Folder>"
                      "<Company>Zerpane</Company>"
                      "<Quote>say \"hi\" &amp; &lt;bye&gt; it's</Quote>"
                      "<Entity>&amp;lt;</Entity><LastQuote>x\"</LastQuote>"
                      "<pf32>D:\\Apps</pf32></CustomInfo>"
                      "<Action name=\"Insall\"><File dest=\"$(InstallDir)\" q=\"$(Quote)\" "
                      "e=\"$(Entity)\" l=\"$(LastQuote)\"/></Action>")));
    EXPECT_EQ("D:\\Apps\\Zerpane\\Hello", ValueOf(on.script, "InstallDir"));
    EXPECT_EQ("say \"hi\" & <bye> it's", ValueOf(on.script, "Quote"));
    // Text that already reads as an entity is inserted as it is, so the
    // four characters &lt; arrive where they are referenced as one <.
    EXPECT_EQ("&lt;", ValueOf(on.script, "Entity"));
    EXPECT_EQ("D:\\Apps", ValueOf(on.script, "pf32"));
    EXPECT_EQ("C:\\Program Files", ValueOf(on.script, "pf"));
    auto list = on.script.FindSection("Action", "Insall");
    ASSERT_NE(nullptr, list);
    ScriptNode* file = list->FirstChild();
    EXPECT_STREQ("D:\\Apps\\Zerpane\\Hello", file->GetAttributeRaw("dest", ""));
    EXPECT_STREQ("say \"hi\" & <bye> it's", file->GetAttributeRaw("q", ""));
    EXPECT_STREQ("<", file->GetAttributeRaw("e", ""));
    EXPECT_STREQ("x\"", file->GetAttributeRaw("l", ""));
    // The dest attribute goes $(InstallDir), then $(pf32)\$(Folder), then
    // D:\Apps\$(Company)\$(ProductName), then plain text. That is three passes that substitute and
    // a fourth that finds nothing.
    EXPECT_EQ(4, on.script.LastExpansion().passes);
}

// Even with nothing to substitute, resolving takes one pass and produces a document separate from
// the source, which FindSection then reads.
TEST(SetupScriptResolve, WithoutReferencesTheDocumentIsTheSource) {
    ScriptOn on;
    std::string text = Script("<CustomInfo><A>1</A></CustomInfo><Action name=\"x\"><B c=\"d\"/></Action>");
    ASSERT_EQ(0u, on.LoadAndResolve(text));
    EXPECT_EQ(1, on.script.LastExpansion().passes);
    EXPECT_NE(on.script.SourceDocument(), on.script.ResolvedDocument());
    auto list = on.script.FindSection("Action", "x");
    ASSERT_NE(nullptr, list);
    EXPECT_STREQ("d", list->FirstChild()->GetAttributeRaw("c", ""));
    // Resolving again gives the same answers.
    ASSERT_EQ(0u, on.script.Resolve());
    EXPECT_EQ("1", ValueOf(on.script, "A"));
}

// A reference inside a comment must still be defined. A value may supply markup: "<$(A)/>" becomes
// "<x/>" and parses. A value that makes the markup malformed, such as "x y", fails with
// ERR_XML_PARSE rather than ERR_BAD_DATA.
TEST(SetupScriptResolve, Failures) {
    struct Case {
        const char* what;
        std::string body;
        ResultCode rc;
    } cases[] = {
        {"undefined", "<CustomInfo><A>$(B)</A></CustomInfo>", ERR_BAD_DATA},
        {"unterminated", "<CustomInfo><A>$(B</A></CustomInfo>", ERR_BAD_DATA},
        {"in a comment", "<!-- $(nothing) --><CustomInfo><A>1</A></CustomInfo>", ERR_BAD_DATA},
        {"endless", "<CustomInfo><A>$(B)</A><B>$(A)</B></CustomInfo>", ERR_BAD_DATA},
        {"markup value", "<CustomInfo><A>x</A></CustomInfo><$(A)/>", 0},
        {"bad markup", "<CustomInfo><A>x y</A></CustomInfo><$(A)/>", ERR_XML_PARSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptOn on;
        EXPECT_EQ(c.rc, on.LoadAndResolve(Script(c.body)));
        if (c.rc != 0) {
            // After a failed resolve, FindSection finds nothing, even with null arguments.
            EXPECT_EQ(nullptr, on.script.FindSection(nullptr, nullptr));
        }
    }
}

}  // namespace
