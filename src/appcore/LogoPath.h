#pragma once
// Where the wizard's logo lies in the package. A script names it in
// SetupInfo's Logo, relative to the package root
// ("PackageFiles\Res\logo.bmp"); without one the wizard looks for the
// bitmap at its fixed place.
#include <string>

// The path of `value` below the package root, with a leading backslash
// ("\PackageFiles\Res\logo.bmp"), '/' taken as '\'. False (path untouched)
// when the value is empty or does not stay inside the package: a drive or
// a stream (':'), or a ".." component.
bool LogoPathInPackage(const std::u16string& value, std::u16string& path);
