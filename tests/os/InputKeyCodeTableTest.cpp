/*
 * Checks the mapping from SDL scancodes to key codes from both ends. One test walks the whole
 * scancode range and looks for each code on a fixed list; another walks the main table and the
 * aliases and compares each entry with the lookup. The last one pins down that 0 is the answer for
 * a scancode without a code.
 */
#include "os/sdlinput/KeyCodeTable.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

// Every code the controls screen has a name for.
std::vector<int> NamedKeyCodes() {
    std::vector<int> codes;
    for (int c = 1; c <= 88; ++c) codes.push_back(c);
    for (int c : {100, 101, 102, 112, 121, 123, 125, 141, 144, 145, 146, 147, 148, 149, 150, 156, 157,
                  179, 181, 183, 184, 199, 200, 201, 203, 205, 207, 208, 209, 210, 211, 219, 220, 221})
        codes.push_back(c);
    return codes;
}

TEST(InputKeyCodeTable, EveryNamedCodeIsReachable) {
    std::set<int> reachable;
    // Code 0 means no key, so it stays out of the set.
    for (int sc = 0; sc < os::ScancodeCount(); ++sc)
        if (int code = os::KeyCodeFromScancode(sc)) reachable.insert(code);
    for (int code : NamedKeyCodes()) EXPECT_EQ(reachable.count(code), 1u) << "no key gives code " << code;
    // The gaps between the cursor keys have no key.
    for (int code : {202, 204, 206}) EXPECT_EQ(reachable.count(code), 0u) << code;
}

TEST(InputKeyCodeTable, NoCodeOrScancodeTwice) {
    std::set<int> codes, scancodes;
    for (const os::KeyCodeEntry& e : os::KeyCodeTable()) {
        EXPECT_GE(e.code, 1);
        EXPECT_TRUE(codes.insert(e.code).second) << "code " << int(e.code) << " twice";
        EXPECT_TRUE(scancodes.insert(e.scancode).second) << "scancode " << e.scancode << " twice";
        EXPECT_EQ(os::KeyCodeFromScancode(e.scancode), e.code);
    }
    // The sets carry over from the table loop, which has to run first: an alias needs a scancode
    // the table has not used, but a code it already has.
    for (const os::KeyCodeEntry& e : os::KeyCodeAliases()) {
        EXPECT_TRUE(scancodes.insert(e.scancode).second) << "alias scancode " << e.scancode << " taken";
        EXPECT_EQ(codes.count(e.code), 1u) << "alias of a code without a key";
        EXPECT_EQ(os::KeyCodeFromScancode(e.scancode), e.code);
    }
}

TEST(InputKeyCodeTable, OutOfRangeScancodesHaveNoCode) {
    EXPECT_EQ(os::KeyCodeFromScancode(-1), 0);
    EXPECT_EQ(os::KeyCodeFromScancode(0), 0);  // SDL's unknown scancode
    EXPECT_EQ(os::KeyCodeFromScancode(os::ScancodeCount()), 0);
    EXPECT_EQ(os::KeyCodeFromScancode(1 << 30), 0);
}

}  // namespace
