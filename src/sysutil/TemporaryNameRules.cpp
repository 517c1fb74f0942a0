/*
 * Holds the pure decisions behind temporary items: whether a failed creation retries or stops,
 * which listed names count as numbered temporary items, and which image names count as
 * uninstallers. All name tests share one case-insensitive ASCII comparison, FoldAscii with
 * MatchesAt.
 */
#include "sysutil/TemporaryNameRules.h"

namespace {

// The values of ERROR_ACCESS_DENIED, ERROR_FILE_EXISTS and ERROR_ALREADY_EXISTS, written as
// numbers so that this file includes no Windows header.
constexpr uint32_t kErrorAccessDenied = 5;
constexpr uint32_t kErrorFileExists = 80;
constexpr uint32_t kErrorAlreadyExists = 183;

// Only A to Z are folded, so every pattern passed to MatchesAt must already be lower case.
char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// Whether `text` starts at `at` with `ascii` (lower case), without regard
// to case.
bool MatchesAt(const std::u16string& text, size_t at, const char* ascii) {
    for (size_t i = 0; ascii[i]; ++i) {
        // The bounds test comes first, so a text that ends before the pattern does answers false
        // instead of reading past its end.
        if (at + i >= text.size() || FoldAscii(text[at + i]) != static_cast<char16_t>(ascii[i])) return false;
    }
    return true;
}

bool IsHexDigit(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// `prefix`, eight hexadecimal digits, `suffix`, and nothing more.
bool IsNumberedName(const std::u16string& name, const char* prefix, size_t prefixLength, const char* suffix,
                    size_t suffixLength) {
    // The exact length makes longer or shorter numbers fail, e.g. "Uninstallation_0000ABCD.exe"
    // must be 15 + 8 + 4 = 27 characters.
    if (name.size() != prefixLength + 8 + suffixLength) return false;
    if (!MatchesAt(name, 0, prefix)) return false;
    for (size_t i = 0; i < 8; ++i)
        if (!IsHexDigit(name[prefixLength + i])) return false;
    return MatchesAt(name, prefixLength + 8, suffix);
}

}  // namespace

TemporaryNameStep NextTemporaryNameStep(uint32_t error, bool somethingThere, uint32_t attempt) {
    const bool taken = error == kErrorFileExists || error == kErrorAlreadyExists ||
                       (error == kErrorAccessDenied && somethingThere);
    // On attempt 16 even a taken name gives up, so at most MAX_TEMPORARY_NAME_DRAWS names are
    // tried.
    if (!taken || attempt >= MAX_TEMPORARY_NAME_DRAWS) return TemporaryNameStep::GiveUp;
    return TemporaryNameStep::DrawAgain;
}

TemporaryNameKind ClassifyTemporaryName(const std::u16string& name) {
    if (IsNumberedName(name, "zerpanev2package_", 17, "", 0)) return TemporaryNameKind::PackageDir;
    if (IsNumberedName(name, "uninstallation_", 15, ".exe", 4)) return TemporaryNameKind::UninstallerCopy;
    return TemporaryNameKind::Other;
}

// Every offset is tried, so "MyUninstaller.exe" also matches.
bool IsUninstallerImageName(const std::u16string& imageName) {
    for (size_t at = 0; at < imageName.size(); ++at)
        if (MatchesAt(imageName, at, "uninstall")) return true;
    return false;
}
