#pragma once
// The steps the built-in folder variables are made of.
#include <cstdint>

#include "ResultCode.h"
#include "script/FolderProvider.h"
#include "text/EncodedString.h"

// The default location of a shell folder, its encoded form in `codePage`.
// A failing query returns its code and leaves `out` alone; a failing
// conversion empties `out` and returns (ResultCode)-1.
ResultCode QueryFolderPath(FolderProvider& provider, int folder, uint32_t codePage,
                           EncodedString& out);

// Cuts `path` to its parent folder, keeping the backslash that ends it
// ("C:\Users\Public\Desktop" -> "C:\Users\Public\"); one trailing backslash
// is ignored. Fails (path unchanged) unless the ANSI form is 1 to 259 bytes
// long and holds a backslash. The code page of the encoded form stays.
bool ParentFolderOf(EncodedString& path);
