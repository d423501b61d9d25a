/*
 * Checks a block of three delay units and a temperature, and a "Zero dB Mic-Pre" block that holds
 * fixed values, through the messages that an editor and a second subscriber exchange with them.
 * The settings tests build the block on the bench's store, change it by message or setter, and
 * read the result from getters, informs or the bytes of the store file. The settings object has to
 * go before the store is closed, and a restart follows that order. The fixed-value block takes no
 * store, so its tests look only at what it sends and what is traced.
 */
#include "UnitFirmware/Core/Audio/Blocks/DelaySettings.h"
#include "UnitFirmware/Core/Audio/Blocks/ZerodBInput.h"

#include "VNNet/Core/PollLock.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/BlockTestBench.h"

#include <cstring>

namespace {

using vntest::cBlockTestBench;
using vntest::cTraceCapture;
using vntest::tBytes;
using vntest::Word;

// Messages carry PARAMETER_BASE plus the parameter index, while GetUnits takes the bare index, so
// the two forms must not be mixed.
constexpr UWORD kInputUnits = PARAMETER_BASE + cDelaySettings::kInputUnits;
constexpr UWORD kMixUnits = PARAMETER_BASE + cDelaySettings::kMixUnits;
constexpr UWORD kXOverUnits = PARAMETER_BASE + cDelaySettings::kXOverUnits;
constexpr UWORD kTemperature = PARAMETER_BASE + cDelaySettings::kTemperature;
// SubscribeAll walks this order, so sync-ups arrive in it too.
const UWORD kAllSettings[] = {kInputUnits, kMixUnits, kXOverUnits, kTemperature};

class DelaySettingsBench : public cBlockTestBench
{
protected:
    // The settings were built on a reference to *mStore, so they are released first.
    void TearDown() override { mSettings.reset(); }

    void Make() { mSettings = MakeNetObject<cDelaySettings>(*mStore); }
    // With sync set, each subscription is answered at once with the present value; without it a
    // subscriber hears only later changes.
    void SubscribeAll(const cNetObject& subscriber, bool sync = false)
    {
        for (UWORD method : kAllSettings)
            Subscribe(*mSettings, subscriber, method, sync);
    }
    // Destroying the object before reopening the file means that the values seen afterwards can
    // only have come from the store.
    void Restart()
    {
        mSettings.reset();
        CloseStore();
        OpenStore();
        Make();
    }

    tNetObjectPtr<cDelaySettings> mSettings;
};

TEST_F(DelaySettingsBench, FreshStoreAnswersTheDefaults)
{
    Make();
    EXPECT_STREQ(mSettings->GetName(), "Delay Settings");
    SubscribeAll(mOther, true);
    // Four synced subscriptions give exactly four informs, in the order they were made.
    EXPECT_EQ(Methods(mOther), (std::vector<UWORD>{kInputUnits, kMixUnits, kXOverUnits, kTemperature}));
    EXPECT_EQ(Values(mOther, kInputUnits), (std::vector<tBytes>{{0}}));
    EXPECT_EQ(Values(mOther, kTemperature), (std::vector<tBytes>{Word(0x9400)}));
}

TEST_F(DelaySettingsBench, ClientChangesAreKeptAndPassedOnToTheOthersOnly)
{
    Make();
    SubscribeAll(mEditor);
    SubscribeAll(mOther);
    // The editor is subscribed to the same parameters, so its empty list at the end shows that the
    // sender is skipped.
    Send(*mSettings, kTemperature, Word(0x8A00), mEditor);
    Send(*mSettings, kMixUnits, {cDelaySettings::eFeet}, mEditor);
    // A unit the editor does not know is kept as received.
    Send(*mSettings, kXOverUnits, {7}, mEditor);
    EXPECT_EQ(Values(mOther, kTemperature), (std::vector<tBytes>{Word(0x8A00)}));
    EXPECT_EQ(Values(mOther, kMixUnits), (std::vector<tBytes>{{2}}));
    EXPECT_EQ(Values(mOther, kXOverUnits), (std::vector<tBytes>{{7}}));
    EXPECT_TRUE(mEditor.Received().empty());

    Restart();
    EXPECT_EQ(mSettings->GetTemperature(), 0x8A00);
    EXPECT_EQ(mSettings->GetUnits(cDelaySettings::kMixUnits), cDelaySettings::eFeet);
    EXPECT_EQ(mSettings->GetUnits(cDelaySettings::kXOverUnits), 7);
    // The input unit was never sent, so it still has its default after the restart.
    EXPECT_EQ(mSettings->GetUnits(cDelaySettings::kInputUnits), 0);
}

TEST_F(DelaySettingsBench, CellsAreFourByteUnitsAndATemperatureBetweenTheSentinels)
{
    Make();
    mSettings->SetInputUnits(cDelaySettings::eMetres);
    mSettings->SetMixUnits(cDelaySettings::eSamples);
    mSettings->SetXOverUnits(cDelaySettings::eFeet);
    mSettings->SetTemperature(0x8A00);
    mSettings.reset();
    CloseStore();

    // Cells hold values in the machine's own byte order, unlike messages, which put the high byte
    // first. The width follows the argument's type, hence the ULONG and UWORD casts below.
    auto native = [](auto value) {
        tBytes bytes(sizeof value);
        std::memcpy(bytes.data(), &value, sizeof value);
        return bytes;
    };
    tBytes expected;
    for (const tBytes& part : {native(cDelaySettings::kStartSentinel), native(ULONG(1)), native(ULONG(3)),
                               native(ULONG(2)), native(UWORD(0x8A00)), native(cDelaySettings::kEndSentinel)})
        expected.insert(expected.end(), part.begin(), part.end());
    // Three units of 4 bytes and a 2-byte temperature make 14 bytes; the two sentinels fill the
    // other 4.
    EXPECT_EQ(FileBytes(0, 18), expected);
}

TEST_F(DelaySettingsBench, SettersAndDefaultsInformInOrder)
{
    Make();
    SubscribeAll(mOther);
    mSettings->SetTemperature(0x9000);
    mSettings->SetXOverUnits(cDelaySettings::eSamples);
    // Setters only queue their informs; Deliver brings them to the subscriber.
    Deliver();
    EXPECT_EQ(Methods(mOther), (std::vector<UWORD>{kTemperature, kXOverUnits}));

    Send(*mSettings, M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, {}, mEditor);
    const std::vector<UWORD> methods = Methods(mOther);
    // The list still starts with the two setter informs, so only its last four entries belong to
    // the defaults. Parameters the setters left alone are informed as well.
    EXPECT_EQ(std::vector<UWORD>(methods.end() - 4, methods.end()),
              (std::vector<UWORD>{kInputUnits, kMixUnits, kXOverUnits, kTemperature}));
    EXPECT_EQ(mSettings->GetTemperature(), 0x9400);
    EXPECT_EQ(mSettings->GetUnits(cDelaySettings::kXOverUnits), 0);
}

TEST_F(DelaySettingsBench, StatusRoundTripAndVersionCheck)
{
    Make();
    SubscribeAll(mOther);
    // Every field is informed, changed or not.
    Send(*mSettings, M_ALL_SET_CURRENT_STORE, {1, 1, 0, 3, 0x8A, 0x00}, mEditor);
    EXPECT_EQ(Methods(mOther), (std::vector<UWORD>{kInputUnits, kMixUnits, kXOverUnits, kTemperature}));
    Send(*mSettings, M_ALL_GET_CURRENT_STORE, {}, mEditor);
    // The reply has the layout of the status that was set: version 1, three unit bytes, then the
    // temperature with its high byte first, so 0x8A, 0x00 is 0x8A00.
    ASSERT_EQ(Values(mEditor, M_REPLY_OK).size(), 1u);
    EXPECT_EQ(Values(mEditor, M_REPLY_OK)[0], (tBytes{1, 1, 0, 3, 0x8A, 0x00}));

    // The versions on either side of 1 are refused whole: the values and the count of four informs
    // checked after the loop are those of the accepted status.
    for (UBYTE version : {UBYTE(0), UBYTE(2)}) {
        cTraceCapture trace;
        Send(*mSettings, M_ALL_SET_CURRENT_STORE, {version, 2, 2, 2, 0x90, 0x00}, mEditor);
        EXPECT_TRUE(trace.Stop().contains("Mismatched version numbers"));
    }
    EXPECT_EQ(mSettings->GetUnits(cDelaySettings::kInputUnits), 1);
    EXPECT_EQ(mSettings->GetTemperature(), 0x8A00);
    EXPECT_EQ(Methods(mOther).size(), 4u);
}

TEST_F(DelaySettingsBench, ScenesRecalledWithSafesLeaveTheUnitsAlone)
{
    Make();
    cTraceCapture trace;
    // The status differs from the defaults in the values checked below, so finding 0 and 0x9400
    // shows that none of it was taken.
    Send(*mSettings, M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, {1, 1, 1, 1, 0x90, 0x00}, mEditor);
    EXPECT_TRUE(trace.Stop().contains("Unknown Method: 14"));
    EXPECT_EQ(mSettings->GetUnits(cDelaySettings::kInputUnits), 0);
    EXPECT_EQ(mSettings->GetTemperature(), 0x9400);
}

// ---------------------------------------------------------------------------------------------
// "Zero dB Mic-Pre": fixed values pushed back at whoever writes another one.

struct sZerodBCase
{
    UWORD method;
    // Both payloads have the parameter's own size, one byte or a two-byte word.
    tBytes fixed;
    tBytes other;
};

void PrintTo(const sZerodBCase& c, std::ostream* os)
{
    *os << "0x" << std::hex << c.method;
}

class ZerodBInput : public cBlockTestBench, public ::testing::WithParamInterface<sZerodBCase>
{
protected:
    void SetUp() override
    {
        cBlockTestBench::SetUp();
        mZerodB = MakeNetObject<cZerodBInput>();
    }
    void TearDown() override { mZerodB.reset(); }

    tNetObjectPtr<cZerodBInput> mZerodB;
};

TEST_P(ZerodBInput, ADifferingWriteIsAnsweredToEverySubscriberTheSenderToo)
{
    const sZerodBCase& c = GetParam();
    // Only the editor asks for a sync-up, so from here on it has one message more than the other
    // subscriber.
    Subscribe(*mZerodB, mEditor, c.method, true);
    Subscribe(*mZerodB, mOther, c.method);
    // A sync-up answers the fixed value.
    EXPECT_EQ(Values(mEditor, c.method), (std::vector<tBytes>{c.fixed}));

    Send(*mZerodB, c.method, c.other, mEditor);
    // For 0x1001, for example, sending {1} brings {0} to both: the editor then holds {0} twice,
    // the other once.
    EXPECT_EQ(Values(mEditor, c.method), (std::vector<tBytes>{c.fixed, c.fixed}));
    EXPECT_EQ(Values(mOther, c.method), (std::vector<tBytes>{c.fixed}));

    // The fixed value itself changes nothing and is not passed on.
    Send(*mZerodB, c.method, c.fixed, mEditor);
    EXPECT_EQ(Values(mEditor, c.method).size(), 2u);
    EXPECT_EQ(Values(mOther, c.method).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Parameters, ZerodBInput,
                         ::testing::Values(sZerodBCase{0x1000, Word(0x9400), Word(0x8000)},
                                           sZerodBCase{0x1001, {0}, {1}}, sZerodBCase{0x1002, {1}, {0}},
                                           sZerodBCase{0x1003, Word(0x8000), Word(0x9400)},
                                           sZerodBCase{0x1004, Word(0), Word(0x0001)}));

class ZerodBBench : public cBlockTestBench
{
};

TEST_F(ZerodBBench, NoSyncUpBeyondItsParametersAndNoStatus)
{
    auto zerodB = MakeNetObject<cZerodBInput>();
    EXPECT_STREQ(zerodB->GetName(), "Zero dB Mic-Pre");
    cTraceCapture trace;
    // A sync-up of a parameter it does not have is neither answered nor reported.
    zerodB->UpdateNewObject(0, mEditor.GetHandle(), 0x1005, 0x1005);
    // Delivering first makes the empty list meaningful, since an answer could otherwise still be
    // queued.
    Deliver();
    EXPECT_TRUE(trace.Stop().isEmpty());
    EXPECT_TRUE(mEditor.Received().empty());
    cTraceCapture status;
    Send(*zerodB, M_ALL_GET_CURRENT_STORE, {}, mEditor);
    EXPECT_TRUE(status.Stop().contains("Unknown Method: 11"));
    EXPECT_EQ(mEditor.CountReceived(M_REPLY_OK), 0);
}

} // namespace
