/*
 * Walks the elements of an action list depth-first and hands each attribute value to
 * PackageContent::MarkUse. The one exception is a File's Src that ClassifyFileSource places in a
 * kind other than None, since the package writes that source straight to its target.
 */
#include "appcore/PackagePlan.h"

#include <cstring>

#include "script/XmlDocument.h"

namespace {

void MarkElement(const ScriptNode& element, PackageContent& package) {
    const bool isFile = element.Name() && std::strcmp(element.Name(), "File") == 0;
    uint32_t count = 0;
    if (XmlGetAttributeCount(element.Element(), &count) == RESULT_OK) {
        for (uint32_t i = 0; i < count; ++i) {
            const char* name = nullptr;
            const char* raw = nullptr;
            if (XmlGetAttributeAt(element.Element(), i, &name, &raw) != RESULT_OK || !name) continue;
            EncodedString value;
            // The name comes from the raw attribute list, but the value is read through
            // GetAttribute; an attribute whose value cannot be read marks nothing.
            if (element.GetAttribute(name, value) != RESULT_OK) continue;
            const std::u16string& text = value.WideString();
            if (isFile && std::strcmp(name, "Src") == 0) {
                const PackageEntry* entry = nullptr;
                std::u16string relativeDir;
                // The entry and directory found here are not used; only the kind decides whether
                // the value is skipped.
                if (package.ClassifyFileSource(text, entry, relativeDir) != PackageContent::SourceKind::None)
                    continue;
            }
            package.MarkUse(text);
        }
    }
    // Children are walked recursively, so nested elements mark their values too.
    for (uint32_t i = 0; i < element.ChildCount(); ++i) MarkElement(*element.ChildAt(i), package);
}

}  // namespace

void MarkPackageUses(const ScriptNode& list, PackageContent& package) {
    for (uint32_t i = 0; i < list.ChildCount(); ++i) MarkElement(*list.ChildAt(i), package);
}
