#pragma once
// ActionFactory: turns an element of an action list into the action object
// of its kind, by the element's name. The kinds are registered once, when
// the factory is built; the table holds at most 256 of them.
#include <cstddef>
#include <cstdint>
#include <new>

#include "RefObject.h"
#include "actions/SetupAction.h"

class ScriptNode;

// Makes a new action of one kind for `node`; null when the object cannot be
// allocated. The caller owns the action.
typedef SetupAction* (*ActionCreator)(ScriptNode* node);

// The creator of kind T.
template <typename T>
SetupAction* CreateAction(ScriptNode* node) {
    return new (std::nothrow) T(node);
}

class ActionFactory : public RefObject {
public:
    static constexpr uint32_t kMaxKinds = 256;
    static constexpr size_t kMaxNameLength = 64;

    // Registers every action kind of the engine, in a fixed order.
    ActionFactory();
    ~ActionFactory() override;

    // The new action for the node's element name, or null: for a node
    // without a name, a name no kind is registered under (names compare
    // exactly, case included), or when the creator fails. The first kind
    // registered under a name is the one used. The caller owns the action.
    virtual SetupAction* Create(ScriptNode* node) const;

    // Adds a kind. A name longer than 64 characters is kept as its first 64.
    // 1 on success; 0, nothing added, when the table is full or the name or
    // the creator is missing, or the name is empty.
    int Register(const char* name, ActionCreator creator);

    uint32_t Count() const { return count_; }

private:
    struct Entry {
        char name[kMaxNameLength + 1];
        ActionCreator creator;
    };

    uint32_t count_;
    Entry entries_[kMaxKinds];
};
