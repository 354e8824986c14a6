/*
 * Checks the text log through the files it leaves on disk. The fixture points the log at a fresh
 * temporary directory and fixes its clock, so whole records can be compared byte for byte. Records
 * come from a direct Write or from the end of an exception's life, and the tests then read
 * QELEventLog.txt back. Folder and clock are process-wide settings, so they have to be in place
 * before the first write and are replaced after each test. The rotation test drives the file class
 * directly, in a folder of its own.
 */
#include "BoreaApi/QELEventLog.h"
#include "BoreaApi/QELException.h"
#include "os/EventLogFile.h"
#include "os/PathsTempFolder.h"

#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

using QELCommon::QELEventLog;

namespace {

// Months count from 0, so 11 prints as Dec, while the year is given in full. The weekday is
// printed as supplied, 6 as Sat, and not worked out from the date, which falls on a Wednesday.
os::CalendarTime FixedTime() {
    os::CalendarTime t;
    t.weekday = 6;
    t.month = 11;
    t.day = 9;
    t.hour = 5;
    t.minute = 7;
    t.second = 3;
    t.year = 2026;
    return t;
}

// A file that cannot be opened also reads as an empty string, so the tests for an absent log open
// it themselves.
std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class EventLog : public ::testing::Test {
protected:
    void SetUp() override {
        QELEventLog::SetFolder(dir.Path() + "state");
        QELEventLog::SetClock(FixedTime);
    }
    void TearDown() override {
        QELEventLog::SetClock(nullptr);
        QELEventLog::SetFolder(dir.Path() + "gone");  // nothing of this test leaks into the next
    }
    std::string LogText() { return ReadAll(dir.Path() + "state/QELEventLog.txt"); }
    os::TempFolder dir;
};

}  // namespace

TEST_F(EventLog, RecordByteForByte) {
    QELEventLog("first", 1).Write(nullptr, 0);
    // What Write is given replaces what the constructor took: "second" stands in for the null text
    // and 7 for severity 3, hence UNKNOWN and not INFORMATIONAL.
    QELEventLog r(nullptr, 3);
    r.Write("second", 7);
    EXPECT_EQ(LogText(),
              "ERROR - \n\tLogged: Sat Dec 09 05:07:03 2026\n\tText:   first\n\n"
              "UNKNOWN - \n\tLogged: Sat Dec 09 05:07:03 2026\n\tText:   second\n\n");
    namespace fs = std::filesystem;
    // The fixture does not create the folder, so both modes are the log's own doing: 0600 here and
    // 0700 for the folder.
    EXPECT_EQ(fs::status(dir.Path() + "state/QELEventLog.txt").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(dir.Path() + "state").permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST_F(EventLog, SeverityNames) {
    EXPECT_STREQ(QELEventLog::SeverityText(0), "ERROR");
    EXPECT_STREQ(QELEventLog::SeverityText(1), "ERROR");
    EXPECT_STREQ(QELEventLog::SeverityText(2), "WARNING");
    EXPECT_STREQ(QELEventLog::SeverityText(3), "INFORMATIONAL");
    EXPECT_STREQ(QELEventLog::SeverityText(7), "UNKNOWN");
}

TEST_F(EventLog, EmptyTextWritesNothingAndASecondWriteIsEmpty) {
    QELEventLog("", 1).Write(nullptr, 0);
    EXPECT_FALSE(std::ifstream(dir.Path() + "state/QELEventLog.txt").good());
    QELEventLog r("once", 1);
    r.Write(nullptr, 0);
    r.Write(nullptr, 0);
    EXPECT_EQ(LogText(), "ERROR - \n\tLogged: Sat Dec 09 05:07:03 2026\n\tText:   once\n\n");
}

TEST_F(EventLog, ControlCharactersCannotForgeARecord) {
    // A raw newline would let the text start a second record. The backslash is doubled as well, so
    // a text that already spells out \x0A stays distinct from an escaped newline.
    QELEventLog("a\n\nERROR - \\\x01\x7f", 1).Write(nullptr, 0);
    EXPECT_EQ(LogText(), "ERROR - \n\tLogged: Sat Dec 09 05:07:03 2026\n\tText:   a\\x0A\\x0AERROR - \\\\\\x01\\x7F\n\n");
}

TEST_F(EventLog, SymlinkIsRefused) {
    // The folder has to exist before the first write, so that the link can already stand under the
    // log's name.
    ASSERT_TRUE(dir.MakeFolder("state"));
    const std::string target = dir.Path() + "victim";
    ASSERT_TRUE(dir.WriteFile("victim", "keep"));
    std::error_code error;
    std::filesystem::create_symlink(target, dir.Path() + "state/QELEventLog.txt", error);
    ASSERT_FALSE(error);
    QELEventLog("x", 1).Write(nullptr, 0);
    EXPECT_EQ(ReadAll(target), "keep");
}

TEST_F(EventLog, RotatesAtOneMebibyte) {
    os::EventLogFile file(dir.Path() + "rot");
    const std::string chunk(100000, 'z');
    // Ten chunks make 1,000,000 bytes, below 1,048,576. The eleventh would make 1,100,000, so the
    // full file moves aside whole and that chunk starts a new one.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(file.Append(chunk));
    EXPECT_EQ(ReadAll(dir.Path() + "rot/QELEventLog.txt").size(), 1000000u);
    ASSERT_TRUE(file.Append(chunk));
    EXPECT_EQ(ReadAll(dir.Path() + "rot/QELEventLog.old.txt").size(), 1000000u);
    EXPECT_EQ(ReadAll(dir.Path() + "rot/QELEventLog.txt"), chunk);
}

TEST_F(EventLog, EightWritersNeverInterleave) {
    std::vector<std::thread> writers;
    for (int w = 0; w < 8; ++w)
        writers.emplace_back([w] {
            // Severity 0 in Write keeps the constructor's 2, hence WARNING. The temporary string
            // lives to the end of the statement, past the Write.
            for (int i = 0; i < 50; ++i) QELEventLog(std::string(200, static_cast<char>('a' + w)).c_str(), 2).Write(nullptr, 0);
        });
    for (auto& t : writers) t.join();
    const std::string all = LogText();
    const std::string head = "WARNING - \n\tLogged: Sat Dec 09 05:07:03 2026\n\tText:   ";
    size_t pos = 0, records = 0;
    // Each round must consume one whole record: head, 200 equal letters, blank line. A torn or
    // mixed record fails at its own position.
    while (pos < all.size()) {
        ASSERT_EQ(all.compare(pos, head.size(), head), 0);
        pos += head.size();
        const char c = all[pos];
        ASSERT_EQ(all.substr(pos, 200), std::string(200, c));
        pos += 200;
        ASSERT_EQ(all.compare(pos, 2, "\n\n"), 0);
        pos += 2;
        ++records;
    }
    EXPECT_EQ(records, 400u);
}

TEST_F(EventLog, OneRecordThroughThrowCatchByValueAndRethrow) {
    try {
        try {
            QELCommon::QELException e(5, 0, nullptr, "travels");
            e.Raise(12, "Here.cpp");
        } catch (const QELCommon::QELException& caught) {
            QELCommon::QELException byValue(caught);  // one more copy, as a catch by value makes
            throw byValue;
        }
    } catch (const QELCommon::QELException& last) {
        EXPECT_STREQ(last.what(), "Exception (5 - Critcal) Undefined exception.  travels  File=Here.cpp  Line=12");
    }
    // Read only after the outer handler has ended and the exception with its copies is gone;
    // together they may leave one record.
    const std::string all = LogText();
    EXPECT_EQ(all,
              "ERROR - \n\tLogged: Sat Dec 09 05:07:03 2026\n\tText:   "
              "Exception (5 - Critcal) Undefined exception.  travels  File=Here.cpp  Line=12\n\n");
}

TEST_F(EventLog, QuietExceptionLogsNothing) {
    {
        QELCommon::QELException e(3);
        e.SetLogOnDestruction(false);
    }
    EXPECT_FALSE(std::ifstream(dir.Path() + "state/QELEventLog.txt").good());
}
