// The setting tables of one control surface on their own: where each parameter lands, the editor's
// writes and the unit's messages with their refusals, an own message overtaken by a later edit,
// and the tables shared between the unit's thread and the page's (ThreadSanitizer, and
// AddressSanitizer for the records cut short).
#include "SystemManager/IPController/IPCSettingTables.h"

#include "VNNet/Core/VNNetMessage.h"

#include "tests/SystemManager/IPController/IPCTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace IPCSettingTablesTest {
namespace {

using cTables = cIPCSettingTables;
using cSCS = cSoftControlSetting;
using cCC = cIPCtlrContinuousControllerSetting;

// The surfaces' counts and editor bases: RQC, RQD, RQA (rotaries only) and a GPIO remote.
const cTables::sShape kRQC{6, 19, 19, 12, {4101, 4215, 4329, 4443}};
const cTables::sShape kRQD{6, 23, 23, 8, {4101, 4239, 4377, 4515}};
const cTables::sShape kRQA{1, 0, 0, 2, {0, 0, 0, 4101}};
const cTables::sShape kGPIO{1, 8, 8, 0, {4101, 4109, 4117, 0}};

cSCS Mute(UBYTE channel)
{
    cSCS setting;
    setting.mFunction = cSCS::IP_MUTE;
    setting.mData.mMute = {channel, 0, cSCS::MUTE_TOGGLE, false};
    return setting;
}

cSCS Paging(UBYTE input)
{
    cSCS setting;
    setting.mFunction = cSCS::PAGING;
    setting.mData.mPaging.mInputChannel = input;
    setting.mData.mPaging.mZones[1] = true;
    return setting;
}

cCC Level(UBYTE channel)
{
    return cCC(cCC::IP_LEVEL, channel, 0, 0x4400, 0x8A00, true, 0, false, true);
}

/// A message holding setting's record, addressed to method.
template <typename tSetting>
cVNNetMessage Record(const tSetting& setting, UWORD method)
{
    cVNNetMessage message;
    setting.SetLengthAndPackMessage(message);
    message.SetMethod(method);
    return message;
}

// Every parameter of every table of each surface lands on its own (table, layer, number) and back;
// the tables are tried press, release, LED, rotary; the parameters around them land nowhere.
TEST(IPCSettingTables, EachParameterLandsOnItsEntryAndBack)
{
    for (const cTables::sShape* shape : {&kRQC, &kRQD, &kRQA, &kGPIO}) {
        int entries = 0;
        int previous = 0;
        for (int method = 4096; method < 4096 + 600; ++method) {
            cTables::eTable table = cTables::kPress;
            int layer = -1;
            int number = -1;
            if (!shape->Locate(method, table, layer, number))
                continue;
            ++entries;
            ASSERT_TRUE(shape->Exists(table, layer, number)) << method;
            EXPECT_EQ(shape->Method(table, layer, number), method);
            EXPECT_GE(int(table), previous) << "tables in parameter order " << method;
            previous = int(table);
        }
        const int expected = shape->mLayers * (2 * shape->mKeys + shape->mLEDs + shape->mRotaries);
        EXPECT_EQ(entries, expected) << "base " << shape->mBase[0];
        cTables::eTable table;
        int layer = 0;
        int number = 0;
        EXPECT_FALSE(shape->Locate(4100, table, layer, number)) << "the controller's own parameters";
        int end = 0;
        for (cTables::eTable t : {cTables::kPress, cTables::kRelease, cTables::kLED, cTables::kRotary})
            end = std::max(end, shape->mBase[t] + shape->mLayers * shape->Count(t));
        EXPECT_TRUE(shape->Locate(end - 1, table, layer, number));
        EXPECT_FALSE(shape->Locate(end, table, layer, number)) << end;
    }
    EXPECT_EQ(kRQD.Method(cTables::kRotary, 5, 7), 4562) << "the last parameter any model has";
    // A press message 4101 + 2 × 19 + 5 on RQC is layer 2, key 5; 4215 the first release.
    cTables::eTable table;
    int layer = 0;
    int number = 0;
    ASSERT_TRUE(kRQC.Locate(4101 + 2 * 19 + 5, table, layer, number));
    EXPECT_EQ(table, cTables::kPress);
    EXPECT_EQ(layer, 2);
    EXPECT_EQ(number, 5);
    ASSERT_TRUE(kRQC.Locate(4215, table, layer, number));
    EXPECT_EQ(table, cTables::kRelease);
    EXPECT_EQ(layer, 0);
    EXPECT_EQ(number, 0);
}

// A new shape starts every entry at its default: Unused settings, rotaries of function 0 over the
// full range; entries outside it do not exist.
TEST(IPCSettingTables, AReshapeStartsEveryEntryAtItsDefault)
{
    cTables tables;
    cSCS setting = Mute(1);
    cCC rotary = Level(1);
    EXPECT_FALSE(tables.Copy(cTables::kPress, 0, 0, setting)) << "no shape yet";
    tables.Reshape(kRQC);
    ASSERT_TRUE(tables.Overwrite(cTables::kLED, 5, 18, Mute(3)));
    ASSERT_TRUE(tables.Overwrite(5, 11, Level(4)));
    tables.Reshape(kRQD);
    EXPECT_EQ(tables.Shape().mKeys, 23);
    for (cTables::eTable table : {cTables::kPress, cTables::kRelease, cTables::kLED}) {
        for (int layer = 0; layer < 6; ++layer) {
            for (int key = 0; key < 23; ++key) {
                setting = Mute(9);
                ASSERT_TRUE(tables.Copy(table, layer, key, setting));
                EXPECT_TRUE(setting == cSCS());
            }
        }
        EXPECT_FALSE(tables.Copy(table, 6, 0, setting));
        EXPECT_FALSE(tables.Copy(table, 0, 23, setting));
        EXPECT_FALSE(tables.Copy(table, -1, 0, setting));
    }
    ASSERT_TRUE(tables.Copy(5, 7, rotary));
    EXPECT_TRUE(rotary == cCC(cCC::UNUSED, 0, 0, 0, 0xFFFF, false, 0, false, false));
    EXPECT_FALSE(tables.Copy(0, 8, rotary));
    EXPECT_FALSE(tables.Overwrite(cTables::kRotary, 0, 0, Mute(1))) << "the rotaries hold rotary settings";
}

// The editor's write: the number is checked before the layer; an equal setting is left alone; a
// new one is stored, packed as its record and reported with what it replaced.
TEST(IPCSettingTables, TheEditorsWritesAreCheckedStoredAndPacked)
{
    cTables tables;
    tables.Reshape(kRQC);
    cVNNetMessage packed;
    cSCS previous;
    EXPECT_EQ(tables.Replace(cTables::kPress, 9, 19, Mute(1), packed), cTables::kNoSuchNumber);
    EXPECT_EQ(tables.Replace(cTables::kPress, 6, 0, Mute(1), packed), cTables::kNoSuchLayer);
    EXPECT_EQ(tables.Replace(cTables::kLED, 0, 0, cSCS(), packed), cTables::kUnchanged);
    EXPECT_EQ(packed.GetLength(), 0) << "nothing packed";

    EXPECT_EQ(tables.Replace(cTables::kRelease, 1, 4, Paging(2), packed, &previous), cTables::kStored);
    EXPECT_TRUE(previous == cSCS());
    cSCS unpacked;
    int position = 0;
    ASSERT_TRUE(unpacked.FromMessage(packed, position, true));
    EXPECT_TRUE(unpacked == Paging(2));
    EXPECT_EQ(tables.Replace(cTables::kRelease, 1, 4, Paging(2), packed, &previous), cTables::kUnchanged);
    EXPECT_TRUE(previous == Paging(2));
    cSCS press;
    ASSERT_TRUE(tables.Copy(cTables::kPress, 1, 4, press));
    EXPECT_TRUE(press == cSCS()) << "the press of the same key untouched";

    cVNNetMessage rotary;
    EXPECT_EQ(tables.Replace(0, 12, Level(1), rotary), cTables::kNoSuchNumber);
    EXPECT_EQ(tables.Replace(6, 0, Level(1), rotary), cTables::kNoSuchLayer);
    EXPECT_EQ(tables.Replace(2, 3, Level(1), rotary), cTables::kStored);
    EXPECT_EQ(rotary.GetLength(), cCC::kPackedSize);
    EXPECT_EQ(tables.Replace(2, 3, Level(1), rotary), cTables::kUnchanged);
}

// The unit's messages: the layer is checked before the number, a record cut short leaves the
// entry as it was, a whole one is stored.
TEST(IPCSettingTables, TheUnitsMessagesAreCheckedAndStored)
{
    cTables tables;
    tables.Reshape(kRQC);
    ASSERT_TRUE(tables.Overwrite(cTables::kLED, 0, 2, Mute(7)));
    struct sCase
    {
        cTables::eTable mTable;
        int mLayer;
        int mNumber;
        bool mCut;
        cTables::eResult mResult;
    };
    const sCase cases[] = {
        {cTables::kLED, 6, 99, false, cTables::kNoSuchLayer}, {cTables::kLED, 0, 19, false, cTables::kNoSuchNumber},
        {cTables::kLED, 0, 2, true, cTables::kUnreadable},    {cTables::kRotary, 0, 12, false, cTables::kNoSuchNumber},
        {cTables::kRotary, 1, 1, true, cTables::kUnreadable}, {cTables::kLED, 0, 2, false, cTables::kStored},
        {cTables::kRotary, 1, 1, false, cTables::kStored},
    };
    cSCS expectedLED = Mute(7);
    cCC expectedRotary = cCC(cCC::UNUSED, 0, 0, 0, 0xFFFF, false, 0, false, false);
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mTable << " " << c.mLayer << " " << c.mNumber << " " << c.mCut);
        cVNNetMessage message = c.mTable == cTables::kRotary ? Record(Level(5), 4443) : Record(Paging(5), 4329);
        if (c.mCut)
            message.SetLength(UWORD(message.GetLength() - 1));
        {
            // The record's reader reports a record cut short.
            vntest::cExpectErrorTraces cut("needs \\d+ bytes", c.mCut ? 1 : 0);
            EXPECT_EQ(tables.StoreFromMessage(c.mTable, c.mLayer, c.mNumber, message, false), c.mResult);
        }
        if (c.mResult == cTables::kStored && c.mTable == cTables::kLED)
            expectedLED = Paging(5);
        else if (c.mResult == cTables::kStored)
            expectedRotary = Level(5);
        cSCS led;
        cCC rotary;
        ASSERT_TRUE(tables.Copy(cTables::kLED, 0, 2, led));
        ASSERT_TRUE(tables.Copy(1, 1, rotary));
        EXPECT_TRUE(led == expectedLED);
        EXPECT_TRUE(rotary == expectedRotary);
    }
}

// Two edits of one key in a row: the first one's own message, arriving after the second was
// stored, does not put the older setting back; the second's is stored; the unit's are always.
TEST(IPCSettingTables, AnOwnMessageOvertakenByALaterEditIsNotStoredAgain)
{
    cTables tables;
    tables.Reshape(kRQC);
    const UWORD method = kRQC.Method(cTables::kPress, 0, 3);
    cVNNetMessage first;
    cVNNetMessage second;
    ASSERT_EQ(tables.Replace(cTables::kPress, 0, 3, Mute(1), first), cTables::kStored);
    ASSERT_EQ(tables.Replace(cTables::kPress, 0, 3, Mute(2), second), cTables::kStored);
    first.SetMethod(method);
    second.SetMethod(method);
    cSCS stored;

    EXPECT_EQ(tables.StoreFromMessage(cTables::kPress, 0, 3, first, true), cTables::kSuperseded);
    ASSERT_TRUE(tables.Copy(cTables::kPress, 0, 3, stored));
    EXPECT_TRUE(stored == Mute(2)) << "the later edit kept";
    EXPECT_EQ(tables.StoreFromMessage(cTables::kPress, 0, 3, second, true), cTables::kStored);
    ASSERT_TRUE(tables.Copy(cTables::kPress, 0, 3, stored));
    EXPECT_TRUE(stored == Mute(2));

    // Nothing of its own on the way any more: its next message and the unit's are stored.
    EXPECT_EQ(tables.StoreFromMessage(cTables::kPress, 0, 3, first, true), cTables::kStored);
    ASSERT_TRUE(tables.Copy(cTables::kPress, 0, 3, stored));
    EXPECT_TRUE(stored == Mute(1));
    ASSERT_EQ(tables.Replace(cTables::kPress, 0, 3, Mute(4), first), cTables::kStored);
    EXPECT_EQ(tables.StoreFromMessage(cTables::kPress, 0, 3, Record(Paging(1), method), false), cTables::kStored)
        << "the unit's change is taken even with an own message on its way";
    ASSERT_TRUE(tables.Copy(cTables::kPress, 0, 3, stored));
    EXPECT_TRUE(stored == Paging(1));
}

// The unit's thread stores its messages while the page's thread writes, copies, overwrites and
// switches the surface between two models: every access takes the tables' mutex
// (ThreadSanitizer watches) and a reader only ever sees whole settings.
TEST(IPCSettingTables, SharedBetweenTheUnitsThreadAndThePages)
{
    cTables tables;
    tables.Reshape(kRQC);
    const cVNNetMessage mute = Record(Mute(1), 4101 + 19 + 4);
    const cVNNetMessage paging = Record(Paging(2), 4101 + 19 + 4);
    const cVNNetMessage level = Record(Level(3), 4443 + 12 + 2);
    std::atomic<bool> stop{false};
    vntest::cTakeTurns turns;
    std::thread unit([&] {
        for (int i = 0; i < 3000; ++i) {
            if (i % 100 == 0)
                turns.BeforeBatch(i / 100);
            tables.StoreFromMessage(cTables::kPress, 1, 4, i % 2 ? mute : paging, false);
            tables.StoreFromMessage(cTables::kRotary, 1, 2, level, false);
            const cTables::sShape shape = tables.Shape();
            cTables::eTable table;
            int layer = 0;
            int number = 0;
            EXPECT_TRUE(shape.Locate(4101 + 19 + 4, table, layer, number));
        }
        stop = true;
    });
    int round = 0;
    while (!stop) {
        cSCS setting;
        if (tables.Copy(cTables::kPress, 1, 4, setting)) {
            EXPECT_TRUE(setting == cSCS() || setting == Mute(1) || setting == Paging(2));
        }
        cCC rotary;
        if (tables.Copy(1, 2, rotary)) {
            EXPECT_TRUE(rotary == Level(3) || rotary.mFunction == cCC::UNUSED);
        }
        cVNNetMessage packed;
        tables.Replace(cTables::kLED, 1, 4, round % 2 ? Mute(5) : Paging(6), packed);
        tables.Overwrite(cTables::kRelease, 1, 4, Mute(7));
        if (++round % 7 == 0)
            tables.Reshape(round % 14 ? kRQD : kRQC);
        turns.RoundRead();
    }
    unit.join();
    tables.Reshape(kRQC);
    ASSERT_TRUE(tables.StoreFromMessage(cTables::kPress, 1, 4, mute, false) == cTables::kStored);
    cSCS last;
    ASSERT_TRUE(tables.Copy(cTables::kPress, 1, 4, last));
    EXPECT_TRUE(last == Mute(1));
}

} // namespace
} // namespace IPCSettingTablesTest
