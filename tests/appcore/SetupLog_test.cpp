/*
 * Tests SetupLog and its text helpers. A line is stamped to the millisecond, followed by two
 * spaces, the text flattened to one line and CRLF, in UTF-8. SetupLog holds lines until the first
 * sink is attached, then writes them in order. Later attaches are ignored, the first failed write
 * stops all writing, Close ends output, and held lines are capped at kMaxPendingLines. Lines from
 * two threads come out whole.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "appcore/SetupLog.h"

namespace {

LogTime At(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute,
           uint16_t second, uint16_t millisecond) {
    LogTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    t.millisecond = millisecond;
    return t;
}

// Keeps what it is given; fails every write from the `failFrom`-th on.
class MemorySink : public LogSink {
public:
    MemorySink(std::string* bytes, int failFrom = -1) : bytes_(bytes), failFrom_(failFrom) {}
    bool Write(const std::string& bytes) override {
        // The counter advances only when a failure point is set.
        if (failFrom_ >= 0 && writes_++ >= failFrom_) return false;
        *bytes_ += bytes;
        return true;
    }

private:
    std::string* bytes_;
    int failFrom_;
    int writes_ = 0;
};

TEST(SetupLogTest, LinesAreStampedUtf8WithOneFactPerLine) {
    const LogTime t = At(2026, 12, 13, 9, 5, 2, 7);
    struct Case {
        std::string text, line;
    } cases[] = {
        {"Command line: /S", "2026-12-13 09:05:02.007  Command line: /S\r\n"},
        {"安装目录 C:\\Program Files", "2026-12-13 09:05:02.007  安装目录 C:\\Program Files\r\n"},
        {"two\r\nlines\nhere", "2026-12-13 09:05:02.007  two  lines here\r\n"},
        {"", "2026-12-13 09:05:02.007  \r\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.line, FormatLogLine(t, U16(c.text))) << c.text;
}

TEST(SetupLogTest, DefaultFileNameFollowsProductAndStart) {
    // The milliseconds do not appear in the name and are not rounded into the seconds:
    // 10:15:02.999 gives 101502.
    const LogTime t = At(2026, 12, 13, 10, 15, 2, 999);
    struct Case {
        std::string product, name;
    } cases[] = {
        {"Hello Zerpane", "Hello Zerpane_20261213_101502.log"},
        {"", "Setup_20261213_101502.log"},
        {"A/B\\C:D*E?F\"G<H>I|J\tK", "A_B_C_D_E_F_G_H_I_J_K_20261213_101502.log"},
        {"你好软件", "你好软件_20261213_101502.log"},
        {std::string(150, 'x'), std::string(100, 'x') + "_20261213_101502.log"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.name, U8(LogFileName(U16(c.product), t))) << c.product;
}

// The code is shown as eight hex digits. A known engine code adds its name and meaning and ignores
// the message. A system message loses its trailing period, spaces and line break, and an inner
// CRLF becomes two spaces. With no text, only the hex is shown.
TEST(SetupLogTest, ResultTextExplainsEngineAndSystemCodes) {
    struct Case {
        ResultCode code;
        std::string message, text;
    } cases[] = {
        {0, "", "0x00000000 (success)"},
        {ERR_NOT_FOUND, "ignored", "0xE0600008 (ERR_NOT_FOUND: not found)"},
        {5, "Access is denied.\r\n", "0x00000005 (Access is denied)"},
        {0x80070002u, "The system cannot\r\nfind the file. ", "0x80070002 (The system cannot  find the file)"},
        {12345, "", "0x00003039"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, U8(ResultText(c.code, U16(c.message)))) << c.code;
}

TEST(SetupLogTest, ExitCodesHaveTheirMeaning) {
    EXPECT_EQ("success", U8(ExitCodeMeaning(0)));
    EXPECT_EQ("failed", U8(ExitCodeMeaning(1603)));
    EXPECT_EQ("another installation of this product is running", U8(ExitCodeMeaning(1618)));
    EXPECT_EQ("the product is not installed", U8(ExitCodeMeaning(1605)));
    EXPECT_EQ("another version of the product is installed", U8(ExitCodeMeaning(1638)));
    EXPECT_EQ("the command line cannot be used", U8(ExitCodeMeaning(1639)));
    // Any code without a listed meaning reads "unknown".
    EXPECT_EQ("unknown", U8(ExitCodeMeaning(42)));
}

TEST(SetupLogTest, LinesBeforeTheFileAreKeptAndWrittenInOrder) {
    SetupLog log;
    const LogTime t = At(2026, 1, 2, 3, 4, 5, 6);
    log.Line(t, u"first");
    log.Line(t, u"second");
    EXPECT_FALSE(log.Attached());
    std::string bytes, other;
    log.Attach(std::make_unique<MemorySink>(&bytes));
    log.Line(t, u"third");
    // Only the first file counts.
    log.Attach(std::make_unique<MemorySink>(&other));
    log.Line(t, u"fourth");
    EXPECT_EQ(FormatLogLine(t, u"first") + FormatLogLine(t, u"second") + FormatLogLine(t, u"third") +
                  FormatLogLine(t, u"fourth"),
              bytes);
    EXPECT_EQ("", other);
    log.Close();
    // After Close a line is dropped instead of being held again.
    log.Line(t, u"after close");
    EXPECT_EQ(std::string::npos, bytes.find("after close"));
}

TEST(SetupLogTest, AFailingFileIsGivenUpAndTheRunGoesOn) {
    const LogTime t = At(2026, 1, 2, 3, 4, 5, 6);
    // The held line is the first write at Attach, so failFrom 0 writes nothing and 1 writes only
    // "held". Attached stays true even when Writing turns false.
    for (int failFrom : {0, 1, 2}) {
        SetupLog log;
        log.Line(t, u"held");
        std::string bytes;
        log.Attach(std::make_unique<MemorySink>(&bytes, failFrom));
        EXPECT_TRUE(log.Attached());
        log.Line(t, u"a");
        log.Line(t, u"b");
        log.Line(t, u"c");
        EXPECT_FALSE(log.Writing()) << failFrom;
        // Nothing after the first failure reaches the sink.
        const size_t lines = std::count(bytes.begin(), bytes.end(), '\n');
        EXPECT_EQ(static_cast<size_t>(failFrom), lines) << failFrom;
    }
}

TEST(SetupLogTest, HeldLinesAreBoundedWithoutAFile) {
    SetupLog log;
    const LogTime t = At(2026, 1, 2, 3, 4, 5, 6);
    // Ten lines past the cap are given, and only kMaxPendingLines reach the sink.
    for (size_t i = 0; i < SetupLog::kMaxPendingLines + 10; ++i) log.Line(t, u"x");
    std::string bytes;
    log.Attach(std::make_unique<MemorySink>(&bytes));
    EXPECT_EQ(SetupLog::kMaxPendingLines,
              static_cast<size_t>(std::count(bytes.begin(), bytes.end(), '\n')));
}

TEST(SetupLogTest, TwoThreadsWriteWholeLines) {
    SetupLog log;
    std::string bytes;
    log.Attach(std::make_unique<MemorySink>(&bytes));
    const LogTime t = At(2026, 1, 2, 3, 4, 5, 6);
    auto writer = [&log, &t](const std::u16string& text) {
        for (int i = 0; i < 500; ++i) log.Line(t, text);
    };
    std::thread a(writer, u"from the worker thread");
    std::thread b(writer, u"from the window's thread");
    a.join();
    b.join();
    const std::string lineA = FormatLogLine(t, u"from the worker thread");
    const std::string lineB = FormatLogLine(t, u"from the window's thread");
    // Each position must begin an exact whole line of one writer; an interleaved or torn line
    // fails the match. The count of 1000 shows no line was lost.
    size_t pos = 0, count = 0;
    while (pos < bytes.size()) {
        if (bytes.compare(pos, lineA.size(), lineA) == 0) {
            pos += lineA.size();
        } else {
            ASSERT_EQ(0, bytes.compare(pos, lineB.size(), lineB)) << "torn line at " << pos;
            pos += lineB.size();
        }
        ++count;
    }
    EXPECT_EQ(1000u, count);
}

}  // namespace
