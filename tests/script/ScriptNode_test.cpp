/*
 * Tests ScriptNode, the wrapper the script engine puts around XML elements, together with the
 * language helpers of ScriptLanguage. Tree parses a text, finds one top-level element and wraps
 * it, owning both the node and the document. The tests then call getters, localized text lookups
 * and child walks on that node. The language tests check which element names count as languages,
 * how Windows language ids map to names and codes, and which of a script's written languages is
 * chosen for a system language.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptFixture.h"
#include "script/ScriptNode.h"
#include "script/XmlDocument.h"

namespace {

// A document and the node tree of one of its top-level elements.
class Tree {
public:
    // If the element is missing, e stays null and the node has no element, as in WithoutAnElement.
    Tree(const std::string& text, const char* element, const char* language = "en_us",
         int encoding = XML_ENCODING_UTF8) {
        EXPECT_EQ(0u, XmlParse(text.c_str(), text.size(), &doc_));
        XmlNode e = nullptr;
        XmlFindChild(doc_, element, &e);
        root = new ScriptNode(e, encoding, language, nullptr);
    }
    // The node tree is deleted before the document it was built from is freed.
    ~Tree() {
        delete root;
        if (doc_) XmlFreeDocument(doc_);
    }
    // Copies are forbidden because two Trees would delete the same node and free the same
    // document.
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;
    ScriptNode* root;

private:
    XmlNode doc_ = nullptr;
};

// File has texts for three languages, DelFile is plain text, and Twice has the same language
// twice.
const char kDescriptions[] =
    "<ActionDescString>"
    "<File><zh_cn>\xE5\xA4\x8D\xE5\x88\xB6</zh_cn><zh_tw>\xE8\xA4\x87\xE8\xA3\xBD</zh_tw>"
    "<en_us>Copying</en_us></File>"
    "<DelFile>Deleting</DelFile>"
    "<Twice><en_us>first</en_us><en_us>second</en_us></Twice>"
    "</ActionDescString>";

TEST(ScriptNode, LocalizedTextByLanguage) {
    struct Case {
        const char* language;
        const char* expected;  // UTF-8; "preset" = output untouched
    } cases[] = {
        {"zh_cn", "\xE5\xA4\x8D\xE5\x88\xB6"}, {"en_us", "Copying"}, {"zh_tw", "\xE8\xA4\x87\xE8\xA3\xBD"},
        {"de_de", "preset"}, {"", "preset"}, {nullptr, "preset"}, {"en_us_too_long", "preset"},
    };
    // Languages without an exact element, and empty, null or over-long names, all leave the preset
    // text while still returning 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language ? c.language : "(null)");
        Tree tree(kDescriptions, "ActionDescString", c.language);
        EncodedString out = EncodedString::FromWide(u"preset", 65001);
        ASSERT_NE(nullptr, tree.root->FindChild("File"));
        EXPECT_EQ(0u, tree.root->FindChild("File")->GetLocalizedText(out));
        EXPECT_EQ(c.expected, Utf8(out));
        // A description written as text serves every language.
        EXPECT_EQ(0u, tree.root->FindChild("DelFile")->GetLocalizedText(out));
        EXPECT_EQ("Deleting", Utf8(out));
    }
    Tree tree(kDescriptions, "ActionDescString", "en_us");
    EncodedString out;
    // Of two en_us elements, the later one wins.
    tree.root->FindChild("Twice")->GetLocalizedText(out);
    EXPECT_EQ("second", Utf8(out));
}

TEST(ScriptNode, AttributeGetters) {
    Tree tree("<File a=\"TRUE\" b=\"yes\" c=\"-5\" d=\"0x10\" e=\"12abc\" f=\"abc\" g=\" 7\" "
              "h=\"99999999999\" t=\"\xE4\xB8\xAD\"/>",
              "File");
    ScriptNode* n = tree.root;
    struct BoolCase {
        const char* name;
        int def;
        int expected;
    } bools[] = {{"a", 0, 1}, {"b", 1, 0}, {"missing", 1, 1}, {"missing", 0, 0}, {"c", 1, 0}};
    for (const BoolCase& c : bools) {
        EXPECT_EQ(c.expected, n->GetAttributeBool(c.name, c.def)) << c.name;
    }

    struct IntCase {
        const char* name;
        int expected;
    } ints[] = {{"c", -5}, {"d", 0}, {"e", 12}, {"f", 42}, {"g", 7}, {"missing", 42},
                {"h", 2147483647}};
    // Parsing takes the leading digits after blanks and a sign. 0x10 stops at x and gives 0, 12abc
    // gives 12, text without digits gives the default 42, and 99999999999 is clamped to
    // 2147483647.
    for (const IntCase& c : ints) {
        EXPECT_EQ(c.expected, n->GetAttributeInt(c.name, 42)) << c.name;
    }

    EncodedString out = EncodedString::FromWide(u"preset", 65001);
    // A missing attribute is an error and leaves out untouched.
    EXPECT_EQ(ERR_XML_NO_ATTRIBUTE, n->GetAttribute("missing", out));
    EXPECT_EQ("preset", Utf8(out));
    EXPECT_EQ(0u, n->GetAttribute("t", out));
    EXPECT_EQ(u"\u4E2D", out.WideString());
    // Attribute names are case-sensitive: A does not find a, so the default comes back.
    EXPECT_STREQ("dflt", n->GetAttributeRaw("A", "dflt"));
    EXPECT_STREQ("-5", n->GetAttributeRaw("c", "dflt"));
}

TEST(ScriptNode, WithoutAnElement) {
    // Without an element, every getter succeeds or returns its default and leaves out alone; the
    // node has no name and no children.
    ScriptNode empty(nullptr, XML_ENCODING_UTF8, "en_us", nullptr);
    EncodedString out = EncodedString::FromWide(u"preset", 65001);
    EXPECT_EQ(0u, empty.GetAttribute("a", out));
    EXPECT_EQ(0u, empty.GetLocalizedText(out));
    EXPECT_EQ("preset", Utf8(out));
    EXPECT_EQ(3, empty.GetAttributeInt("a", 3));
    EXPECT_EQ(1, empty.GetAttributeBool("a", 1));
    EXPECT_EQ(nullptr, empty.Name());
    EXPECT_EQ(0u, empty.ChildCount());
    EXPECT_EQ(nullptr, empty.FirstChild());
}

TEST(ScriptNode, ChildrenAndCursor) {
    Tree tree("<Action name=\"Insall\">\n  some text\n  <KillProcess n=\"1\"/>\n"
              "  <!-- <File/> -->\n  <killprocess n=\"2\"/>more text<File><Sub/></File>\n"
              "</Action>",
              "Action");
    ScriptNode* list = tree.root;
    // Only elements count as children. The text and the commented-out File are skipped, and Sub
    // belongs to File, not to the list.
    ASSERT_EQ(3u, list->ChildCount());
    EXPECT_STREQ("Action", list->Name());

    // FirstChild and NextChild move a cursor kept in list, so only one walk over its children can
    // run at a time.
    ScriptNode* child = list->FirstChild();
    ASSERT_NE(nullptr, child);
    EXPECT_STREQ("KillProcess", child->Name());
    EXPECT_EQ(list, child->Parent());
    EXPECT_STREQ("killprocess", list->NextChild()->Name());
    ScriptNode* file = list->NextChild();
    ASSERT_NE(nullptr, file);
    EXPECT_EQ(1u, file->ChildCount());
    EXPECT_EQ(file, file->FirstChild()->Parent());
    // Past the end, NextChild keeps returning null.
    EXPECT_EQ(nullptr, list->NextChild());
    EXPECT_EQ(nullptr, list->NextChild());
    EXPECT_EQ(child, list->FirstChild());  // a new walk starts over

    // FindChild compares names with case and returns the first match, so KillProcess gives n=1 and
    // Killprocess finds nothing.
    EXPECT_EQ("1", std::string(list->FindChild("KillProcess")->GetAttributeRaw("n", "")));
    EXPECT_EQ(nullptr, list->FindChild("Killprocess"));
    EXPECT_EQ(nullptr, list->FindChild(nullptr));
}

TEST(ScriptNode, TextInGbkComesOutAsUtf16) {
    // "中文" in GBK, read with the script's code page.
    Tree tree("<?xml version=\"1.0\" encoding=\"gbk\"?><E v=\"\xD6\xD0\xCE\xC4\">\xD6\xD0</E>", "E",
              "zh_cn", XML_ENCODING_GBK);
    // The attribute and the text are both decoded with the script's code page; the encoded form is
    // UTF-8 whatever the document's encoding.
    EncodedString out;
    EXPECT_EQ(0u, tree.root->GetAttribute("v", out));
    EXPECT_EQ(u"\u4E2D\u6587", out.WideString());
    EXPECT_EQ(0u, tree.root->GetLocalizedText(out));
    EXPECT_EQ(u"\u4E2D", out.WideString());
    EXPECT_STREQ("\xE4\xB8\xAD", out.Encoded());  // the encoded form is UTF-8
}

TEST(ScriptLanguage, ShapeOfLanguageElements) {
    // A language name is two or three lower-case letters, an underscore, then two lower-case
    // letters or three digits. Upper case, hyphens, other lengths and trailing blanks all fail.
    for (const char* name : {"en_us", "de_de", "ja_jp", "fil_ph", "es_419", "zh_tw"})
        EXPECT_TRUE(IsLanguageElementName(name)) << name;
    for (const char* name : {"en", "en_US", "EN_us", "en-us", "e_us", "engl_us", "en_usa", "en_4", "en_41a",
                             "en_us ", "_us", "en_", "IDS_BTN_OK", "", "de_d3"})
        EXPECT_FALSE(IsLanguageElementName(name)) << name;
    EXPECT_FALSE(IsLanguageElementName(nullptr));
}

TEST(ScriptLanguage, NameOfTheSystemLanguage) {
    struct Case {
        uint16_t langId;
        const char* name;
    } cases[] = {
        {0x0407, "de_de"}, {0x0C07, "de_at"}, {0x0409, "en_us"}, {0x0809, "en_gb"}, {0x0804, "zh_cn"},
        {0x0404, "zh_tw"}, {0x0C04, "zh_hk"}, {0x1004, "zh_sg"}, {0x1404, "zh_mo"}, {0x0411, "ja_jp"},
        {0x040C, "fr_fr"}, {0x0416, "pt_br"}, {0x0816, "pt_pt"},
        // A region the table lacks keeps its language; an unknown language is nothing.
        {0x7C07, "de"}, {0x7C04, "zh"}, {0x0000, ""}, {0x03FF, ""},
    };
    // Names are language_region in lower case, derived from the language id.
    for (const Case& c : cases) EXPECT_EQ(c.name, LanguageNameOfLangId(c.langId)) << std::hex << c.langId;
}

TEST(ScriptLanguage, ChoiceAmongTheScriptsLanguages) {
    using Names = std::vector<std::string>;
    struct Case {
        const char* system;
        Names written;
        const char* chosen;
    } cases[] = {
        // The system's own language, else the same in another region.
        {"de_de", {"en_us", "de_de"}, "de_de"},
        {"de_de", {"en_us", "de_at"}, "de_at"},
        {"de_at", {"de_ch", "en_us", "de_de"}, "de_ch"},
        {"de", {"en_us", "de_de"}, "de_de"},
        // Else English, else the script's first language.
        {"de_de", {"zh_cn", "en_us"}, "en_us"},
        {"de_de", {"en_us"}, "en_us"},
        {"de_de", {"ja_jp"}, "ja_jp"},
        {"de_de", {"fr_fr", "ja_jp"}, "fr_fr"},
        {"", {"ja_jp", "en_us"}, "en_us"},
        {"de_de", {}, "en_us"},
        // The three languages of every older script keep their meaning.
        {"zh_cn", {"zh_cn", "zh_tw", "en_us"}, "zh_cn"},
        {"zh_tw", {"zh_cn", "zh_tw", "en_us"}, "zh_tw"},
        {"en_us", {"zh_cn", "zh_tw", "en_us"}, "en_us"},
        {"fr_fr", {"zh_cn", "zh_tw", "en_us"}, "en_us"},
        // Chinese: Hong Kong and Macao read Taiwan's characters, Singapore
        // the simplified ones.
        {"zh_hk", {"zh_cn", "zh_tw", "en_us"}, "zh_tw"},
        {"zh_mo", {"zh_cn", "zh_hk", "en_us"}, "zh_hk"},
        {"zh_sg", {"zh_tw", "zh_cn"}, "zh_cn"},
        {"zh_hk", {"zh_cn", "en_us"}, "zh_cn"},
        {"zh_tw", {"en_us", "zh_cn"}, "zh_cn"},
    };
    // written lists the script's languages in document order, and that order decides the fallback
    // to the first one.
    for (const Case& c : cases) {
        std::string written;
        for (const std::string& name : c.written) written += name + " ";
        EXPECT_EQ(c.chosen, ChooseTextLanguage(c.system, c.written)) << c.system << " among " << written;
    }
}

// Codes run from 0 to 10. zh_cn alone maps to 0 and the other Chinese regions to 2, while ids with
// no code of their own, such as 0x0409, 0x0416 and 0x0000, map to 1.
TEST(ScriptLanguage, CodeOfTheSystemLanguage) {
    struct Case {
        uint16_t langId;
        int code;
    } cases[] = {
        {0x0404, 2}, {0x0804, 0}, {0x0C04, 2}, {0x1004, 2}, {0x1404, 2}, {0x7C04, 1},
        {0x0004, 1}, {0x0401, 8}, {0x0407, 7}, {0x0807, 7}, {0x040C, 3}, {0x0411, 5},
        {0x0412, 9}, {0x0419, 4}, {0x0421, 6}, {0x043F, 10}, {0x0409, 1}, {0x0416, 1},
        {0x0000, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.code, LanguageCodeOfLangId(c.langId)) << std::hex << c.langId;
    }
    // Each code maps to a language id that maps back to the same code.
    for (int code = 0; code <= 10; ++code) {
        EXPECT_EQ(code, LanguageCodeOfLangId(LangIdOfLanguageCode(code)));
    }
}

}  // namespace
