/*
 * Checks the names and byte forms a run's journal depends on: directory names made of a fixed
 * prefix and eight hex digits, the path that points to a journal, the test on backup directory
 * paths, and the encoding of the journal header, undo records and backup list. The decoders are
 * driven with every shorter length and with flipped bits. This shows that a torn or damaged tail
 * is dropped while whatever comes before it is kept.
 */
#include <gtest/gtest.h>

#include <string>

#include "sysutil/JournalFormat.h"
#include "sysutil/TemporaryNameRules.h"

namespace {

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

TEST(JournalFormat, DirectoryNames) {
    // The number is written as eight uppercase hex digits, zero-padded, after the prefix; name and
    // backslash are appended to the given directory as it stands.
    EXPECT_EQ(u"C:\\T\\ZerpaneV2Journal_00C0FFEE\\", JournalDirectoryName(u"C:\\T\\", 0x00C0FFEE));
    EXPECT_EQ(u"D:\\ZerpaneV2Backup_DEADBEEF\\", BackupDirectoryName(u"D:\\", 0xDEADBEEF));
    // Name matching ignores case in both prefix and digits and needs exactly eight hex digits.
    // Seven digits, nine digits, a non-hex letter or the other kind's prefix are refused.
    EXPECT_TRUE(IsJournalDirectoryName(u"ZerpaneV2Journal_00C0FFEE"));
    EXPECT_TRUE(IsJournalDirectoryName(u"zerpanev2journal_abcdef01"));
    EXPECT_FALSE(IsJournalDirectoryName(u"ZerpaneV2Journal_00C0FFE"));
    EXPECT_FALSE(IsJournalDirectoryName(u"ZerpaneV2Journal_00C0FFEE0"));
    EXPECT_FALSE(IsJournalDirectoryName(u"ZerpaneV2Journal_00C0FFEG"));
    EXPECT_FALSE(IsJournalDirectoryName(u"ZerpaneV2Backup_00C0FFEE"));
    EXPECT_TRUE(IsBackupDirectoryName(u"ZERPANEV2BACKUP_12345678"));
    EXPECT_FALSE(IsBackupDirectoryName(u"ZerpaneV2Backup_1234567"));
}

// The sweep of the temporary directory at start removes only package
// directories and uninstaller copies: a journal waits there for the
// recovery of its run, and backups hold the files it puts back.
TEST(JournalFormat, SweepLeavesJournalAndBackupsAlone) {
    // Both names classify as Other, the kind the sweep leaves in place.
    EXPECT_EQ(TemporaryNameKind::Other, ClassifyTemporaryName(u"ZerpaneV2Journal_0000ABCD"));
    EXPECT_EQ(TemporaryNameKind::Other, ClassifyTemporaryName(u"ZerpaneV2Backup_0000ABCD"));
}

// Only an absolute drive path, or a UNC path with server and share, is taken, and its last part
// must be a file named journal (any case) directly inside a journal directory. The result is that
// directory with its trailing backslash. Relative, drive-relative and rooted paths, dot or dot-dot
// parts, doubled or forward separators and the long-path prefix are all refused.
TEST(JournalFormat, Pointers) {
    struct Case {
        const char16_t* path;
        const char16_t* directory;  // null: refused
    } cases[] = {
        {u"C:\\Users\\a\\Temp\\ZerpaneV2Journal_0000ABCD\\journal", u"C:\\Users\\a\\Temp\\ZerpaneV2Journal_0000ABCD\\"},
        {u"c:\\zerpanev2journal_0000abcd\\JOURNAL", u"c:\\zerpanev2journal_0000abcd\\"},
        {u"\\\\server\\share\\ZerpaneV2Journal_0000ABCD\\journal", u"\\\\server\\share\\ZerpaneV2Journal_0000ABCD\\"},
        {u"C:\\Temp\\ZerpaneV2Journal_0000ABCD\\", nullptr},
        {u"C:\\Temp\\ZerpaneV2Journal_0000ABCD\\journal\\", nullptr},
        {u"C:\\Temp\\ZerpaneV2Journal_0000ABCD\\backups", nullptr},
        {u"C:\\Temp\\ZerpaneV2Journal_0000ABC\\journal", nullptr},
        {u"C:\\Temp\\ZerpaneV2Package_0000ABCD\\journal", nullptr},
        {u"C:\\Windows\\journal", nullptr},
        {u"Temp\\ZerpaneV2Journal_0000ABCD\\journal", nullptr},
        {u"\\Temp\\ZerpaneV2Journal_0000ABCD\\journal", nullptr},
        {u"C:Temp\\ZerpaneV2Journal_0000ABCD\\journal", nullptr},
        {u"C:\\Temp\\..\\ZerpaneV2Journal_0000ABCD\\journal", nullptr},
        {u"C:\\Temp\\.\\ZerpaneV2Journal_0000ABCD\\journal", nullptr},
        {u"C:\\Temp\\\\ZerpaneV2Journal_0000ABCD\\journal", nullptr},
        {u"C:/Temp/ZerpaneV2Journal_0000ABCD/journal", nullptr},
        {u"\\\\?\\C:\\ZerpaneV2Journal_0000ABCD\\journal", nullptr},
        {u"\\\\server\\ZerpaneV2Journal_0000ABCD\\journal", nullptr},
        {u"", nullptr},
    };
    for (const Case& c : cases) {
        // Seeded with a value no case expects, so a match on acceptance shows the directory was
        // written.
        std::u16string directory = u"untouched";
        const bool accepted = ParseJournalPointer(c.path, directory);
        EXPECT_EQ(c.directory != nullptr, accepted) << Narrow(c.path);
        // Comparing only when both sides accept keeps a null expected directory out of the string
        // comparison.
        if (c.directory && accepted) {
            EXPECT_EQ(c.directory, directory) << Narrow(c.path);
        }
    }
}

// A removable backup path is absolute, ends in a backslash, names a backup directory as its last
// part and has no dot-dot part. The bare root and other directories are refused.
TEST(JournalFormat, BackupDirectoriesThatMayBeRemoved) {
    EXPECT_TRUE(IsBackupDirectoryPath(u"D:\\ZerpaneV2Backup_0000ABCD\\"));
    EXPECT_TRUE(IsBackupDirectoryPath(u"D:\\Program Files\\App\\ZerpaneV2Backup_0000ABCD\\"));
    EXPECT_FALSE(IsBackupDirectoryPath(u"D:\\ZerpaneV2Backup_0000ABCD"));
    EXPECT_FALSE(IsBackupDirectoryPath(u"D:\\"));
    EXPECT_FALSE(IsBackupDirectoryPath(u"D:\\Windows\\"));
    EXPECT_FALSE(IsBackupDirectoryPath(u"D:\\ZerpaneV2Backup_0000ABCD\\..\\"));
    EXPECT_FALSE(IsBackupDirectoryPath(u"ZerpaneV2Backup_0000ABCD\\"));
    EXPECT_FALSE(IsBackupDirectoryPath(u""));
}

TEST(JournalFormat, HeaderRoundTripAndDamage) {
    std::vector<uint8_t> bytes;
    // A product name with a non-ASCII character checks that the text survives the round trip
    // beyond ASCII.
    EncodeJournalHeader(u"{PRODUCT-\u00e9}", bytes);
    const size_t headerSize = bytes.size();
    bytes.push_back(0x55);  // what follows is not the header's

    std::u16string product;
    // The decoder returns the header's own length, not the buffer's, which leaves the extra byte
    // for the records that follow.
    EXPECT_EQ(headerSize, DecodeJournalHeader(bytes.data(), bytes.size(), product));
    EXPECT_EQ(u"{PRODUCT-\u00e9}", product);

    // Every cut short of the whole header decodes to 0 and leaves the output text as it was.
    for (size_t cut = 0; cut < headerSize; ++cut) {
        std::u16string untouched = u"x";
        EXPECT_EQ(0u, DecodeJournalHeader(bytes.data(), cut, untouched)) << cut;
        EXPECT_EQ(u"x", untouched);
    }
    // Flipping the low bit of any single header byte makes the decode fail, so a change to any
    // byte of the header is caught.
    for (size_t flip = 0; flip < headerSize; ++flip) {
        std::vector<uint8_t> damaged(bytes.begin(), bytes.begin() + headerSize);
        damaged[flip] ^= 0x01;
        std::u16string ignored;
        EXPECT_EQ(0u, DecodeJournalHeader(damaged.data(), damaged.size(), ignored)) << flip;
    }
    EXPECT_EQ(0u, DecodeJournalHeader(nullptr, 0, product));
}

TEST(JournalFormat, RecordsEndAtTheFirstTornOne) {
    std::vector<uint8_t> bytes;
    EncodeJournalHeader(u"P", bytes);
    const size_t offset = bytes.size();
    // Three records of kinds 1 to 3, each with one path ending in its kind's digit, go after the
    // header; decoding starts at the header's length.
    for (uint16_t kind = 1; kind <= 3; ++kind) {
        UndoRecord record;
        record.kind = kind;
        record.texts.push_back(u"C:\\file" + std::u16string(1, static_cast<char16_t>(u'0' + kind)));
        EncodeUndoRecord(record, bytes);
    }
    const size_t whole = bytes.size();
    auto all = DecodeJournalRecords(bytes.data(), bytes.size(), offset);
    ASSERT_EQ(3u, all.size());
    EXPECT_EQ(u"C:\\file3", all[2].Text(0));

    // The last write torn anywhere: the two before it stand.
    UndoRecord last;
    last.kind = 3;
    // Encoding the last record alone gives its length, so the cuts below cover every end inside
    // that record, from its first byte to one short of the whole.
    std::vector<uint8_t> lastBytes;
    last.texts.push_back(u"C:\\file3");
    EncodeUndoRecord(last, lastBytes);
    for (size_t cut = whole - lastBytes.size(); cut < whole; ++cut)
        EXPECT_EQ(2u, DecodeJournalRecords(bytes.data(), cut, offset).size()) << cut;
    // Decoding that starts at the very end yields no records.
    EXPECT_TRUE(DecodeJournalRecords(bytes.data(), bytes.size(), bytes.size()).empty());
}

TEST(JournalFormat, BackupListEndsAtTheFirstTornEntry) {
    std::vector<uint8_t> bytes;
    EncodeBackupListEntry(u"D:\\ZerpaneV2Backup_00000001\\", bytes);
    const size_t first = bytes.size();
    EncodeBackupListEntry(u"E:\\App\\ZerpaneV2Backup_00000002\\", bytes);
    auto entries = DecodeBackupList(bytes.data(), bytes.size());
    ASSERT_EQ(2u, entries.size());
    EXPECT_EQ(u"E:\\App\\ZerpaneV2Backup_00000002\\", entries[1]);
    for (size_t cut = first; cut < bytes.size(); ++cut)
        EXPECT_EQ(1u, DecodeBackupList(bytes.data(), cut).size()) << cut;
    // One bit flipped inside the second entry drops that entry too, so a damaged entry ends the
    // list just as a cut one does.
    bytes[first + 9] ^= 0x20;
    EXPECT_EQ(1u, DecodeBackupList(bytes.data(), bytes.size()).size());
}

TEST(JournalFormat, KindNames) {
    // Known kinds give their constant's name; any other value, 0 included, gives UNDO_KIND_
    // followed by its decimal number.
    EXPECT_EQ(u"UNDO_FILE_CREATED", UndoKindName(UNDO_FILE_CREATED));
    EXPECT_EQ(u"UNDO_TASK_SAVED", UndoKindName(UNDO_TASK_SAVED));
    EXPECT_EQ(u"UNDO_KIND_0", UndoKindName(0));
    EXPECT_EQ(u"UNDO_KIND_99", UndoKindName(99));
}

}  // namespace
