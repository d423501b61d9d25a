/*
 * Checks the static lookups of cTobrinStatusManager against two hand-written tables. kRows fixes
 * the product table row by row, and kTypes gives the answers expected per product type, starting
 * from the first row of that type. The two have to be changed together: a new count in kRows
 * alters the per-card counts in kTypes. The last test sorts the 256 possible card bytes into their
 * input, output and assistance classes. The calls are static, so no mirror object or message is
 * needed.
 */
#include "Common/Tether/TobrinStatusManager.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace TobrinStatusManagerTest {
namespace {

struct sRow
{
    // Not unique across the table: 0, 1 and 2 each occur on a KX-A row and on a Sorvane row, so a
    // board id alone does not pick a product.
    UBYTE boardID;
    const char* name;
    UBYTE cards, inputs, outputs;
    // The number of the eFloorboxProductType. Rows may share one, as the first three share 0.
    int kind;
};

// The product table in its fixed order: both the unit and the editor count ports by it.
const sRow kRows[] = {
    {0, "KX-A Proto", 4, 32, 32, 0},
    {1, "KX-A", 4, 32, 32, 0},
    {2, "KX-A sch 1.1", 4, 32, 32, 0},
    {4, "KX-F", 2, 16, 8, 1},
    {44, "KX-W", 2, 16, 8, 1},
    {12, "KX-G", 2, 16, 4, 2},
    {40, "KX-P", 1, 0, 16, 8},
    {84, "KX-K", 2, 16, 16, 9},
    {8, "KX Hub Proto", 0, 128, 128, 3},
    {9, "KX Hub", 0, 128, 128, 3},
    {0, "Sorvane-VKA", 3, 24, 12, 4},
    {1, "Sorvane-VKB", 1, 8, 4, 5},
    {2, "Sorvane-VKC", 2, 16, 8, 6},
    {48, "VKQ", 4, 48, 16, 7},
    {49, "VKQ", 4, 48, 16, 7},
    {252, "VK-DualMaster", 4, 128, 128, 10},
    {254, "KX-DualMaster", 4, 32, 32, 11},
    {253, "Wirepath-DualMaster", 4, 64, 64, 12},
};

TEST(TobrinStatusManager, TableHoldsTheEighteenRowsInOrder)
{
    // Fatal on failure, because the loop below indexes 18 rows and would read past a shorter
    // table.
    ASSERT_EQ(cTobrinStatusManager::kNumberOfFloorboxDevices, 18);
    for (int i = 0; i < 18; ++i) {
        const sFloorboxDevice& row = cTobrinStatusManager::kFloorboxDevices[i];
        EXPECT_EQ(row.mBoardID, kRows[i].boardID) << i;
        EXPECT_STREQ(row.mName, kRows[i].name) << i;
        EXPECT_EQ(row.mNumberOfCards, kRows[i].cards) << i;
        EXPECT_EQ(row.mNumberOfInputs, kRows[i].inputs) << i;
        EXPECT_EQ(row.mNumberOfOutputs, kRows[i].outputs) << i;
        EXPECT_EQ(int(row.mProductType), kRows[i].kind) << i;
        // NUL-padded: the editor copies the 32 characters whole.
        const std::size_t length = std::strlen(row.mName);
        // Starts at the terminator and runs to the end of the array, so stray bytes behind a short
        // name fail too.
        for (std::size_t c = length; c < sizeof(row.mName); ++c)
            EXPECT_EQ(row.mName[c], '\0') << i;
    }
}

struct sTypeCase
{
    int type;
    const char* row; // nullptr: none
    UBYTE cards, inputsPerCard, outputsPerCard;
    bool tobrin, wirepath, localIO;
};

// Per-card counts are the row's totals divided by its cards: VKQ has 48 inputs and 16 outputs on 4
// cards, so 12 and 4. KX Hub Proto has 128 ports but no cards, and 0 is expected there. Types 10
// to 12 are neither Tobrin nor Wirepath devices, yet have local IO.
const sTypeCase kTypes[] = {
    {0, "KX-A Proto", 4, 8, 8, true, false, true},
    {1, "KX-F", 2, 8, 4, true, false, true},
    {2, "KX-G", 2, 8, 2, true, false, true},
    {3, "KX Hub Proto", 0, 0, 0, true, false, false},
    {4, "Sorvane-VKA", 3, 8, 4, false, true, true},
    {5, "Sorvane-VKB", 1, 8, 4, false, true, true},
    {6, "Sorvane-VKC", 2, 8, 4, false, true, true},
    {7, "VKQ", 4, 12, 4, true, false, true},
    {8, "KX-P", 1, 0, 16, true, false, true},
    {9, "KX-K", 2, 8, 8, true, false, true},
    {10, "VK-DualMaster", 4, 32, 32, false, false, true},
    {11, "KX-DualMaster", 4, 8, 8, false, false, true},
    {12, "Wirepath-DualMaster", 4, 16, 16, false, false, true},
    {13, nullptr, 0, 0, 0, false, false, false},
};

TEST(TobrinStatusManager, StaticsPickTheFirstRowOfEachTypeAndCountPerCard)
{
    for (const sTypeCase& c : kTypes) {
        const auto type = eFloorboxProductType(c.type);
        const sFloorboxDevice* row = cTobrinStatusManager::GetFloorboxDevice(type);
        if (c.row == nullptr) {
            EXPECT_EQ(row, nullptr) << c.type;
        } else {
            ASSERT_NE(row, nullptr) << c.type;
        }
        // Type 13 has no row, so the name is read only when there is a pointer.
        if (row != nullptr) {
            EXPECT_STREQ(row->mName, c.row) << c.type;
        }
        EXPECT_EQ(cTobrinStatusManager::GetNumberOfCards(type), c.cards) << c.type;
        EXPECT_EQ(cTobrinStatusManager::GetNumberOfInputsPerCard(type), c.inputsPerCard) << c.type;
        EXPECT_EQ(cTobrinStatusManager::GetNumberOfOutputsPerCard(type), c.outputsPerCard) << c.type;
        EXPECT_EQ(cTobrinStatusManager::IsTobrinDevice(type), c.tobrin) << c.type;
        EXPECT_EQ(cTobrinStatusManager::IsWirepathDevice(type), c.wirepath) << c.type;
        EXPECT_EQ(cTobrinStatusManager::HasLocalIO(type), c.localIO) << c.type;
    }
}

// Type 13 means no device and needs no trace, while 14 is out of range: it gives the same empty
// answers but is reported.
TEST(TobrinStatusManager, TypeAboveNoneIsReportedAndGivesNothing)
{
    vntest::cExpectErrorTraces expected(".*Unhandled eFloorboxProductType 14.*", 4);
    EXPECT_EQ(cTobrinStatusManager::GetFloorboxDevice(eFloorboxProductType(14)), nullptr);
    EXPECT_EQ(cTobrinStatusManager::GetNumberOfCards(eFloorboxProductType(14)), 0);
    EXPECT_EQ(cTobrinStatusManager::GetNumberOfInputsPerCard(eFloorboxProductType(14)), 0);
    EXPECT_EQ(cTobrinStatusManager::GetNumberOfOutputsPerCard(eFloorboxProductType(14)), 0);
    EXPECT_FALSE(cTobrinStatusManager::HasLocalIO(eFloorboxProductType(14)));
}

TEST(TobrinStatusManager, CardClasses)
{
    const std::string analogue = "1 7 9 10 11 13 16 17 18 20 254";
    // A subset of the analogue cards: 7, 10 and 17 are analogue inputs without assistance.
    const std::string assisted = "1 9 11 13 16 18 20 254";
    // Pads both list and number with spaces so that only whole numbers match: 25 is not found
    // inside 254, nor 1 inside 10.
    auto in = [](const std::string& list, int value) {
        return (" " + list + " ").find(" " + std::to_string(value) + " ") != std::string::npos;
    };
    // The counter is an int because a UBYTE would wrap from 255 to 0 and the loop would not end.
    for (int card = 0; card < 256; ++card) {
        EXPECT_EQ(cTobrinStatusManager::IsAnalogueInputCard(UBYTE(card)), in(analogue, card)) << card;
        EXPECT_EQ(cTobrinStatusManager::CardHasDigitalAssistance(UBYTE(card)), in(assisted, card)) << card;
        EXPECT_EQ(cTobrinStatusManager::IsDigitalInputCard(UBYTE(card)), card == 3) << card;
        EXPECT_EQ(cTobrinStatusManager::IsDigitalOutputCard(UBYTE(card)), card == 4) << card;
    }
}

} // namespace
} // namespace TobrinStatusManagerTest
