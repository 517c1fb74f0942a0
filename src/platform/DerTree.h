#pragma once
// A tree of DER elements read from a byte range, strictly: every element
// must use the minimal length form that DER prescribes (short form below
// 128, then 0x81, 0x82 or 0x83 with no leading zero byte), a range must be
// spanned exactly by its element, and a constructed element's content must
// be filled exactly by its elements. Indefinite lengths (0x80) and lengths
// of four or more bytes are malformed. Primitive elements keep a copy of
// their content; the tree never points into the caller's bytes.
//
// The tree is built and freed without recursion, so that deeply nested
// input cannot exhaust the stack.
#include <cstddef>
#include <cstdint>

#include "ResultCode.h"

struct DerNode {
    // One byte, or two (first * 256 + second) when the low five bits of the
    // first byte are all set.
    uint32_t tag;
    bool constructed;          // bit 0x20 of the first tag byte
    uint32_t headerSize;       // tag bytes plus the length field
    uint32_t contentLength;
    uint8_t* content;          // primitive elements only, else null
    size_t contentOffset;      // where the content starts in the bytes read
    DerNode* firstChild;
    DerNode* nextSibling;
    DerNode* parent;
};

// The header of the element at the start of `bytes`: tag, constructed flag,
// header size and content length, which must fit into `count`. Answers 0 or
// ERR_BAD_DATA. `node`'s links and content are left untouched.
ResultCode ReadDerHeader(const uint8_t* bytes, size_t count, DerNode& node);

// Builds the tree of the one element that spans `bytes` exactly. On success
// `*root` owns the tree (FreeDerTree); on failure it is null and the result
// is ERR_BAD_DATA (malformed) or ERR_OUT_OF_MEMORY.
ResultCode ReadDerTree(const uint8_t* bytes, size_t count, DerNode** root);

// Frees a tree from its root; null is allowed.
void FreeDerTree(DerNode* root);

// The identifier an OBJECT IDENTIFIER (tag 6) element holds, as dotted
// decimal text ("1.2.840.113549.1.1.1") in `text` of `capacity` characters,
// zero-terminated. The first byte b gives b / 40 and b % 40; every further
// arc is base-128 with bit 0x80 on all bytes but its last. ERR_BAD_DATA for
// another tag, empty content, an unfinished or overlong arc, or a text that
// does not fit (it is never written past `capacity`).
ResultCode DerObjectIdToText(const DerNode& node, char* text, size_t capacity);

// Owner of a tree, for the callers that walk one.
class DerTree {
public:
    DerTree() : root_(nullptr) {}
    ~DerTree() { FreeDerTree(root_); }
    DerTree(const DerTree&) = delete;
    DerTree& operator=(const DerTree&) = delete;

    ResultCode Read(const uint8_t* bytes, size_t count) {
        FreeDerTree(root_);
        root_ = nullptr;
        return ReadDerTree(bytes, count, &root_);
    }
    const DerNode* Root() const { return root_; }

private:
    DerNode* root_;
};
