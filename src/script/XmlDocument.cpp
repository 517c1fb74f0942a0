// The XML document layer over TinyXML. This is the only file that sees the
// library: handles are its node pointers in disguise.
#include "script/XmlDocument.h"

#include <cstring>
#include <memory>
#include <new>

#include "platform/OutOfMemory.h"
#include "tinyxml.h"

namespace {

// Handles are the library's node pointers cast back and forth; nothing is allocated or checked
// here.
TiXmlNode* NodeOf(XmlNode node) { return reinterpret_cast<TiXmlNode*>(node); }
XmlNode HandleOf(TiXmlNode* node) { return reinterpret_cast<XmlNode>(node); }

// This gives null for the empty handle and for any node that is not an element, which is how the
// element-only functions refuse other kinds.
TiXmlElement* ElementOf(XmlNode node) { return node ? NodeOf(node)->ToElement() : nullptr; }

// Only ASCII A-Z are folded; every other byte, including those above 127, must match exactly.
bool SameTextIgnoringCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        unsigned char x = static_cast<unsigned char>(*a);
        unsigned char y = static_cast<unsigned char>(*b);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
        // This is reached only when both bytes are equal, so a zero means both texts ended
        // together.
        if (x == 0) return true;
    }
}

// The names written into new documents, by encoding id.
const char* const kEncodingNames[] = {"utf-8", "gbk", "GB18030", "gb2312"};

// The declaration that must open the node's document.
ResultCode FindDeclaration(XmlNode node, TiXmlDeclaration** declaration) {
    // Only the document's first child counts as its declaration; a comment or element before it
    // gives ERR_BAD_DATA.
    if (!node || !declaration) return ERR_INVALID_PARAMETER;
    TiXmlDocument* document = NodeOf(node)->GetDocument();
    if (!document) return ERR_INVALID_PARAMETER;
    TiXmlNode* first = document->FirstChild();
    TiXmlDeclaration* found = first ? first->ToDeclaration() : nullptr;
    if (!found) return ERR_BAD_DATA;
    *declaration = found;
    return RESULT_OK;
}

// Copies at most size - 1 bytes and always terminates, so `size` must be at least 1. A 200-byte
// message in a 128-byte field keeps its first 127 bytes, and a null source gives an empty string.
void CopyCut(char* to, size_t size, const char* from) {
    size_t n = from ? std::strlen(from) : 0;
    if (n >= size) n = size - 1;
    if (n) std::memcpy(to, from, n);
    to[n] = 0;
}

}  // namespace

uint32_t CodePageOfEncoding(int encoding) {
    switch (encoding) {
    case XML_ENCODING_UTF8: return 65001;
    // The three GB ids share one code page; XML_ENCODING_OTHER and any unlisted value give 0.
    case XML_ENCODING_GBK:
    case XML_ENCODING_GB18030:
    case XML_ENCODING_GB2312: return 936;
    default: return 0;
    }
}

ResultCode XmlParseWithError(const char* text, size_t length, XmlNode* document,
                             XmlParseError* error) {
    // The error is cleared before the arguments are checked, so the caller reads zeros even after
    // ERR_INVALID_PARAMETER.
    if (error) {
        error->row = 0;
        error->column = 0;
        error->message[0] = 0;
    }
    if (!text || !document) return ERR_INVALID_PARAMETER;
    *document = nullptr;

    // The library wants a terminated text, and after a UTF-8 lead byte it
    // steps over as many bytes as the sequence should have, terminator or
    // not. So it always parses a private copy with a few zero bytes behind
    // the text, enough for the longest sequence: never the caller's buffer,
    // and never beyond the copy.
    constexpr size_t kPadding = 8;
    // This keeps length + kPadding from wrapping around.
    if (length > static_cast<size_t>(-1) - kPadding) return ERR_OUT_OF_MEMORY;
    std::unique_ptr<char[]> copy(new (std::nothrow) char[length + kPadding]);
    if (!copy) return ERR_OUT_OF_MEMORY;
    if (length) std::memcpy(copy.get(), text, length);
    // A zero inside the counted bytes still ends the text there for the parser.
    std::memset(copy.get() + length, 0, kPadding);
    const char* terminated = copy.get();

    ZS_TRY_ALLOCATION {
        std::unique_ptr<TiXmlDocument> parsed(new TiXmlDocument());
        parsed->Parse(terminated, nullptr, TIXML_DEFAULT_ENCODING);
        if (parsed->Error()) {
            if (error) {
                error->row = parsed->ErrorRow();
                error->column = parsed->ErrorCol();
                CopyCut(error->message, sizeof error->message, parsed->ErrorDesc());
            }
            // On failure `parsed` frees the partial document, and *document stays null as set
            // above.
            return ERR_XML_PARSE;
        }
        *document = HandleOf(parsed.release());
        return RESULT_OK;
    } ZS_ON_OUT_OF_MEMORY {
        return ERR_OUT_OF_MEMORY;
    }
}

// This is XmlParseWithError without the position of a failure.
ResultCode XmlParse(const char* text, size_t length, XmlNode* document) {
    return XmlParseWithError(text, length, document, nullptr);
}

ResultCode XmlGetEncoding(XmlNode node, int* encoding) {
    if (!encoding) return ERR_INVALID_PARAMETER;
    TiXmlDeclaration* declaration = nullptr;
    ResultCode rc = FindDeclaration(node, &declaration);
    if (rc != RESULT_OK) return rc;
    const char* name = declaration->Encoding();
    // Checked in this order; the first match decides.
    static const struct {
        const char* name;
        int id;
    } known[] = {{"utf-8", XML_ENCODING_UTF8},
                 {"gbk", XML_ENCODING_GBK},
                 {"gb2312", XML_ENCODING_GB2312},
                 {"gb18030", XML_ENCODING_GB18030}};
    *encoding = XML_ENCODING_OTHER;
    // *encoding already holds XML_ENCODING_OTHER, so a name matching none of the four still
    // returns 0.
    for (const auto& k : known) {
        if (SameTextIgnoringCase(name, k.name)) {
            *encoding = k.id;
            break;
        }
    }
    return RESULT_OK;
}

ResultCode XmlGetEncodingName(XmlNode node, const char** name) {
    if (!name) return ERR_INVALID_PARAMETER;
    TiXmlDeclaration* declaration = nullptr;
    ResultCode rc = FindDeclaration(node, &declaration);
    if (rc != RESULT_OK) return rc;
    *name = declaration->Encoding();
    return RESULT_OK;
}

ResultCode XmlFreeDocument(XmlNode node) {
    TiXmlDocument* document = node ? NodeOf(node)->ToDocument() : nullptr;
    if (!document) return ERR_INVALID_PARAMETER;
    delete document;
    return RESULT_OK;
}

ResultCode XmlGetChildElements(XmlNode node, XmlNode* array, uint32_t* count) {
    if (!node || !count) return ERR_INVALID_PARAMETER;
    TiXmlNode* parent = NodeOf(node);
    uint32_t found = 0;
    // The first walk only counts, so the capacity check happens before anything is written to the
    // array.
    for (TiXmlNode* c = parent->FirstChild(); c; c = c->NextSibling())
        if (c->ToElement()) ++found;
    if (array) {
        // With 3 element children and *count 2, this fails and leaves *count at 2; a call without
        // `array` gives the 3 needed.
        if (found > *count) return ERR_BUFFER_TOO_SMALL;
        uint32_t i = 0;
        for (TiXmlNode* c = parent->FirstChild(); c; c = c->NextSibling())
            if (c->ToElement()) array[i++] = HandleOf(c);
    }
    *count = found;
    return RESULT_OK;
}

ResultCode XmlFindChild(XmlNode node, const char* name, XmlNode* child) {
    if (!node || !child) return ERR_INVALID_PARAMETER;
    *child = nullptr;
    // A null name gives the empty handle with result 0, like an absent child, so callers must test
    // the handle.
    if (!name) return RESULT_OK;
    for (TiXmlNode* c = NodeOf(node)->FirstChild(); c; c = c->NextSibling()) {
        // Value() is an element's name but a text or comment node's content, so such a node whose
        // content equals `name` can be returned.
        if (std::strcmp(c->Value(), name) == 0) {
            *child = HandleOf(c);
            break;
        }
    }
    return RESULT_OK;
}

ResultCode XmlGetName(XmlNode node, const char** name) {
    TiXmlElement* element = ElementOf(node);
    if (!element || !name) return ERR_INVALID_PARAMETER;
    *name = element->Value();
    return RESULT_OK;
}

ResultCode XmlGetText(XmlNode node, const char** text) {
    TiXmlElement* element = ElementOf(node);
    if (!element || !text) return ERR_INVALID_PARAMETER;
    // Only the first child is examined: an element whose text follows a comment or a child element
    // reports nullptr.
    TiXmlNode* first = element->FirstChild();
    *text = (first && first->ToText()) ? first->Value() : nullptr;
    return RESULT_OK;
}

ResultCode XmlGetAttribute(XmlNode node, const char* name, const char** value) {
    TiXmlElement* element = ElementOf(node);
    if (!element || !name || !value) return ERR_INVALID_PARAMETER;
    *value = element->Attribute(name);
    return *value ? RESULT_OK : ERR_XML_NO_ATTRIBUTE;
}

ResultCode XmlGetAttributeCount(XmlNode node, uint32_t* count) {
    TiXmlElement* element = ElementOf(node);
    if (!element || !count) return ERR_INVALID_PARAMETER;
    uint32_t n = 0;
    for (TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next()) ++n;
    *count = n;
    return RESULT_OK;
}

ResultCode XmlGetAttributeAt(XmlNode node, uint32_t index, const char** name,
                             const char** value) {
    TiXmlElement* element = ElementOf(node);
    if (!element || !name || !value) return ERR_INVALID_PARAMETER;
    uint32_t i = 0;
    // Each call walks from the first attribute, so reading all of them by index costs quadratic
    // time.
    for (TiXmlAttribute* a = element->FirstAttribute(); a; a = a->Next(), ++i) {
        if (i == index) {
            *name = a->Name();
            *value = a->Value();
            return RESULT_OK;
        }
    }
    return ERR_NOT_FOUND;
}

ResultCode XmlGetPosition(XmlNode node, int* row, int* column) {
    if (!node || !row || !column) return ERR_INVALID_PARAMETER;
    // The column is taken only when the row is positive, so both are 0 for a node whose row is 0
    // or -1.
    TiXmlNode* n = NodeOf(node);
    // The library counts from 0 and marks unparsed nodes with -1.
    *row = n->Row() > 0 ? n->Row() : 0;
    *column = n->Row() > 0 ? n->Column() : 0;
    return RESULT_OK;
}

ResultCode XmlCreateDocument(int encoding, XmlNode* document) {
    if (!document) return ERR_INVALID_PARAMETER;
    *document = nullptr;
    // A table cannot be written in an encoding that has no name.
    if (encoding < XML_ENCODING_UTF8 || encoding > XML_ENCODING_GB2312) return ERR_BAD_DATA;
    // The range check above keeps kEncodingNames[encoding] inside its four names, which the ids
    // 0..3 index in enum order.
    ZS_TRY_ALLOCATION {
        std::unique_ptr<TiXmlDocument> created(new TiXmlDocument());
        created->LinkEndChild(new TiXmlDeclaration("1.0", kEncodingNames[encoding], ""));
        *document = HandleOf(created.release());
        return RESULT_OK;
    } ZS_ON_OUT_OF_MEMORY {
        return ERR_OUT_OF_MEMORY;
    }
}

ResultCode XmlAddChild(XmlNode parent, const char* name, const char* text, XmlNode* element) {
    if (!parent || !name) return ERR_INVALID_PARAMETER;
    TiXmlNode* to = NodeOf(parent);
    // Only an element or a document may take children.
    if (!to->ToElement() && !to->ToDocument()) return ERR_INVALID_PARAMETER;
    // The new element stays in a unique_ptr while its text child is made, so a failure there frees
    // it. LinkEndChild then hands ownership to the parent.
    ZS_TRY_ALLOCATION {
        std::unique_ptr<TiXmlElement> created(new TiXmlElement(name));
        if (text) created->LinkEndChild(new TiXmlText(text));
        TiXmlElement* added = created.release();
        to->LinkEndChild(added);
        if (element) *element = HandleOf(added);
        return RESULT_OK;
    } ZS_ON_OUT_OF_MEMORY {
        return ERR_OUT_OF_MEMORY;
    }
}

ResultCode XmlSetText(XmlNode element, const char* text) {
    if (!element || !text) return ERR_INVALID_PARAMETER;
    TiXmlNode* node = NodeOf(element);
    ZS_TRY_ALLOCATION {
        TiXmlNode* first = node->FirstChild();
        if (first) {
            // An existing first child is overwritten in place, so the element does not gain a
            // second child.
            first->SetValue(text);
        } else {
            node->LinkEndChild(new TiXmlText(text));
        }
        return RESULT_OK;
    } ZS_ON_OUT_OF_MEMORY {
        return ERR_OUT_OF_MEMORY;
    }
}
