#pragma once
// SetupAction: the base of every action kind, one object per element of an
// action list. A kind reads its element's attributes in ParseAttributes
// (the one place where attributes are read), builds its progress text in
// Describe and does its work in Execute; a reader who knows one kind knows
// them all.
//
// The shared contract of the three verbs:
//  - Parse(force) reads the attributes once: when the action is already
//    parsed and force is not 1 it answers 0 at once; otherwise it reads, and
//    the action counts as parsed exactly when the reading answered 0.
//    Without a node (or a node without an element) it answers
//    ERR_INVALID_PARAMETER.
//  - Describe(descriptions, context, out) calls Parse(0) and passes its
//    failure on; then fills `out` from the description template named after
//    the kind's element (DescribeFromTemplate below), ERR_SCRIPT_INCOMPLETE
//    when the table has none. Parse comes first so that a malformed element
//    stops a list before anything is looked up, and so that texts made from
//    the fields for the placeholders see what was read.
//  - Execute(context) calls Parse(0) and passes its failure on; then does
//    the work and answers its result.
// The context is handed in by the runner; no kind of this system reads it.
//
// The shape of a kind (one .h/.cpp pair, named after its element):
//
//   // <DelFile Src="..." UnRegister="..."/>   attribute table of the element
//   class DelFileAction : public SetupAction {
//   public:
//       explicit DelFileAction(ScriptNode* node);
//       ResultCode Describe(ScriptNode* descriptions, const SetupContext& context,
//                           EncodedString& out) override;   // Parse(0), DescribeFromTemplate
//       ResultCode Execute(const SetupContext& context) override;  // Parse(0) first
//   protected:
//       ResultCode ParseAttributes() override;
//   private:
//       ...fields read by ParseAttributes...
//       FsRedirectionOff redirectionOff_;   // last, for the kinds that need it
//   };
//
// The node belongs to the action list's tree, which outlives the action.
// The runner owns each action it creates and deletes it when done; the
// reference count of RefObject is not used for actions.
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "RefObject.h"
#include "ResultCode.h"
#include "sysutil/SpaceCheck.h"
#include "text/EncodedString.h"

class ScriptNode;
class SetupContext;

class SetupAction : public RefObject {
public:
    explicit SetupAction(ScriptNode* node);
    ~SetupAction() override;

    // Reads the attributes unless already parsed (see above). Kinds do not
    // override it; they implement ParseAttributes.
    virtual ResultCode Parse(int force);
    virtual ResultCode Describe(ScriptNode* descriptions, const SetupContext& context,
                                EncodedString& out) = 0;
    virtual ResultCode Execute(const SetupContext& context) = 0;
    // Adds to `out` the files Execute would write with `context` and their
    // sizes, for the check of the volumes' free space before a run. Kinds
    // that write no files of their own add nothing; one that cannot tell
    // (its attributes do not parse, its source is missing) adds nothing
    // either and meets its failure when it runs.
    virtual void PlanWrites(const SetupContext& context, std::vector<PlannedWrite>& out) {
        (void)context;
        (void)out;
    }

    ScriptNode* Node() const { return node_; }
    bool IsParsed() const { return parsed_ != 0; }

protected:
    // Reads the element's attributes from Node() (never null here) into the
    // kind's fields; 0 on success, the first failure otherwise.
    virtual ResultCode ParseAttributes() = 0;

    // One placeholder of a description template and the text put in its
    // place, for example {u"$[src]", src_}.
    struct Placeholder {
        const char16_t* name;
        const EncodedString& value;
    };

    // The common steps of Describe after a successful Parse(0): the child of
    // `descriptions` named `elementName` (the kind's own element name, not
    // the node's), ERR_SCRIPT_INCOMPLETE and `out` untouched when there is
    // none; its text in the current language into `out`, whose failure is
    // passed on; then every occurrence of each placeholder replaced, in the
    // order given. A placeholder not listed stays in the text as written.
    // The kind may append to `out` after a result of 0.
    ResultCode DescribeFromTemplate(ScriptNode* descriptions, const char* elementName,
                                    EncodedString& out,
                                    std::initializer_list<Placeholder> placeholders);

private:
    ScriptNode* node_;
    int32_t parsed_;
};
