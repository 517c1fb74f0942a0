#pragma once
// The decisions behind every temporary item the engine creates, kept apart
// from the system calls so that they are tested on every build: whether a
// failed creation means "the name is taken, draw another" or "give up", and
// which names a stale-item sweep may look at.
#include <cstdint>
#include <string>

// How many names one creation tries. The numbers come from the system's
// random source, so a second draw that is taken too means something else
// is wrong (or someone plants names as fast as we draw them): a few tries,
// then the caller reports the failure instead of spinning.
constexpr uint32_t MAX_TEMPORARY_NAME_DRAWS = 16;

enum class TemporaryNameStep { DrawAgain, GiveUp };

// What to do after the creation of a name failed with the system's `error`
// on the `attempt`-th try (counted from 1). `somethingThere` tells whether
// anything (file, directory, link) answers to the name. A name that is
// taken (ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS, or access denied where
// something lies: a directory at a file's name, a file pending deletion) is
// drawn again while tries are left; any other failure (no such directory,
// a full disk) gives up at once, as another name would fail the same way.
TemporaryNameStep NextTemporaryNameStep(uint32_t error, bool somethingThere, uint32_t attempt);

// The kinds of names that runs leave in the temporary directory, as a
// directory listing shows them.
enum class TemporaryNameKind { Other, PackageDir, UninstallerCopy };

// What `name` (a bare name from a listing, no directory) is:
// "ZerpaneV2Package_" or "Uninstallation_" followed by exactly eight
// hexadecimal digits (and ".exe" for the copy), compared without regard to
// case. Anything else, including a longer or shorter number, is Other and
// never touched.
TemporaryNameKind ClassifyTemporaryName(const std::u16string& name);

// Whether a running process's image name `imageName` (a bare name) is an
// uninstaller: the launcher ("uninstall.exe", or any name holding
// "uninstall") or a temporary copy ("Uninstallation_....exe"). While one
// runs, the copies and parking places in the temporary directory may be
// in use (an empty parking reservation holds no lock), so none is swept.
bool IsUninstallerImageName(const std::u16string& imageName);
