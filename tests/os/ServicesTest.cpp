/*
 * Checks that repeated calls return one shared record whose clock starts null.
 */
#include "os/Services.h"

#include <gtest/gtest.h>

TEST(Services, RecordIsProcessWideAndStartsEmpty) {
    os::Services& a = os::GetServices();
    EXPECT_EQ(&a, &os::GetServices());
    EXPECT_EQ(a.clock, nullptr);
}
