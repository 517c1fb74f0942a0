/*
 * Decides, from strings and file facts only, whether a temporary uninstaller copy may act on the
 * marks it was started with. It also encodes the eight-byte record through which the copy reports
 * its exit code to the launcher. ProgramOfCommand turns an uninstall entry's command into the
 * program paths that CheckHandoverMarks compares with the launcher mark. CheckHandoverMarks
 * compares paths through SamePath's ASCII-only fold and checks the parking name through
 * IsParkingReservation. MakeCompletionRecord and ReadCompletionRecord are the two ends of the
 * record, and DecideLauncherEnd turns what was read into the launcher's exit code and the fate of
 * the parked image.
 */
#include "appcore/HandoverRules.h"

#include "appcore/ExitCode.h"
#include "sysutil/TemporaryNameRules.h"

namespace {

// Only ASCII letters are folded; any other unit, accented letters included, must match exactly.
char16_t Fold(char16_t c) {
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

// True when `text` holds `part` (folded) at `offset`.
bool HasAt(const std::u16string& text, size_t offset, const char16_t* part) {
    // The loop stops at the terminating zero of `part`; a text that ends before `part` does fails
    // the match instead of being read past its end.
    for (size_t i = 0; part[i] != 0; ++i) {
        if (offset + i >= text.size() || Fold(text[offset + i]) != Fold(part[i])) return false;
    }
    return true;
}

constexpr char16_t kExeSuffix[] = u".exe";

// The four bytes that open every completion record; ReadCompletionRecord rejects any buffer that
// does not start with them.
constexpr uint8_t kRecordTag[4] = {'Z', 'S', 'E', 'N'};

}  // namespace

std::u16string ProgramOfCommand(const std::u16string& command) {
    size_t start = 0;
    while (start < command.size() && command[start] == u' ') ++start;
    // A command of nothing but spaces gives an empty program, like an empty command.
    if (start == command.size()) return std::u16string();
    if (command[start] == u'"') {
        const size_t close = command.find(u'"', start + 1);
        // An opening quote without a closing one yields no program at all, not the rest of the
        // line.
        if (close == std::u16string::npos) return std::u16string();
        return command.substr(start + 1, close - start - 1);
    }
    for (size_t i = start; i + 4 <= command.size(); ++i) {
        if (HasAt(command, i, kExeSuffix) && (i + 4 == command.size() || command[i + 4] == u' '))
            return command.substr(start, i + 4 - start);
    }
    // With no ".exe" ending a word, the program runs up to the first space after the leading
    // spaces, or to the end of the command.
    const size_t space = command.find(u' ', start);
    return command.substr(start, space == std::u16string::npos ? std::u16string::npos : space - start);
}

bool SamePath(const std::u16string& a, const std::u16string& b) {
    // Paths of different lengths never match: no separators, trailing backslashes or short names
    // are normalised here.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Fold(a[i]) != Fold(b[i])) return false;
    }
    return true;
}

bool IsParkingReservation(const std::u16string& tempDir, const std::u16string& path) {
    std::u16string parent = tempDir;
    if (parent.empty()) return false;
    // The backslash is added so "C:\Temp" and "C:\Temp\" give the same prefix, and "C:\TempX\..."
    // cannot pass as lying in "C:\Temp".
    if (parent.back() != u'\\') parent.push_back(u'\\');
    // Directly in the temporary directory, under a name the launcher's
    // reservations take.
    if (path.size() <= parent.size() || !SamePath(path.substr(0, parent.size()), parent)) return false;
    // Whatever follows the prefix must be classified as an uninstaller copy's name by
    // ClassifyTemporaryName.
    return ClassifyTemporaryName(path.substr(parent.size())) == TemporaryNameKind::UninstallerCopy;
}

MarksVerdict CheckHandoverMarks(const std::u16string& launcherPath, const std::u16string& parkingPath,
                                const std::u16string* uninstallers, size_t uninstallerCount,
                                const std::u16string& tempDir, const ParkingFacts& parking) {
    // The checks run in the order of MarksVerdict, and the first that fails is returned, so an
    // empty launcher mark wins over every later problem.
    if (launcherPath.empty()) return MarksVerdict::NoLauncher;
    if (parkingPath.empty()) return MarksVerdict::NoParking;
    bool recorded = false;
    bool named = false;
    // Empty entries stand for missing values and are skipped. The entry counts as recorded if any
    // value names a program, and the launcher must equal one of them.
    for (size_t i = 0; i < uninstallerCount; ++i) {
        if (uninstallers[i].empty()) continue;
        recorded = true;
        if (SamePath(uninstallers[i], launcherPath)) named = true;
    }
    if (!recorded) return MarksVerdict::NotRecorded;
    if (!named) return MarksVerdict::NotTheUninstaller;

    std::u16string parent = tempDir;
    if (!parent.empty() && parent.back() != u'\\') parent.push_back(u'\\');
    // The parking place's folder is everything up to and including its last backslash. With temp
    // "C:\T" and parking "C:\T\Sub\x.exe", "C:\T\Sub\" differs from "C:\T\", so the verdict is
    // ParkingOutsideTemp.
    const size_t slash = parkingPath.rfind(u'\\');
    if (parent.empty() || slash == std::u16string::npos ||
        !SamePath(parkingPath.substr(0, slash + 1), parent)) {
        return MarksVerdict::ParkingOutsideTemp;
    }
    // `parent` already ends in a backslash here, so IsParkingReservation adds no second one.
    if (!IsParkingReservation(parent, parkingPath)) return MarksVerdict::ParkingForeignName;
    if (!parking.exists) return MarksVerdict::ParkingMissing;
    // A directory or reparse point fails even when its size is zero.
    if (!parking.isPlainFile || parking.size != 0) return MarksVerdict::ParkingNotEmpty;
    return MarksVerdict::Accepted;
}

const char16_t* MarksVerdictText(MarksVerdict verdict) {
    switch (verdict) {
    case MarksVerdict::Accepted:
        return u"the marks name the installed uninstaller and an empty reservation";
    case MarksVerdict::NoLauncher:
        return u"no launcher is named";
    case MarksVerdict::NoParking:
        return u"no parking place is named";
    case MarksVerdict::NotRecorded:
        return u"the product's uninstall entry names no uninstaller";
    case MarksVerdict::NotTheUninstaller:
        return u"the launcher is not the uninstaller the product's uninstall entry names";
    case MarksVerdict::ParkingOutsideTemp:
        return u"the parking place is not directly in the temporary directory";
    case MarksVerdict::ParkingForeignName:
        return u"the parking place is not named like the uninstaller's reservations";
    case MarksVerdict::ParkingMissing:
        return u"the parking place does not exist";
    case MarksVerdict::ParkingNotEmpty:
        return u"the parking place is not an empty file";
    }
    return u"unknown";
}

// Bytes 0 to 3 hold the tag and bytes 4 to 7 the code, low byte first; for example, 3010 (0x0BC2)
// is stored as C2 0B 00 00.
void MakeCompletionRecord(uint32_t exitCode, uint8_t (&record)[COMPLETION_RECORD_SIZE]) {
    for (size_t i = 0; i < 4; ++i) record[i] = kRecordTag[i];
    for (size_t i = 0; i < 4; ++i) record[4 + i] = static_cast<uint8_t>(exitCode >> (8 * i));
}

bool ReadCompletionRecord(const uint8_t* bytes, size_t size, uint32_t& exitCode) {
    // Only a buffer of exactly eight bytes is a record: a truncated or longer one is rejected even
    // if it starts with the tag.
    if (bytes == nullptr || size != COMPLETION_RECORD_SIZE) return false;
    for (size_t i = 0; i < 4; ++i) {
        if (bytes[i] != kRecordTag[i]) return false;
    }
    uint32_t code = 0;
    for (size_t i = 0; i < 4; ++i) code |= static_cast<uint32_t>(bytes[4 + i]) << (8 * i);
    exitCode = code;
    return true;
}

LauncherEnd DecideLauncherEnd(bool reported, uint32_t reportedCode) {
    LauncherEnd end;
    // Without a record the launcher ends with 1603, marks the copy as vanished, and leaves
    // deleteParkedImage false, so the image goes back.
    if (!reported) {
        end.exitCode = EXIT_SETUP_FAILED;
        end.copyVanished = true;
        return end;
    }
    end.exitCode = reportedCode;
    // Any other reported code, such as 1602 for a cancel, is still passed on, but the parked image
    // is put back.
    end.deleteParkedImage =
        reportedCode == EXIT_SETUP_OK || reportedCode == EXIT_SETUP_RESTART_NEEDED;
    return end;
}
