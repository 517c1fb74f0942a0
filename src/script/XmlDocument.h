#pragma once
// The XML document layer: the only road to the XML library. Plain functions
// that answer with a ResultCode and hand out opaque node handles. A document
// is itself a node and owns every node below it; handles, names, texts and
// attribute values stay valid until the document is freed (a text also until
// its node's value changes). Texts are bytes in the document's encoding,
// zero-terminated. White space in text content is condensed, and the
// document's encoding is found by the library (byte-order mark or
// declaration).
#include <cstddef>
#include <cstdint>

#include "ResultCode.h"

struct XmlNodeOpaque;
typedef XmlNodeOpaque* XmlNode;  // nullptr is the empty handle

// The encoding a document declares.
enum XmlEncoding : int {
    XML_ENCODING_OTHER = -1,  // any other value, or an empty one
    XML_ENCODING_UTF8 = 0,    // "utf-8"
    XML_ENCODING_GBK = 1,     // "gbk"
    XML_ENCODING_GB18030 = 2, // "gb18030"
    XML_ENCODING_GB2312 = 3,  // "gb2312"
};

// 0 -> 65001; 1, 2, 3 -> 936; anything else -> 0 (the ANSI code page).
uint32_t CodePageOfEncoding(int encoding);

// Parses `length` bytes into a new document owned by the caller. Only the
// counted bytes are read (up to the first zero among them); the parser
// works on a terminated private copy.
// ERR_INVALID_PARAMETER without text or output, ERR_OUT_OF_MEMORY when the
// copy cannot be made, ERR_XML_PARSE when the text is not well-formed (the
// output then stays empty).
ResultCode XmlParse(const char* text, size_t length, XmlNode* document);

// Where a text stopped being well-formed, for the packer's messages.
struct XmlParseError {
    int row;             // 1-based; 0 when unknown
    int column;          // 1-based; 0 when unknown
    char message[128];   // the library's description, cut to fit
};

// XmlParse that also reports where parsing failed (`error` may be null).
ResultCode XmlParseWithError(const char* text, size_t length, XmlNode* document,
                             XmlParseError* error);

// The encoding id declared by the node's document. The declaration must be
// the document's first child: ERR_BAD_DATA otherwise. An unknown or empty
// name gives XML_ENCODING_OTHER with result 0.
ResultCode XmlGetEncoding(XmlNode node, int* encoding);

// The encoding name as the declaration writes it ("" when it names none).
// Same failures as XmlGetEncoding.
ResultCode XmlGetEncodingName(XmlNode node, const char** name);

// Destroys a document with all its nodes. ERR_INVALID_PARAMETER, and
// nothing destroyed, for a node that is not a document.
ResultCode XmlFreeDocument(XmlNode node);

// The node's element children in document order (text, comments and the
// like are skipped). Without `array`, stores their number in *count. With
// it, *count is the array's capacity: ERR_BUFFER_TOO_SMALL (count left as
// it was) when they do not fit; otherwise fills the array and stores the
// number.
ResultCode XmlGetChildElements(XmlNode node, XmlNode* array, uint32_t* count);

// The first child of any kind whose value equals `name` byte for byte (an
// element's value is its name). Stores it, or the empty handle, and returns
// 0 either way.
ResultCode XmlFindChild(XmlNode node, const char* name, XmlNode* child);

// The element's name. ERR_INVALID_PARAMETER for a node that is no element.
ResultCode XmlGetName(XmlNode node, const char** name);

// The text of the element's first child when that child is text, otherwise
// nullptr; 0 in both cases. ERR_INVALID_PARAMETER for a node that is no
// element.
ResultCode XmlGetText(XmlNode node, const char** text);

// The value of the element's attribute `name` (exact match).
// ERR_XML_NO_ATTRIBUTE (output nullptr) when there is none.
ResultCode XmlGetAttribute(XmlNode node, const char* name, const char** value);

// The number of the element's attributes, and one of them by index in
// document order (ERR_NOT_FOUND past the last). Used to show elements whole.
ResultCode XmlGetAttributeCount(XmlNode node, uint32_t* count);
ResultCode XmlGetAttributeAt(XmlNode node, uint32_t index, const char** name,
                             const char** value);

// Where the node stood in the parsed text: 1-based line and column (0 for
// nodes that were not parsed).
ResultCode XmlGetPosition(XmlNode node, int* row, int* column);

// A new document whose only child is a declaration with version "1.0" and
// the encoding's name. There is no name for XML_ENCODING_OTHER or any id
// outside 0..3: ERR_BAD_DATA, nothing created.
ResultCode XmlCreateDocument(int encoding, XmlNode* document);

// Appends a new element `name` to `parent`, with one text child when `text`
// is given, and stores it in *element when asked. Never merges with an
// element of the same name.
ResultCode XmlAddChild(XmlNode parent, const char* name, const char* text, XmlNode* element);

// Sets the value of the element's first child to `text`, or appends a text
// child when it has none.
ResultCode XmlSetText(XmlNode element, const char* text);

