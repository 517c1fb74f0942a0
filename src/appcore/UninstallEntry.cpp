/*
 * Turns the product's facts into the ordered registry values of its uninstall entry, and supplies
 * what those values need: the key path, the size in KiB, the install date text and the choice of
 * uninstaller among the installed files. ChooseUninstaller relies on LiesDirectlyIn, which
 * compares paths after FoldDirectory has evened out ASCII case, slash direction and trailing
 * backslashes.
 */
#include "appcore/UninstallEntry.h"

#include "appcore/CommandLine.h"

namespace {

std::u16string Quoted(const std::u16string& path) { return u"\"" + path + u"\""; }

UninstallEntryValue Text(const char16_t* name, const std::u16string& text) {
    UninstallEntryValue value;
    value.name = name;
    value.text = text;
    return value;
}

UninstallEntryValue Dword(const char16_t* name, uint32_t number) {
    UninstallEntryValue value;
    value.name = name;
    value.isDword = true;
    value.number = number;
    return value;
}

// Upper case of ASCII letters, '/' as '\', no trailing '\': enough to tell
// whether a file lies directly in a directory that was written the same
// way by the same script.
std::u16string FoldDirectory(const std::u16string& path) {
    std::u16string folded;
    folded.reserve(path.size());
    for (char16_t c : path) {
        if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
        if (c == u'/') c = u'\\';
        folded += c;
    }
    while (!folded.empty() && folded.back() == u'\\') folded.pop_back();
    return folded;
}

bool LiesDirectlyIn(const std::u16string& file, const std::u16string& dir) {
    const std::u16string folded = FoldDirectory(file);
    const size_t slash = folded.find_last_of(u'\\');
    // The text before the file's last backslash must equal the folded directory exactly.
    // "c:/app/uninstall.exe" in "C:\App\" folds to "C:\APP\UNINSTALL.EXE", with its slash at 6,
    // and matches "C:\APP". A file in "C:\App\Sub" has its slash at 10 and fails. An empty
    // directory never matches.
    return slash != std::u16string::npos && !dir.empty() && folded.compare(0, slash, FoldDirectory(dir)) == 0 &&
           slash == FoldDirectory(dir).size();
}

}  // namespace

std::u16string UninstallEntryKeyPath(const std::u16string& productCode) {
    return kUninstallEntryParent + productCode;
}

std::vector<UninstallEntryValue> UninstallEntryValues(const UninstallEntryFacts& facts) {
    std::vector<UninstallEntryValue> values;
    values.push_back(Text(u"DisplayName", facts.productName));
    values.push_back(Text(u"DisplayVersion", facts.versionText));
    values.push_back(Text(u"Publisher", facts.publisher));
    values.push_back(Text(u"InstallLocation", facts.installDir));
    values.push_back(Text(u"InstallDate", facts.installDate));
    values.push_back(Dword(u"EstimatedSize", EstimatedSizeKiB(facts.installedBytes)));
    // The engine has no change dialog: "Change" is never offered.
    values.push_back(Dword(u"NoModify", 1));
    const bool hasUninstaller = !facts.uninstaller.empty();
    // Without an uninstaller neither command is written, and DisplayIcon appears only when the
    // script named one.
    if (hasUninstaller) {
        values.push_back(Text(u"UninstallString", Quoted(facts.uninstaller)));
        values.push_back(Text(u"QuietUninstallString", Quoted(facts.uninstaller) + u" /S"));
        values.push_back(Text(u"DisplayIcon", facts.displayIcon.empty() ? facts.uninstaller : facts.displayIcon));
    } else if (!facts.displayIcon.empty()) {
        values.push_back(Text(u"DisplayIcon", facts.displayIcon));
    }
    // A repair runs the installed uninstaller with /REPAIR: without one
    // there is nothing to run.
    if (facts.allowRepair && hasUninstaller) {
        values.push_back(Text(u"ModifyPath", Quoted(facts.uninstaller) + u" /REPAIR"));
        values.push_back(Dword(u"NoRepair", 0));
    } else {
        // NoRepair is written exactly once on either branch, so a product that allows repair but
        // has no uninstaller still shows no repair.
        values.push_back(Dword(u"NoRepair", 1));
    }
    return values;
}

uint32_t EstimatedSizeKiB(uint64_t bytes) {
    // Any remainder adds one KiB: 1025 bytes give 2, and 0 bytes give 0. The clamp keeps sizes
    // near 4 TiB and above from wrapping in the 32-bit value.
    const uint64_t kib = bytes / 1024u + (bytes % 1024u != 0 ? 1u : 0u);
    return kib > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(kib);
}

std::u16string InstallDateText(int year, int month, int day) {
    std::u16string text;
    const int parts[] = {year, month, day};
    const int widths[] = {4, 2, 2};
    for (int i = 0; i < 3; ++i) {
        std::u16string digits;
        // Negative parts print as zeros. The loop runs at least the field's width and goes on
        // while digits remain, so 987 as a year gives "0987", and a wider number keeps all its
        // digits rather than being cut.
        int n = parts[i] < 0 ? 0 : parts[i];
        for (int w = 0; w < widths[i] || n > 0; ++w) {
            digits.insert(digits.begin(), static_cast<char16_t>(u'0' + n % 10));
            n /= 10;
        }
        text += digits;
    }
    return text;
}

int ChooseUninstaller(const std::vector<std::u16string>& files, const std::u16string& installDir) {
    int anywhere = -1;
    for (size_t i = 0; i < files.size(); ++i) {
        if (!IsUninstallerFileName(files[i])) continue;
        // A match directly in the install directory wins at once; otherwise the first match seen
        // anywhere is kept.
        if (LiesDirectlyIn(files[i], installDir)) return static_cast<int>(i);
        if (anywhere < 0) anywhere = static_cast<int>(i);
    }
    return anywhere;
}
