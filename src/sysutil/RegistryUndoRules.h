#pragma once
// The pure rules under the registry's savers and undo (RegistryUndo.h):
// how a root key is numbered in the journal, and the keys under which the
// journal remembers that an item was saved already in this run. No system
// calls here, so the rules are checked on every build.
#include <cstdint>
#include <string>

// The journal's number (UndoRegistryRoot) of a root key's handle value
// (REGISTRY_ROOT_* of RegistryOpsCore.h); false for any other value.
bool UndoRootFromRegistryRoot(uint32_t rootValue, uint32_t& undoRoot);

// The handle value (REGISTRY_ROOT_*) of a journal root number; 0 for a
// number that stands for no root.
uint32_t RegistryRootFromUndoRoot(uint64_t undoRoot);

// The view number a record keeps: 1 for the 64-bit view (any non-zero
// key64), 0 for the 32-bit one.
uint32_t RegistryUndoView(int32_t key64);

// FirstTouch keys. Registry names are compared without regard to case, so
// the names are folded to upper case (ASCII letters; a name that differs in
// other letters only is saved once more, which is harmless: a later record
// saves the run's own state and is undone first). The key path's length
// is part of a value's key, since a value name may itself hold "\".
//   value:          "reg:<root>:<view>:<length>:<KEY>\<VALUE>"
//   created key:    "regkey:<root>:<view>:<KEY>"  (the outermost missing key)
//   deleted tree:   "regtree:<root>:<view>:<KEY>"
std::u16string RegistryValueTouchKey(uint32_t undoRoot, uint32_t view, const std::u16string& subKey,
                                     const std::u16string& valueName);
std::u16string RegistryKeyCreatedTouchKey(uint32_t undoRoot, uint32_t view, const std::u16string& subKey);
std::u16string RegistryTreeTouchKey(uint32_t undoRoot, uint32_t view, const std::u16string& subKey);
