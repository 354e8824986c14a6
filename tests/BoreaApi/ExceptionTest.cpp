/*
 * Checks the small building blocks of the library: exception texts, the string stream, shared data
 * objects and narrow/wide strings. Exceptions get a fixture because they write to the event log
 * when destroyed, and that output belongs in a temporary folder. The data object tests follow one
 * shared body through copying, changing and release, first in one thread and then in four. The
 * string tests watch a state number to see which conversions have been done.
 */
#include "BoreaApi/DataObject.h"
#include "BoreaApi/QELEventLog.h"
#include "BoreaApi/QELException.h"
#include "BoreaApi/WideNarrowString.h"
#include "BoreaApi/qelstringstream.h"
#include "os/PathsTempFolder.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using QELCommon::DataObject;
using QELCommon::QELException;

namespace {
class Quiet : public ::testing::Test {
protected:
    void SetUp() override { QELEventLog::SetFolder(dir.Path()); }
    os::TempFolder dir;
};
}  // namespace

using Exceptions = Quiet;

TEST_F(Exceptions, Descriptions) {
    struct Case {
        int32_t code, severity, line;
        const char *file, *detail, *expected;
    };
    const Case cases[] = {
        {1001, 2, 7, "Msg.cpp", "MessageClass=0  ServiceType=1  MessageType=16  DataLength=8  Not a CommStatusReply message.",
         "Exception (1001 - Critcal) Undefined exception.  MessageClass=0  ServiceType=1  MessageType=16  DataLength=8  "
         "Not a CommStatusReply message.  File=Msg.cpp  Line=7"},
        {4, 0, 0, nullptr, nullptr, "Exception (4 - Continuing) Undefined exception."},
        {-2, 1, 0, "", "d", "Exception (-2 - StateChanged) Undefined exception.  d"},
        {9, 5, 3, nullptr, nullptr, "Exception (9 - Unknown) Undefined exception.  Line=3"},
    };
    for (const Case& c : cases) {
        QELException e(c.code, c.line, c.file, c.detail);
        // The severity is set after construction and must still appear, so the text cannot be
        // fixed in the constructor.
        e.SetSeverity(c.severity);
        EXPECT_STREQ(e.DescribeException(), c.expected);
    }
    QELMsg::BadMsgException bad(10, "B.cpp", "Attempt to read past end of message!");
    EXPECT_EQ(bad.Code(), 1001);
    QELCrypt::CryptException crypt(9);
    EXPECT_STREQ(crypt.what(), "Exception (9 - Critcal) Undefined exception.");
    EXPECT_STREQ(QELCommon::MemoryException::Instance().what(), "Exception (1) Undefined exception.");
}

TEST_F(Exceptions, RaiseKeepsTheTypeAndRenewsTheDescription) {
    QELMsg::BadMsgException bad(1, "A.cpp", "x");
    // Asking for the text before Raise matters: it must not survive as a stale Line=1 once Raise
    // sets the new place.
    EXPECT_NE(std::string(bad.what()).find("Line=1"), std::string::npos);
    try {
        // The handler names the derived type, so a Raise that threw a sliced base object would
        // pass it by.
        bad.Raise(2, "B.cpp");
    } catch (const QELMsg::BadMsgException& e) {
        EXPECT_NE(std::string(e.what()).find("File=B.cpp  Line=2"), std::string::npos);
    }
}

TEST(StringStream, WritesAndReadsBack) {
    QELCommon::qelstringstream s;
    s << "ab" << 12;
    EXPECT_EQ(s.str(), "ab12");
    auto& b = s.Buffer();
    EXPECT_EQ(b.sgetc(), 'a');  // peek keeps it
    EXPECT_EQ(b.sbumpc(), 'a');
    char two[2];
    EXPECT_EQ(b.sgetn(two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "b1");
    EXPECT_EQ(b.sbumpc(), '2');
    // The reads above took a, b1 and 2, which is all of "ab12".
    EXPECT_EQ(b.sgetc(), std::char_traits<char>::eof());
    s.Clear();
    EXPECT_EQ(s.str(), "");
}

TEST(DataObjects, CompareAndMakeUnique) {
    DataObject ab("ab", "1"), abc("abc", "0"), ab2("ab", "2");
    // The type decides first and a prefix sorts lower, so the data "1" against "0" does not count
    // here. With false, data is left out altogether.
    EXPECT_EQ(ab.Compare(abc, true), -1);
    EXPECT_EQ(abc.Compare(ab, true), 1);
    EXPECT_EQ(ab.Compare(ab2, false), 0);
    EXPECT_EQ(ab.Compare(ab2, true), -1);
    EXPECT_EQ(DataObject("\xff", "").Compare(DataObject("\x01", ""), false), 1);  // unsigned bytes

    DataObject copy(ab);
    EXPECT_EQ(ab.ShareCount(), 2);
    // Changing a shared object first gives it a body of its own, so the original keeps its data
    // and both counts return to 1.
    copy.SetData("changed");
    EXPECT_EQ(ab.GetData(), "1");
    EXPECT_EQ(ab.ShareCount(), 1);
    EXPECT_EQ(copy.ShareCount(), 1);
}

TEST(DataObjects, MakeUniqueFreesTheLastSharedBody) {
    auto* a = new DataObject("t", "d");
    DataObject b(*a);
    delete a;  // b alone holds the body now
    b.MakeUnique();
    EXPECT_EQ(b.GetData(), "d");  // ASan reports a leak if the body was not freed
}

TEST(DataObjects, SharedAcrossThreads) {
    DataObject shared("ServiceInfo", std::string(64, 'x'));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&shared, t] {
            for (int i = 0; i < 500; ++i) {
                DataObject mine(shared);
                // Every third copy detaches and the others die still attached, so both ways of
                // giving up a reference race. One lost or doubled count would show in ShareCount
                // below.
                if (i % 3 == 0) mine.SetData(std::to_string(t));
                EXPECT_EQ(mine.GetType(), "ServiceInfo");
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(shared.ShareCount(), 1);
    EXPECT_EQ(shared.GetData(), std::string(64, 'x'));
}

TEST(WideNarrow, ConvertsOnceOverWindows1252) {
    // In Windows-1252, 0x80 is the euro sign U+20AC, while 0xE9 maps to the same number, U+00E9.
    WideNarrowString s("abc\x80\xe9");
    EXPECT_EQ(s.State(), 0);
    EXPECT_EQ(s.GetWide(), std::wstring(L"abc\u20AC\u00E9"));
    EXPECT_EQ(s.State(), 1);
    // An unchanged address shows that the second call reuses the stored wide text.
    const wchar_t* first = s.GetWide().c_str();
    EXPECT_EQ(s.GetWide().c_str(), first);

    WideNarrowString w(std::wstring(L"x\u2122\u4E2D"));
    // U+2122 has the byte 0x99; U+4E2D has none and becomes a question mark.
    EXPECT_EQ(w.GetNarrow(), "x\x99?");
    EXPECT_EQ(w.State(), 3);
    // These five bytes have no character in Windows-1252, yet must survive the round trip.
    EXPECT_EQ(WideToNarrow(NarrowToWide(std::string("\x81\x8d\x8f\x90\x9d"))), "\x81\x8d\x8f\x90\x9d");
    EXPECT_EQ(WideNarrowString(static_cast<const char*>(nullptr)).GetWide(), L"");
}
