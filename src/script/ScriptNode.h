#pragma once
// ScriptNode: one element of the resolved setup script with its element
// children, as the engine reads it. A tree is built whole when it is made
// and never changes; the child cursor is its only state (one walk at a time
// per node). A node owns its children; the element and its document belong
// to the SetupScript, which must outlive every tree built from it.
// Texts leave a node as raw bytes in the script's encoding or as UTF-16
// decoded with the script's code page (encoded form UTF-8).
#include <cstdint>
#include <vector>

#include "RefObject.h"
#include "ResultCode.h"
#include "script/XmlDocument.h"
#include "text/EncodedString.h"

class ScriptNode : public RefObject {
public:
    // Builds the node and, recursively, one child per element child.
    // `element` may be empty: such a node has no children and its getters
    // answer as for a missing attribute.
    // `language` names the language element whose text GetLocalizedText
    // takes (null or "": none).
    ScriptNode(XmlNode element, int encoding, const char* language, ScriptNode* parent);
    ~ScriptNode() override;

    // The element's name, raw; nullptr without an element.
    const char* Name() const;

    // Sets the cursor to the first child and returns it (nullptr if none).
    ScriptNode* FirstChild();
    // Advances the cursor and returns that child; nullptr past the last,
    // and again on every later call.
    ScriptNode* NextChild();
    uint32_t ChildCount() const { return static_cast<uint32_t>(children_.size()); }
    // Child by index, nullptr out of range; does not move the cursor.
    ScriptNode* ChildAt(uint32_t index) const;
    // The first child whose element name equals `name` exactly.
    ScriptNode* FindChild(const char* name) const;

    // The attribute as UTF-16. No element: 0, output untouched. Missing:
    // ERR_XML_NO_ATTRIBUTE, output untouched. Other failures are passed on.
    ResultCode GetAttribute(const char* name, EncodedString& out) const;
    // The attribute read as "%d" reads it; `def` when missing, without an
    // element, or when the value does not start with a number.
    int GetAttributeInt(const char* name, int def) const;
    // 1 for "true" in any case, 0 for any other value, `def` when missing.
    int GetAttributeBool(const char* name, int def) const;
    // The raw bytes, valid as long as the script; `def` when missing.
    const char* GetAttributeRaw(const char* name, const char* def) const;

    // The node's own text if it has one; otherwise the text of its
    // language children named as the node's language (the last one
    // wins). With no element, no own text and no matching child the output
    // keeps what it held. Fails only when the text cannot be read.
    ResultCode GetLocalizedText(EncodedString& out);

    XmlNode Element() const { return element_; }
    int Encoding() const { return encoding_; }
    const char* Language() const { return language_; }
    ScriptNode* Parent() const { return parent_; }

private:
    EncodedString Decode(const char* raw) const;

    XmlNode element_;
    int encoding_;
    char language_[8];  // "fil_ph" and "es_419" are the longest
    ScriptNode* parent_;
    std::vector<ScriptNode*> children_;
    uint32_t cursor_;
};
