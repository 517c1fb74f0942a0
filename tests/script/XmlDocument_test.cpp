/*
 * Tests a C-style XML API in which every call returns a ResultCode, 0 on success, and writes its
 * answers through out-pointers. A document is parsed from counted bytes or created with an
 * encoding id, and it owns every node handed out from it. Only the document itself can be passed
 * to XmlFreeDocument. The tests cover reading the declared encoding, exact-name child lookup,
 * element text, attributes in order, counting and listing child elements, appending children, and
 * mapping encoding ids to code pages. Doc wraps one parsed document so that it is freed at the end
 * of each test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "script/XmlDocument.h"

namespace {

// A parsed document freed at the end of the test.
class Doc {
public:
    // The parse result is kept in rc rather than acted on, so each test can assert on it first.
    explicit Doc(const std::string& text) { rc = XmlParse(text.c_str(), text.size(), &node); }
    ~Doc() {
        // Only a non-null document is freed, because XmlFreeDocument rejects nullptr with
        // ERR_INVALID_PARAMETER.
        if (node) XmlFreeDocument(node);
    }
    // Copying is deleted so the document is freed exactly once, by the one Doc that parsed it.
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;
    // The lookup's result code is ignored. c starts null and stays null when no child of that name
    // exists, as FindChildMatchesExactly shows.
    XmlNode Child(const char* name) const {
        XmlNode c = nullptr;
        XmlFindChild(node, name, &c);
        return c;
    }
    XmlNode node = nullptr;
    ResultCode rc = 0;
};

// The encoding name matches regardless of case ("utf-8", "gB18030"), but otherwise exactly. A
// trailing space, an empty name or an unlisted name gives XML_ENCODING_OTHER, and the call still
// succeeds.
TEST(XmlDocument, EncodingOfTheDeclaration) {
    struct Case {
        const char* declared;
        int id;
    } cases[] = {
        {"UTF-8", XML_ENCODING_UTF8},     {"utf-8", XML_ENCODING_UTF8},
        {"GBK", XML_ENCODING_GBK},        {"gB18030", XML_ENCODING_GB18030},
        {"GB2312", XML_ENCODING_GB2312},  {"ISO-8859-1", XML_ENCODING_OTHER},
        {"", XML_ENCODING_OTHER},         {"utf-8 ", XML_ENCODING_OTHER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.declared);
        Doc doc(std::string("<?xml version=\"1.0\" encoding=\"") + c.declared +
                "\"?><Config/>");
        ASSERT_EQ(0u, doc.rc);
        // 99 is no encoding id, so a match proves that the call wrote id.
        int id = 99;
        EXPECT_EQ(0u, XmlGetEncoding(doc.node, &id));
        EXPECT_EQ(c.id, id);
        // Asked through any node of the document, the answer is the same.
        id = 99;
        EXPECT_EQ(0u, XmlGetEncoding(doc.Child("Config"), &id));
        EXPECT_EQ(c.id, id);
    }
}

// The declaration only counts when it comes first. A comment before it, or no declaration at all,
// gives ERR_BAD_DATA and leaves id at 99. Null for either argument is rejected.
TEST(XmlDocument, DeclarationMustComeFirst) {
    int id = 99;
    Doc commentFirst("<!-- c --><?xml version=\"1.0\" encoding=\"utf-8\"?><Config/>");
    ASSERT_EQ(0u, commentFirst.rc);
    EXPECT_EQ(ERR_BAD_DATA, XmlGetEncoding(commentFirst.node, &id));
    Doc none("<Config/>");
    ASSERT_EQ(0u, none.rc);
    EXPECT_EQ(ERR_BAD_DATA, XmlGetEncoding(none.node, &id));
    EXPECT_EQ(99, id);
    EXPECT_EQ(ERR_INVALID_PARAMETER, XmlGetEncoding(nullptr, &id));
    EXPECT_EQ(ERR_INVALID_PARAMETER, XmlGetEncoding(none.node, nullptr));
}

// The text is the element's leading text only, so "x<y/>z" gives "x". Runs of blanks, newlines and
// tabs collapse to one space and the ends are trimmed, so "  a \n\t b  " gives "a b". An element
// without leading text succeeds with a null pointer.
TEST(XmlDocument, TextOfAnElement) {
    Doc doc("<r><empty/><nested><x/></nested><mixed>x<y/>z</mixed>"
            "<spaced>  a \n\t b  </spaced></r>");
    ASSERT_EQ(0u, doc.rc);
    XmlNode r = doc.Child("r");
    struct Case {
        const char* element;
        const char* text;  // nullptr: no text
    } cases[] = {{"empty", nullptr}, {"nested", nullptr}, {"mixed", "x"}, {"spaced", "a b"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        XmlNode e = nullptr;
        ASSERT_EQ(0u, XmlFindChild(r, c.element, &e));
        const char* text = "unset";
        EXPECT_EQ(0u, XmlGetText(e, &text));
        if (c.text)
            EXPECT_STREQ(c.text, text);
        else
            EXPECT_EQ(nullptr, text);
    }
    // Only elements have text.
    const char* text = nullptr;
    // The document node is no element, so asking it for text is rejected.
    EXPECT_EQ(ERR_INVALID_PARAMETER, XmlGetText(doc.node, &text));
}

// Names match exactly, case and trailing space included. No match still succeeds and writes
// nullptr, which the non-null starting value makes visible. Attribute names are matched the same
// way. A missing attribute gives ERR_XML_NO_ATTRIBUTE and nulls the value, and asking the document
// node for an attribute is rejected.
TEST(XmlDocument, FindChildMatchesExactly) {
    Doc doc("<?xml version=\"1.0\" encoding=\"utf-8\"?><Config a=\"1\"/>");
    ASSERT_EQ(0u, doc.rc);
    XmlNode found = reinterpret_cast<XmlNode>(1);
    EXPECT_EQ(0u, XmlFindChild(doc.node, "config", &found));
    EXPECT_EQ(nullptr, found);
    EXPECT_EQ(0u, XmlFindChild(doc.node, "Config ", &found));
    EXPECT_EQ(nullptr, found);
    EXPECT_EQ(0u, XmlFindChild(doc.node, "Config", &found));
    ASSERT_NE(nullptr, found);
    const char* name = nullptr;
    EXPECT_EQ(0u, XmlGetName(found, &name));
    EXPECT_STREQ("Config", name);
    EXPECT_EQ(ERR_INVALID_PARAMETER, XmlFindChild(nullptr, "Config", &found));

    const char* value = "preset";
    EXPECT_EQ(0u, XmlGetAttribute(found, "a", &value));
    EXPECT_STREQ("1", value);
    EXPECT_EQ(ERR_XML_NO_ATTRIBUTE, XmlGetAttribute(found, "A", &value));
    EXPECT_EQ(nullptr, value);
    EXPECT_EQ(ERR_INVALID_PARAMETER, XmlGetAttribute(doc.node, "a", &value));
}

// Text and comment children are skipped, so only a, b and c are counted.
TEST(XmlDocument, ChildElementsSkipOtherNodes) {
    Doc doc("<r>text<a/><!-- note --><b/>more<c/></r>");
    ASSERT_EQ(0u, doc.rc);
    XmlNode r = doc.Child("r");
    uint32_t count = 0;
    // A null array asks only for the count.
    ASSERT_EQ(0u, XmlGetChildElements(r, nullptr, &count));
    EXPECT_EQ(3u, count);

    XmlNode small[2] = {};
    count = 2;
    // An array too small for all the elements fails with ERR_BUFFER_TOO_SMALL. The count keeps its
    // value and nothing is written into the array.
    EXPECT_EQ(ERR_BUFFER_TOO_SMALL, XmlGetChildElements(r, small, &count));
    EXPECT_EQ(2u, count);
    EXPECT_EQ(nullptr, small[0]);

    XmlNode all[4] = {};
    count = 4;
    ASSERT_EQ(0u, XmlGetChildElements(r, all, &count));
    // With room to spare, count is lowered to the number written, and the elements come in
    // document order.
    ASSERT_EQ(3u, count);
    const char* names[] = {"a", "b", "c"};
    for (int i = 0; i < 3; ++i) {
        const char* name = nullptr;
        XmlGetName(all[i], &name);
        EXPECT_STREQ(names[i], name);
    }
    EXPECT_EQ(ERR_INVALID_PARAMETER, XmlGetChildElements(r, nullptr, nullptr));
}

// Exactly the counted bytes are parsed: 8 covers "<a>1</a>", so the trailing text is never seen. A
// count that includes the terminating zero is accepted too. A UTF-8 sequence cut off by the count
// fails to parse, and so does the same text with a zero byte counted after it.
TEST(XmlDocument, ParseTakesOnlyTheCountedBytes) {
    // Counted text followed by more markup that must not be seen.
    const char text[] = "<a>1</a>GARBAGE<";
    XmlNode doc = nullptr;
    EXPECT_EQ(0u, XmlParse(text, 8, &doc));
    ASSERT_NE(nullptr, doc);
    XmlFreeDocument(doc);
    // Terminated within the count: parsed as it is.
    const char terminated[] = "<a>1</a>";
    doc = nullptr;
    EXPECT_EQ(0u, XmlParse(terminated, sizeof terminated, &doc));
    XmlFreeDocument(doc);

    // A UTF-8 sequence cut off by the end of the text: the parser must not
    // step over the end.
    for (const char* cut : {"<?xml version=\"1.0\" encoding=\"utf-8\"?><a>\xE5\x88",
                            "<?xml version=\"1.0\" encoding=\"utf-8\"?><a b=\"\xF0",
                            "\xEF\xBB\xBF<a>\xE5"}) {
        std::string bytes(cut);
        doc = nullptr;
        EXPECT_EQ(ERR_XML_PARSE, XmlParse(bytes.data(), bytes.size(), &doc));
        bytes.push_back('\0');
        EXPECT_EQ(ERR_XML_PARSE, XmlParse(bytes.data(), bytes.size(), &doc));
    }

    XmlParseError error;
    doc = reinterpret_cast<XmlNode>(1);
    // The 11 bytes end at "</a>" on the second line, where the open <b> makes the close tag a
    // mismatch. The row is 2, the column is positive, the message is not empty, and the out
    // document is set to null.
    EXPECT_EQ(ERR_XML_PARSE, XmlParseWithError("<a>\n<b></a>", 11, &doc, &error));
    EXPECT_EQ(nullptr, doc);
    EXPECT_EQ(2, error.row);
    EXPECT_GT(error.column, 0);
    EXPECT_NE('\0', error.message[0]);
    // Empty input is a parse error, while a null pointer with a nonzero count is an invalid
    // parameter.
    EXPECT_EQ(ERR_XML_PARSE, XmlParse("", 0, &doc));
    EXPECT_EQ(ERR_INVALID_PARAMETER, XmlParse(nullptr, 3, &doc));
}

TEST(XmlDocument, FreeOnlyDocuments) {
    Doc doc("<r><a/></r>");
    ASSERT_EQ(0u, doc.rc);
    XmlNode r = doc.Child("r");
    // A child element is not a document and is refused. The document stays whole, as the count
    // afterwards shows.
    EXPECT_EQ(ERR_INVALID_PARAMETER, XmlFreeDocument(r));
    EXPECT_EQ(ERR_INVALID_PARAMETER, XmlFreeDocument(nullptr));
    // Still intact after the refused call.
    uint32_t count = 0;
    EXPECT_EQ(0u, XmlGetChildElements(r, nullptr, &count));
    EXPECT_EQ(1u, count);
}

// Ids 0 to 3 create documents whose declared names follow the names table, and XmlGetEncoding
// gives the same id back. XML_ENCODING_OTHER cannot be created: it gives ERR_BAD_DATA and nulls
// the out pointer.
TEST(XmlDocument, CreatedDocumentsNameTheirEncoding) {
    const char* names[] = {"utf-8", "gbk", "GB18030", "gb2312"};
    for (int id = 0; id < 4; ++id) {
        XmlNode doc = nullptr;
        ASSERT_EQ(0u, XmlCreateDocument(id, &doc));
        const char* name = nullptr;
        EXPECT_EQ(0u, XmlGetEncodingName(doc, &name));
        EXPECT_STREQ(names[id], name);
        int back = 99;
        EXPECT_EQ(0u, XmlGetEncoding(doc, &back));
        EXPECT_EQ(id, back);
        XmlFreeDocument(doc);
    }
    XmlNode doc = reinterpret_cast<XmlNode>(1);
    EXPECT_EQ(ERR_BAD_DATA, XmlCreateDocument(XML_ENCODING_OTHER, &doc));
    EXPECT_EQ(nullptr, doc);
}

// XmlAddChild appends, so FindChild returns the first "v". Null text makes an element without
// text. XmlSetText replaces existing text or gives text to a bare element. A null parent, name or
// text is rejected.
TEST(XmlDocument, AddChildAppendsAndSetTextReplaces) {
    XmlNode doc = nullptr;
    ASSERT_EQ(0u, XmlCreateDocument(XML_ENCODING_UTF8, &doc));
    XmlNode first = nullptr, second = nullptr, bare = nullptr;
    EXPECT_EQ(0u, XmlAddChild(doc, "v", "one", &first));
    EXPECT_EQ(0u, XmlAddChild(doc, "v", "two", &second));
    EXPECT_EQ(0u, XmlAddChild(doc, "bare", nullptr, &bare));
    EXPECT_NE(first, second);
    uint32_t count = 0;
    XmlGetChildElements(doc, nullptr, &count);
    EXPECT_EQ(3u, count);

    XmlNode found = nullptr;
    XmlFindChild(doc, "v", &found);
    EXPECT_EQ(first, found);
    const char* text = nullptr;
    EXPECT_EQ(0u, XmlSetText(first, "uno"));
    XmlGetText(first, &text);
    EXPECT_STREQ("uno", text);
    XmlGetText(bare, &text);
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(0u, XmlSetText(bare, "now"));
    XmlGetText(bare, &text);
    EXPECT_STREQ("now", text);

    EXPECT_EQ(ERR_INVALID_PARAMETER, XmlAddChild(nullptr, "x", nullptr, nullptr));
    EXPECT_EQ(ERR_INVALID_PARAMETER, XmlAddChild(doc, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERR_INVALID_PARAMETER, XmlSetText(first, nullptr));
    XmlFreeDocument(doc);
}

// Attributes come in document order, not sorted, so index 0 is b. An index equal to the count
// gives ERR_NOT_FOUND.
TEST(XmlDocument, AttributesInOrder) {
    Doc doc("<e b=\"2\" a=\"1\"/>");
    XmlNode e = doc.Child("e");
    uint32_t count = 0;
    ASSERT_EQ(0u, XmlGetAttributeCount(e, &count));
    ASSERT_EQ(2u, count);
    const char* name = nullptr;
    const char* value = nullptr;
    ASSERT_EQ(0u, XmlGetAttributeAt(e, 0, &name, &value));
    EXPECT_STREQ("b", name);
    EXPECT_STREQ("2", value);
    EXPECT_EQ(ERR_NOT_FOUND, XmlGetAttributeAt(e, 2, &name, &value));
}

// By the names table of the creation test, id 0 (utf-8) maps to 65001, and ids 1 to 3 (gbk,
// GB18030, gb2312) all map to 936. Ids outside 0 to 3 map to 0.
TEST(XmlDocument, CodePages) {
    EXPECT_EQ(65001u, CodePageOfEncoding(0));
    EXPECT_EQ(936u, CodePageOfEncoding(1));
    EXPECT_EQ(936u, CodePageOfEncoding(2));
    EXPECT_EQ(936u, CodePageOfEncoding(3));
    EXPECT_EQ(0u, CodePageOfEncoding(-1));
    EXPECT_EQ(0u, CodePageOfEncoding(4));
}

}  // namespace
