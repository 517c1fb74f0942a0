/*
 * Mirrors an XML element and all its element descendants as a tree of ScriptNode objects, built
 * eagerly in the constructor, with each child given the same encoding and language. Getters read
 * attributes and text from the element on each call, decoding with the script's code page. After
 * construction, the only thing that changes is the per-node cursor behind FirstChild and
 * NextChild, which GetLocalizedText moves too.
 */
#include "script/ScriptNode.h"

#include <cstring>
#include <new>

#include "script/DecimalText.h"
#include "script/ScriptLanguage.h"

// The language_() initializer zero-fills the buffer, so when the copy is skipped the node has an
// empty language and GetLocalizedText matches no child.
ScriptNode::ScriptNode(XmlNode element, int encoding, const char* language, ScriptNode* parent)
    : element_(element), encoding_(encoding), language_(), parent_(parent), cursor_(0) {
    // A name longer than any language element cannot match one.
    if (language && std::strlen(language) < sizeof language_) std::strcpy(language_, language);
    uint32_t count = 0;
    if (!element_ || XmlGetChildElements(element_, nullptr, &count) != RESULT_OK || count == 0)
        return;
    std::vector<XmlNode> elements(count);
    if (XmlGetChildElements(element_, elements.data(), &count) != RESULT_OK) return;
    children_.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Each child builds its whole subtree recursively before the next sibling is made, and the
        // destructor deletes these raw pointers in turn.
        ScriptNode* child = new (std::nothrow) ScriptNode(elements[i], encoding, language, this);
        if (!child) break;  // a tree cut short rather than a crash
        children_.push_back(child);
    }
}

ScriptNode::~ScriptNode() {
    for (ScriptNode* child : children_) delete child;
}

const char* ScriptNode::Name() const {
    const char* name = nullptr;
    if (!element_ || XmlGetName(element_, &name) != RESULT_OK) return nullptr;
    return name;
}

ScriptNode* ScriptNode::FirstChild() {
    cursor_ = 0;
    return ChildAt(0);
}

ScriptNode* ScriptNode::NextChild() {
    // The cursor stops one past the last child so that it never wraps.
    if (cursor_ < children_.size()) ++cursor_;
    // With two children, FirstChild returns child 0 and NextChild returns child 1, then nullptr
    // with the cursor held at 2 on every later call.
    return ChildAt(cursor_);
}

ScriptNode* ScriptNode::ChildAt(uint32_t index) const {
    return index < children_.size() ? children_[index] : nullptr;
}

ScriptNode* ScriptNode::FindChild(const char* name) const {
    if (!name) return nullptr;
    for (ScriptNode* child : children_) {
        const char* childName = child->Name();
        if (childName && std::strcmp(childName, name) == 0) return child;
    }
    return nullptr;
}

EncodedString ScriptNode::Decode(const char* raw) const {
    return EncodedString::FromText(raw, CodePageOfEncoding(encoding_), 65001);
}

ResultCode ScriptNode::GetAttribute(const char* name, EncodedString& out) const {
    if (!element_) return RESULT_OK;
    const char* value = nullptr;
    ResultCode rc = XmlGetAttribute(element_, name, &value);
    if (rc != RESULT_OK) return rc;
    out = Decode(value);
    return RESULT_OK;
}

int ScriptNode::GetAttributeInt(const char* name, int def) const {
    const char* value = GetAttributeRaw(name, nullptr);
    int number = 0;
    return ReadDecimal(value, number) ? number : def;
}

int ScriptNode::GetAttributeBool(const char* name, int def) const {
    const char* value = GetAttributeRaw(name, nullptr);
    if (!value) return def;
    static const char kTrue[] = "true";
    // sizeof kTrue is 5, so the terminator is compared too: "TRUE" gives 1, "trueX" fails on its
    // fifth byte, "tru" fails on its terminator, and the scan never reads past the value's end.
    for (size_t i = 0; i < sizeof kTrue; ++i) {
        char c = value[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kTrue[i]) return 0;
    }
    return 1;
}

const char* ScriptNode::GetAttributeRaw(const char* name, const char* def) const {
    const char* value = nullptr;
    if (!element_ || XmlGetAttribute(element_, name, &value) != RESULT_OK) return def;
    return value;
}

ResultCode ScriptNode::GetLocalizedText(EncodedString& out) {
    if (!element_) return RESULT_OK;
    const char* text = nullptr;
    ResultCode rc = XmlGetText(element_, &text);
    if (rc != RESULT_OK) return rc;
    if (text) {
        out = Decode(text);
        return RESULT_OK;
    }
    // This walk uses the node's own cursor, so any FirstChild/NextChild walk a caller has in
    // progress on this node starts over. Each matching child overwrites `out` in turn, and a
    // child's failure is not passed on.
    for (ScriptNode* child = FirstChild(); child; child = NextChild()) {
        const char* childName = child->Name();
        if (language_[0] && childName && std::strcmp(childName, language_) == 0)
            child->GetLocalizedText(out);
    }
    return RESULT_OK;
}
