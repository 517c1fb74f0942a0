#include "platform/DerTree.h"

#include <cstring>
#include <new>

namespace {

// Appends `piece` to the zero-terminated `text`; false when it does not fit.
bool AppendText(char* text, size_t capacity, size_t& used, const char* piece) {
    size_t length = std::strlen(piece);
    if (length >= capacity - used) return false;
    std::memcpy(text + used, piece, length + 1);
    used += length;
    return true;
}

// Decimal digits of `value`, zero-terminated, into `out` (21 characters).
void FormatDecimal(uint64_t value, char* out) {
    char reversed[21];
    size_t n = 0;
    do {
        reversed[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (size_t i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
    out[n] = '\0';
}

}  // namespace

ResultCode ReadDerHeader(const uint8_t* bytes, size_t count, DerNode& node) {
    if (!bytes || count < 2) return ERR_BAD_DATA;
    size_t pos = 0;
    uint32_t tag = bytes[pos++];
    node.constructed = (tag & 0x20) != 0;
    if ((tag & 0x1F) == 0x1F) {
        tag = tag * 256 + bytes[pos++];
    }
    if (pos >= count) return ERR_BAD_DATA;
    uint32_t first = bytes[pos++];
    uint32_t length = 0;
    if (first < 0x80) {
        length = first;
    } else if (first >= 0x81 && first <= 0x83) {
        size_t lengthBytes = first - 0x80;
        if (lengthBytes > count - pos) return ERR_BAD_DATA;
        for (size_t i = 0; i < lengthBytes; ++i) length = (length << 8) | bytes[pos++];
        // DER takes the shortest form: a long form that a shorter one could
        // hold is malformed, so an element's size always follows from its
        // content length.
        static const uint32_t kSmallest[4] = {0, 0x80, 0x100, 0x10000};
        if (length < kSmallest[lengthBytes]) return ERR_BAD_DATA;
    } else {
        return ERR_BAD_DATA;  // indefinite (0x80) or four and more length bytes
    }
    if (length > count - pos) return ERR_BAD_DATA;
    node.tag = tag;
    node.headerSize = static_cast<uint32_t>(pos);
    node.contentLength = length;
    return RESULT_OK;
}

ResultCode ReadDerTree(const uint8_t* bytes, size_t count, DerNode** root) {
    if (!root) return ERR_INVALID_PARAMETER;
    *root = nullptr;
    DerNode header = {};
    ResultCode rc = ReadDerHeader(bytes, count, header);
    if (rc != RESULT_OK) return rc;
    if (header.headerSize + static_cast<size_t>(header.contentLength) != count) return ERR_BAD_DATA;

    // Depth first, one element at a time: `parent` is the constructed
    // element being filled, `pos` the offset of its next element, `end` the
    // end of its content and `previous` its last element so far. The tree is
    // linked as it grows, so a failure frees whatever was built.
    DerNode* tree = nullptr;
    DerNode* parent = nullptr;
    DerNode* previous = nullptr;
    size_t pos = 0;
    size_t end = count;
    while (!tree || parent) {
        if (parent && pos == end) {
            // The parent is full: go on after it in its own parent.
            previous = parent;
            parent = parent->parent;
            if (parent) end = parent->contentOffset + parent->contentLength;
            continue;
        }
        DerNode element = {};
        rc = ReadDerHeader(bytes + pos, end - pos, element);
        if (rc != RESULT_OK) break;
        DerNode* node = new (std::nothrow) DerNode(element);
        if (!node) {
            rc = ERR_OUT_OF_MEMORY;
            break;
        }
        node->parent = parent;
        node->contentOffset = pos + node->headerSize;
        if (!tree) {
            tree = node;
        } else if (previous) {
            previous->nextSibling = node;
        } else {
            parent->firstChild = node;
        }
        if (node->constructed && node->contentLength > 0) {
            parent = node;
            previous = nullptr;
            pos = node->contentOffset;
            end = pos + node->contentLength;
            continue;
        }
        if (!node->constructed && node->contentLength > 0) {
            node->content = new (std::nothrow) uint8_t[node->contentLength];
            if (!node->content) {
                rc = ERR_OUT_OF_MEMORY;
                break;
            }
            std::memcpy(node->content, bytes + node->contentOffset, node->contentLength);
        }
        previous = node;
        pos = node->contentOffset + node->contentLength;
    }
    if (rc != RESULT_OK) {
        FreeDerTree(tree);
        return rc;
    }
    *root = tree;
    return RESULT_OK;
}

void FreeDerTree(DerNode* root) {
    DerNode* node = root;
    while (node) {
        if (node->firstChild) {
            DerNode* child = node->firstChild;
            node->firstChild = nullptr;
            node = child;
            continue;
        }
        DerNode* next = node == root ? nullptr : (node->nextSibling ? node->nextSibling : node->parent);
        delete[] node->content;
        delete node;
        node = next;
    }
}

ResultCode DerObjectIdToText(const DerNode& node, char* text, size_t capacity) {
    if (!text || capacity == 0) return ERR_INVALID_PARAMETER;
    text[0] = '\0';
    if (node.tag != 0x06 || node.contentLength == 0 || !node.content) return ERR_BAD_DATA;
    size_t used = 0;
    char number[21];
    FormatDecimal(node.content[0] / 40, number);
    if (!AppendText(text, capacity, used, number)) return ERR_BAD_DATA;
    FormatDecimal(node.content[0] % 40, number);
    if (!AppendText(text, capacity, used, ".") || !AppendText(text, capacity, used, number)) {
        return ERR_BAD_DATA;
    }
    uint64_t arc = 0;
    bool open = false;
    for (uint32_t i = 1; i < node.contentLength; ++i) {
        uint8_t b = node.content[i];
        if (arc > (UINT64_MAX >> 7)) return ERR_BAD_DATA;  // no 64-bit arc is that long
        arc = (arc << 7) | (b & 0x7F);
        open = (b & 0x80) != 0;
        if (!open) {
            FormatDecimal(arc, number);
            if (!AppendText(text, capacity, used, ".") || !AppendText(text, capacity, used, number)) {
                return ERR_BAD_DATA;
            }
            arc = 0;
        }
    }
    return open ? ERR_BAD_DATA : RESULT_OK;
}
