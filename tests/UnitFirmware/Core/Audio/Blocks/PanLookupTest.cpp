/*
 * Checks the pan and balance lookups against fixed gains for chosen positions, then walks the
 * positions to check the slope of both laws and the refusal of a position past the end. One flag
 * in each table case picks the lookup.
 */
#include "UnitFirmware/Core/Audio/Blocks/PanLookup.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vntest;

struct sLawCase
{
    bool balance;
    UBYTE position;
    SWORD left, right;
};

class PanLaw : public ::testing::TestWithParam<sLawCase>
{
};

TEST_P(PanLaw, GivesBothSidesFromOneTable)
{
    const sLawCase& c = GetParam();
    // Starting from 1, which no case expects, shows that a result of 0 was really written.
    SWORD left = 1, right = 1;
    if (c.balance)
        cPanLookup::GetBalanceGains(left, right, c.position);
    else
        cPanLookup::GetPanGains(left, right, c.position);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(right, c.right);
}

INSTANTIATE_TEST_SUITE_P(Table, PanLaw,
                         ::testing::Values(sLawCase{true, 37, 0, 0}, sLawCase{true, 0, 0, -32767},
                                           sLawCase{true, 74, -32767, 0}, sLawCase{true, 40, -85, 0},
                                           sLawCase{true, 73, -10080, 0}, sLawCase{false, 37, -1024, -1024},
                                           sLawCase{false, 0, 0, -32767}, sLawCase{false, 1, -5, -8914},
                                           sLawCase{false, 60, -2147, -255}));

TEST(PanLaw, TablesFallMonotonicallyAndAPositionPastTheEndChangesNothing)
{
    // The bound on p + 1 keeps the second lookup of each pair inside the table.
    for (UBYTE p = 0; p + 1 < cPanLookup::kNumberOfPositions; ++p) {
        SWORD l0, r0, l1, r1;
        cPanLookup::GetPanGains(l0, r0, p);
        cPanLookup::GetPanGains(l1, r1, UBYTE(p + 1));
        EXPECT_LE(l1, l0) << int(p);
        EXPECT_GE(r1, r0) << int(p);
        cPanLookup::GetBalanceGains(l0, r0, p);
        cPanLookup::GetBalanceGains(l1, r1, UBYTE(p + 1));
        EXPECT_LE(l1, l0) << int(p);
    }
    cRecordingEventLogger log;
    // The 7 and 9 must survive the call, as 75 is one past 74, the highest position in the cases
    // above.
    SWORD left = 7, right = 9;
    cPanLookup::GetBalanceGains(left, right, 75);
    EXPECT_EQ(left, 7);
    EXPECT_EQ(right, 9);
    EXPECT_TRUE(log.Contains("Value Out of Range = 75"));
}
