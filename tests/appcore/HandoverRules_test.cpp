// The hand-over's decisions: which marks a copy may act on, the completion
// record, and what the launcher does with what its copy reported.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "TestSupport.h"
#include "appcore/HandoverRules.h"

namespace {

// A quoted command gives the text inside the quotes, even with a switch right after the closing
// quote, and leading spaces are skipped. An unquoted one ends after the first name ending in
// ".exe" that is followed by a space or the end; failing that it ends at the first space, as for
// remove.bat. An unclosed quote or blank text gives an empty program.
TEST(HandoverRules, ProgramOfAnUninstallCommand) {
    const struct {
        const char* command;
        const char* program;
    } cases[] = {
        {"\"C:\\Program Files (x86)\\Pub\\App\\uninstall.exe\"", "C:\\Program Files (x86)\\Pub\\App\\uninstall.exe"},
        {"\"C:\\Program Files\\App\\uninstall.exe\" /S", "C:\\Program Files\\App\\uninstall.exe"},
        {"  \"C:\\A\\u.exe\"/S", "C:\\A\\u.exe"},
        {"C:\\Program Files\\App\\uninstall.exe /S", "C:\\Program Files\\App\\uninstall.exe"},
        {"C:\\App\\UNINSTALL.EXE", "C:\\App\\UNINSTALL.EXE"},
        // ".exe" only counts where a name ends; the first such name is
        // the one the system would start.
        {"C:\\a.exec\\u.exe /S", "C:\\a.exec\\u.exe"},
        {"C:\\my.exe files\\u.exe /S", "C:\\my.exe"},
        {"C:\\App\\remove.bat /quiet", "C:\\App\\remove.bat"},
        {"\"C:\\unterminated\\u.exe /S", ""},
        {"", ""},
        {"   ", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.program, U8(ProgramOfCommand(U16(c.command)))) << c.command;
}

// A reservation is a file directly in the temporary directory, named "Uninstallation_" plus
// exactly eight hex digits plus ".exe", compared without regard to case. These all fail: a digit
// fewer or more, a non-hex digit, an added extension, a subdirectory, a ".." step, or a directory
// that merely starts with the same text ("Tempo").
TEST(HandoverRules, ParkingReservations) {
    const std::u16string temp = u"C:\\Users\\Ann\\AppData\\Local\\Temp\\";
    const struct {
        const char* path;
        bool reservation;
    } cases[] = {
        {"C:\\Users\\Ann\\AppData\\Local\\Temp\\Uninstallation_0000ABCD.exe", true},
        {"c:\\users\\ann\\appdata\\local\\temp\\UNINSTALLATION_8f3a01bc.EXE", true},
        {"C:\\Users\\Ann\\AppData\\Local\\Temp\\Uninstallation_0000ABC.exe", false},
        {"C:\\Users\\Ann\\AppData\\Local\\Temp\\Uninstallation_0000ABCDE.exe", false},
        {"C:\\Users\\Ann\\AppData\\Local\\Temp\\Uninstallation_0000ABCG.exe", false},
        {"C:\\Users\\Ann\\AppData\\Local\\Temp\\Uninstallation_0000ABCD.exe.txt", false},
        {"C:\\Users\\Ann\\AppData\\Local\\Temp\\Setup.exe", false},
        {"C:\\Users\\Ann\\AppData\\Local\\Temp\\sub\\Uninstallation_0000ABCD.exe", false},
        {"C:\\Users\\Ann\\AppData\\Local\\Temp\\..\\Uninstallation_0000ABCD.exe", false},
        {"C:\\Users\\Ann\\AppData\\Local\\Tempo\\Uninstallation_0000ABCD.exe", false},
        {"C:\\Windows\\Uninstallation_0000ABCD.exe", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.reservation, IsParkingReservation(temp, U16(c.path))) << c.path;
        // The same without the directory's trailing backslash.
        EXPECT_EQ(c.reservation, IsParkingReservation(temp.substr(0, temp.size() - 1), U16(c.path)))
            << c.path;
    }
    // With no temporary directory, nothing is a reservation.
    EXPECT_FALSE(IsParkingReservation(u"", u"Uninstallation_0000ABCD.exe"));
}

TEST(HandoverRules, MarksThatMayBeActedOn) {
    const std::u16string temp = u"C:\\Temp\\";
    const std::u16string launcher = u"C:\\Program Files\\Pub\\App\\uninstall.exe";
    const std::u16string parking = u"C:\\Temp\\Uninstallation_00001A2B.exe";
    // By the names given to them here, the three values tell whether the parking path exists,
    // whether it is a file rather than a directory, and its size.
    const ParkingFacts empty = {true, true, 0};
    const ParkingFacts withData = {true, true, 120832};
    const ParkingFacts directory = {true, false, 0};
    const ParkingFacts missing = {false, false, 0};
    const std::u16string recorded[2] = {launcher, launcher};
    // Two recorded uninstaller entries; the second differs from the launcher only in case, so a
    // match in either entry, ignoring case, is enough.
    const std::u16string quietOnly[2] = {u"", u"c:\\program files\\pub\\app\\UNINSTALL.exe"};
    const std::u16string none[2] = {u"", u""};
    const std::u16string other[2] = {u"C:\\Program Files\\Other\\uninstall.exe", u""};
    const struct {
        const char* what;
        std::u16string launcher, parking;
        const std::u16string* uninstallers;
        ParkingFacts facts;
        MarksVerdict verdict;
    } cases[] = {
        {"the launcher's own marks", launcher, parking, recorded, empty, MarksVerdict::Accepted},
        {"the quiet command names it, in another case", launcher, parking, quietOnly, empty,
         MarksVerdict::Accepted},
        {"no launcher mark", u"", parking, recorded, empty, MarksVerdict::NoLauncher},
        {"no parking mark", launcher, u"", recorded, empty, MarksVerdict::NoParking},
        {"no uninstall entry", launcher, parking, none, empty, MarksVerdict::NotRecorded},
        {"another product's uninstaller", launcher, parking, other, empty, MarksVerdict::NotTheUninstaller},
        {"any file as the launcher", u"C:\\Windows\\System32\\kernel32.dll", parking, recorded, empty,
         MarksVerdict::NotTheUninstaller},
        {"parking elsewhere", launcher, u"C:\\Windows\\Uninstallation_00001A2B.exe", recorded, empty,
         MarksVerdict::ParkingOutsideTemp},
        {"parking below the temporary directory", launcher, u"C:\\Temp\\x\\Uninstallation_00001A2B.exe",
         recorded, empty, MarksVerdict::ParkingOutsideTemp},
        {"parking without a directory", launcher, u"Uninstallation_00001A2B.exe", recorded, empty,
         MarksVerdict::ParkingOutsideTemp},
        {"parking over another temporary file", launcher, u"C:\\Temp\\ZerpaneV2Package_00001A2B", recorded,
         empty, MarksVerdict::ParkingForeignName},
        {"parking that is gone", launcher, parking, recorded, missing, MarksVerdict::ParkingMissing},
        {"parking over a file with data", launcher, parking, recorded, withData, MarksVerdict::ParkingNotEmpty},
        {"parking over a directory", launcher, parking, recorded, directory, MarksVerdict::ParkingNotEmpty},
    };
    for (const auto& c : cases) {
        // Each case breaks one condition and keeps the others, in this order: launcher mark,
        // parking mark, uninstall entry, launcher match, temporary directory, reserved name, then
        // the parking file's existence and emptiness.
        EXPECT_EQ(c.verdict, CheckHandoverMarks(c.launcher, c.parking, c.uninstallers, 2, temp, c.facts))
            << c.what;
    }
    // A null entry list with zero entries counts as no uninstall entry, and an empty temporary
    // directory puts every parking path outside it.
    EXPECT_EQ(MarksVerdict::NotRecorded, CheckHandoverMarks(launcher, parking, nullptr, 0, temp, empty));
    EXPECT_EQ(MarksVerdict::ParkingOutsideTemp, CheckHandoverMarks(launcher, parking, recorded, 2, u"", empty));
    // Every verdict has its own words in the log.
    EXPECT_NE(std::u16string(MarksVerdictText(MarksVerdict::ParkingNotEmpty)),
              std::u16string(MarksVerdictText(MarksVerdict::ParkingMissing)));
}

TEST(HandoverRules, CompletionRecords) {
    for (uint32_t code : {0u, 3010u, 1602u, 1603u, 0xFFFFFFFFu}) {
        uint8_t record[COMPLETION_RECORD_SIZE];
        MakeCompletionRecord(code, record);
        uint32_t read = 12345;
        // read starts at 12345, a value none of the codes has, so a read that wrote nothing would
        // fail the comparison; 0xFFFFFFFF checks that all 32 bits survive.
        ASSERT_TRUE(ReadCompletionRecord(record, sizeof record, read)) << code;
        EXPECT_EQ(code, read);
    }
    uint8_t good[COMPLETION_RECORD_SIZE];
    MakeCompletionRecord(0, good);
    uint8_t twice[2 * COMPLETION_RECORD_SIZE];
    std::memcpy(twice, good, COMPLETION_RECORD_SIZE);
    std::memcpy(twice + COMPLETION_RECORD_SIZE, good, COMPLETION_RECORD_SIZE);
    uint8_t wrongTag[COMPLETION_RECORD_SIZE];
    MakeCompletionRecord(0, wrongTag);
    // Flipping the low bit of the first byte alters the tag while the size stays right.
    wrongTag[0] ^= 1;
    const struct {
        const char* what;
        const uint8_t* bytes;
        size_t size;
    } bad[] = {
        {"nothing", nullptr, 0},
        {"empty", good, 0},
        {"cut short", good, COMPLETION_RECORD_SIZE - 1},
        {"more than one record", twice, sizeof twice},
        {"another tag", wrongTag, sizeof wrongTag},
    };
    // A refused record must leave the output at 7. "more than one record" shows the size must be
    // exactly COMPLETION_RECORD_SIZE, not merely at least that.
    for (const auto& c : bad) {
        uint32_t read = 7;
        EXPECT_FALSE(ReadCompletionRecord(c.bytes, c.size, read)) << c.what;
        EXPECT_EQ(7u, read) << c.what;
    }
}

TEST(HandoverRules, WhatTheLauncherDoesWhenItsCopyHasEnded) {
    const struct {
        bool reported;
        uint32_t code;
        uint32_t exitCode;
        bool deleteImage;
        bool vanished;
    } cases[] = {
        {true, 0, 0, true, false},
        {true, 3010, 3010, true, false},
        {true, 1603, 1603, false, false},
        {true, 1602, 1602, false, false},
        {true, 1618, 1618, false, false},
        // Killed: the system may well report 0 for it; nothing was reported.
        {false, 0, 1603, false, true},
        {false, 3010, 1603, false, true},
    };
    // A reported code becomes the exit code unchanged, and the parked image may be deleted only
    // for 0 and 3010. Without a report the exit code is 1603 and the copy counts as vanished,
    // whatever code the system gave.
    for (const auto& c : cases) {
        const LauncherEnd end = DecideLauncherEnd(c.reported, c.code);
        EXPECT_EQ(c.exitCode, end.exitCode) << c.reported << " " << c.code;
        EXPECT_EQ(c.deleteImage, end.deleteParkedImage) << c.reported << " " << c.code;
        EXPECT_EQ(c.vanished, end.copyVanished) << c.reported << " " << c.code;
    }
}

}  // namespace
