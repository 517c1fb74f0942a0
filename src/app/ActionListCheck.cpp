/*
 * Checks an action list before any of it runs and turns the first failure into one log line.
 * CheckActionList makes each child through the factory, parses it, then describes it, and stops at
 * the first element that fails, with its position, name, script location and failing stage in the
 * failure record. DescribeListCheckFailure renders that record as UTF-8, cuts it to 511 bytes,
 * decodes it to UTF-16 and adds the result code's text.
 */
#include "app/ActionListCheck.h"

#include <cstring>
#include <memory>

#include "actions/ActionFactory.h"
#include "actions/SetupAction.h"
#include "appcore/LogFile.h"
#include "script/ScriptNode.h"
#include "text/CodePage.h"
#include "text/EncodedString.h"
#include "text/NumberText.h"

ResultCode CheckActionList(const ActionFactory& factory, ScriptNode* descriptions,
                           ScriptNode* list, const SetupContext& context,
                           ListCheckFailure& failure) {
    if (!list || !descriptions) return ERR_NOT_FOUND;
    for (uint32_t index = 0; index < list->ChildCount(); ++index) {
        ScriptNode* element = list->ChildAt(index);
        // Reset for each element, so a failure never carries fields left from an earlier element.
        failure = ListCheckFailure();
        // Counted from 1: the child at index 2 is reported as element 3.
        failure.index = index + 1;
        failure.element = element->Name() ? element->Name() : "";
        if (element->Element()) XmlGetPosition(element->Element(), &failure.line, &failure.column);

        // Each action is destroyed before the next element is made, so the check keeps nothing.
        std::unique_ptr<SetupAction> action(factory.Create(element));
        if (!action) {
            failure.stage = "no such action kind";
            failure.result = ERR_NOT_FOUND;
            return failure.result;
        }
        // Describe parses first; parsing alone tells a bad attribute from a
        // missing description template.
        ResultCode rc = action->Parse(0);
        if (rc != RESULT_OK) {
            failure.stage = "attributes";
            failure.result = rc;
            return rc;
        }
        EncodedString description;
        rc = action->Describe(descriptions, context, description);
        if (rc != RESULT_OK) {
            failure.stage = "description";
            failure.result = rc;
            return rc;
        }
    }
    // Also reached for an empty list, which passes with a cleared record.
    failure = ListCheckFailure();
    return RESULT_OK;
}

std::u16string DescribeListCheckFailure(const char* listName, const ListCheckFailure& failure) {
    std::string head = "The list \"";
    head += listName ? listName : "";
    head += "\" cannot run: element ";
    AppendDecimal(head, failure.index);
    head += " <";
    head += failure.element.c_str();
    head += '>';
    // A line of 0 means the position is unknown, so the location is left out.
    if (failure.line > 0) {
        head += " at line ";
        AppendSignedDecimal(head, failure.line);
        head += ", column ";
        AppendSignedDecimal(head, failure.column);
    }
    head += ": ";
    head += failure.stage ? failure.stage : "(null)";
    // Cut at 511 bytes, as the text always was.
    constexpr size_t kMaxHeadBytes = 511;
    if (head.size() > kMaxHeadBytes) head.resize(kMaxHeadBytes);
    // Element names are raw bytes of the script, which is UTF-8 unless it
    // says otherwise; a name that does not decode still leaves the rest.
    std::u16string text;
    // When decoding fails, the line still carries the result code's text after ": ".
    if (!DecodeToWide(CODEPAGE_UTF8, head.data(), head.size(), text)) text.clear();
    return text + u": " + ResultText(failure.result, SystemMessageText(failure.result));
}
