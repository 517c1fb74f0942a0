/*
 * Logic shared by every action kind. Parse guards ParseAttributes with a parsed flag.
 * DescribeFromTemplate fills a progress text from a localized template and its placeholders.
 */
#include "actions/SetupAction.h"

#include "script/ScriptNode.h"

SetupAction::SetupAction(ScriptNode* node) : node_(node), parsed_(0) {}

SetupAction::~SetupAction() {}

ResultCode SetupAction::Parse(int force) {
    // Only force 1 reads again. Any other value, 2 for instance, keeps an earlier successful
    // parse.
    if (parsed_ && force != 1) return RESULT_OK;
    // A node without an element has no attributes to read; its getters
    // would report success without reading anything.
    ResultCode rc = (node_ && node_->Element()) ? ParseAttributes() : ERR_INVALID_PARAMETER;
    // A failed re-read clears the flag, so the next Parse(0) reads the element again.
    parsed_ = rc == RESULT_OK ? 1 : 0;
    return rc;
}

ResultCode SetupAction::DescribeFromTemplate(ScriptNode* descriptions, const char* elementName,
                                             EncodedString& out,
                                             std::initializer_list<Placeholder> placeholders) {
    ScriptNode* text = descriptions ? descriptions->FindChild(elementName) : nullptr;
    // A null `descriptions` gives the same result as a missing child.
    if (!text) return ERR_SCRIPT_INCOMPLETE;
    ResultCode rc = text->GetLocalizedText(out);
    if (rc != RESULT_OK) return rc;
    for (const Placeholder& placeholder : placeholders) {
        out.Replace(placeholder.name, placeholder.value.WideString().c_str());
    }
    return RESULT_OK;
}
