#pragma once
// Which entries of the installer's package must lie in the package
// directory before an action list runs.
//
// Each file of the product is written once. A <File> whose source is a file
// or a directory of the package writes the entries straight from the
// package to their targets, so they never go to the package directory (and
// take the target directory's access rights, as any new file there does).
// Everything else that reads the package directory must find its files
// there when its action runs: every other path an element names, and the
// whole directory around it (a program finds its DLLs beside it and below
// it, a .reg file or certificate its neighbours), is extracted before the
// first action. The decision is made per entry, once, from all elements of
// the lists before any of them runs.
#include "package/PackageContent.h"
#include "script/ScriptNode.h"

// Hands every attribute value of the elements of `list` (and of their
// children) to `package.MarkUse`, except the "Src" of a <File> that the
// package serves itself (PackageContent::ClassifyFileSource).
void MarkPackageUses(const ScriptNode& list, PackageContent& package);
