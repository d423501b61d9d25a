/*
 * Checks byte for byte the frames that the driver and its device manager send to configure
 * simulated expanders: preamp settings, digital pairs, card types, config keys, names and LCD
 * text. Settings enter through mDriver, which keeps them while no device is there; once an
 * expander is present they come out as frames that mLink records. A typical test stores settings,
 * clears the recorded frames, adds an expander, ticks until the queues are empty and compares. In
 * the frames checked here byte 0 is the length less one, byte 1 the device slot (255 for all),
 * byte 2 the message ID and byte 3 the command.
 */
#include "tests/UnitFirmware/Core/Tether/TobrinLinkFixture.h"

#include "UnitFirmware/Core/Audio/AudioStartUpConstants.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace TobrinCardConfigTest {
namespace {

using vntest::cExpectErrorTraces;
using vntest::cRecordingEventLogger;
using vntest::sScriptedExpander;
using tBytes = std::vector<UBYTE>;

// Gains are signed fixed point with 8 fraction bits, so 60 dB is 15360. Whole values from -128 to
// 127 fit in the SWORD.
constexpr SWORD dB(int value)
{
    return SWORD(value * 256);
}

class TobrinCardConfig : public vntest::cTobrinLinkFixture
{
protected:
    bool Present(int slot) { return Manager().GetDevicePresent(UBYTE(slot)); }

    /// Adds a Tobrin expander with these cards at link 0 and ticks until it is present and
    /// everything queued for it has gone out.
    int AddAndSettle(UBYTE code, std::initializer_list<UBYTE> cards, int slot = 0, std::uint64_t mac = 0)
    {
        // The cards overwrite the front of mCards, so the list must not be longer than that array.
        // A mac of 0 keeps the address the fixture gave the expander. The slot is just the one to
        // wait for; it does not place the device.
        sScriptedExpander expander = Expander(code, 0, 1);
        if (mac != 0)
            expander.mMac = mac;
        std::copy(cards.begin(), cards.end(), expander.mCards);
        mDriver->SetLink(0, true);
        const int index = mLink->AddExpander(expander);
        // EXPECT rather than ASSERT, because ASSERT needs a function that returns void and this
        // one returns the index that WithExpander takes later.
        EXPECT_TRUE(TickUntil([&] { return Present(slot); }));
        Drain();
        return index;
    }

    /// Ticks until nothing is queued or awaiting a reply.
    void Drain()
    {
        // Both counts must reach zero: a message that has left the queue may still wait for its
        // reply, and could be sent again into the frames of the next step.
        EXPECT_TRUE(
            TickUntil([&] { return Manager().QueuedMessageCount() == 0 && Manager().AwaitingReplyCount() == 0; }));
    }

    /// The frames with command sent so far, message ID (byte 2) masked to 0.
    std::vector<tBytes> Sent(UBYTE command)
    {
        // The ID depends on how many messages went out before, so it would make the expected
        // frames depend on unrelated traffic. A test that cares about byte 2 has to read mLink
        // directly.
        std::vector<tBytes> frames = mLink->SentFramesWithCommand(command);
        for (tBytes& frame : frames)
            if (frame.size() > 2)
                frame[2] = 0;
        return frames;
    }

    /// Gains (whole dB), pads and phantoms of eight inputs from first.
    void SetInputs(int first, const int (&gains)[8], const int (&pads)[8], const int (&phantoms)[8])
    {
        for (int i = 0; i < 8; ++i) {
            mDriver->SetGain(UBYTE(first + i), dB(gains[i]));
            mDriver->SetPad(UBYTE(first + i), pads[i] != 0);
            mDriver->SetPhPwr(UBYTE(first + i), phantoms[i] != 0);
        }
    }
};

// The eight gains give eight different setting bytes, and the pads and phantoms cover all four
// combinations, so swapped inputs or swapped flags show up in the frames.
const int kGains[8] = {0, 5, 10, 20, 30, 40, 50, 60};
const int kPads[8] = {1, 0, 1, 1, 0, 1, 1, 1};
const int kPhantoms[8] = {0, 0, 1, 0, 1, 0, 0, 1};

TEST_F(TobrinCardConfig, CardTextsAndLookupTablesAsTheUnitKnowsThem)
{
    struct sCase
    {
        UBYTE code;
        const char* text;
    } const cases[] = {{0, "Not Fitted"},       {1, "Mic In"},           {5, "Mic In DLX -Old"},
                       {7, "Mic In DLX"},       {11, "VKQ IO"},          {20, "KXE Mic/Line"},
                       {21, "Invalid"},         {22, "Invalid Card ID"}, {253, "Invalid Card ID"},
                       {254, "Invalid Card ID"}};
    // Code 21 has a text of its own, "Invalid", while 22 and the high codes share "Invalid Card
    // ID".
    for (const sCase& c : cases) {
        char text[cTobrinDeviceManager::kCardDescriptionLength] = {};
        cTobrinDeviceManager::GetCardDescriptionString(c.code, text);
        EXPECT_STREQ(text, c.text) << int(c.code);
    }
    // Spot checks of both gain tables against the preamp data sheets' words.
    using nAudioStartUpConstants::kMicPreLookupTableA;
    using nAudioStartUpConstants::kMicPreLookupTableB;
    EXPECT_EQ(kMicPreLookupTableB[0].mSetting, 0x0088);
    EXPECT_EQ(kMicPreLookupTableB[0].mCorrection, -256);
    EXPECT_EQ(kMicPreLookupTableB[5].mCorrection, -691);
    EXPECT_EQ(kMicPreLookupTableB[60].mSetting, 0x0077);
    EXPECT_EQ(kMicPreLookupTableB[60].mCorrection, 2278);
    EXPECT_EQ(kMicPreLookupTableA[5].mCorrection, -512);
    EXPECT_EQ(kMicPreLookupTableA[51].mSetting, 0x9080);
    EXPECT_EQ(kMicPreLookupTableA[60].mSetting, 0x82A8);
    // The codes run against the rate numbers, from 3 for rate 0 down to 0 for rate 3. A value
    // outside the enumeration gives 0, the same as rate 3.
    struct sRate
    {
        eDigitalOutputSampleRate rate;
        UBYTE code;
    } const rates[] = {{DIGITAL_OUTPUT_RATE_0, 3},
                       {DIGITAL_OUTPUT_RATE_1, 2},
                       {DIGITAL_OUTPUT_RATE_2, 1},
                       {DIGITAL_OUTPUT_RATE_3, 0},
                       {eDigitalOutputSampleRate(7), 0}};
    for (const sRate& r : rates)
        EXPECT_EQ(cTobrinDeviceManager::GetDigitalOutputRateUBYTEFromEnum(r.rate), r.code) << int(r.rate);
}

TEST_F(TobrinCardConfig, KXAMicCardFrameCarriesItsEightInputs)
{
    SetInputs(0, kGains, kPads, kPhantoms); // stored before the device is there
    mLink->ClearSentFrames();
    AddAndSettle(1, {1, 2, 0, 0}); // KX-A: Mic In, Line Out
    // pack(4,5,6,7) = 0xE9 and pack(0,1,2,3) = 0xB2 from the pads and phantoms above.
    const tBytes expected = {14, 0, 0, 9, 0, 0x77, 0x37, 0xE9, 0x36, 0x16, 0x64, 0x40, 0xB2, 0x48, 0x88};
    const auto micPre = Sent(9);
    ASSERT_EQ(micPre.size(), 1u);
    EXPECT_EQ(micPre[0], expected);
    const auto lineOut = Sent(22);
    ASSERT_EQ(lineOut.size(), 1u);
    // Byte 4 is the card's position in the device, here the second card.
    EXPECT_EQ(lineOut[0], (tBytes{4, 0, 0, 22, 1}));
    // The first card (Mic In) needs no card-type message.
    EXPECT_TRUE(Sent(38).empty());
}

TEST_F(TobrinCardConfig, KXKMicCardSendsItsInputsInAscendingOrder)
{
    SetInputs(0, kGains, kPads, kPhantoms);
    mLink->ClearSentFrames();
    AddAndSettle(84, {18, 19, 0, 0}); // KX-K: KXE Mic In, KXE Line Out
    // pack(3,2,1,0) = 0x8E, pack(7,6,5,4) = 0x6B.
    const tBytes expected = {14, 0, 0, 9, 0, 0x88, 0x48, 0x8E, 0x40, 0x64, 0x16, 0x36, 0x6B, 0x37, 0x77};
    const auto micPre = Sent(9);
    ASSERT_EQ(micPre.size(), 1u);
    EXPECT_EQ(micPre[0], expected);
    // Card 18 is not a first-generation card: it gets Set IO Card type 0 first.
    EXPECT_EQ(Sent(38), (std::vector<tBytes>{{4, 0, 0, 38, 0}}));
    EXPECT_EQ(Sent(22), (std::vector<tBytes>{{4, 0, 0, 22, 1}}));
}

TEST_F(TobrinCardConfig, VKQTwelveInputCardRepeatsItsFirstInputInTheHalfPacks)
{
    SetInputs(0, kGains, kPads, kPhantoms);
    const int upper[4] = {1, 15, 25, 45};
    for (int i = 0; i < 4; ++i)
        mDriver->SetGain(UBYTE(8 + i), dB(upper[i]));
    // The device comes up through the Vorrin link, which puts it in slot 8 instead of 0, so byte 1
    // of its frames is 8.
    mDriver->SetVorrinLink(0, true);
    sScriptedExpander vkq = Expander(48, 0, 1);
    vkq.mCards[0] = 11;
    vkq.mCards[1] = 0;
    mLink->ClearSentFrames();
    mLink->AddExpander(vkq);
    ASSERT_TRUE(TickUntil([&] { return Present(8); }));
    Drain();
    // Bytes 6 to 9 are inputs 11 down to 8. 0xA9 has inputs 4 and 5 in its low half and 0xAE
    // inputs 6 and 7; the upper half of both is input 0 twice (pad on, phantom off, so 10 and 10).
    const tBytes expected = {20,   8,    0,    9,    0,    0xAA, 0x70, 0x23, 0x82, 0x88, 0xAE,
                             0x77, 0x37, 0xA9, 0x36, 0x16, 0x64, 0x40, 0xB2, 0x48, 0x88};
    const auto micPre = Sent(9);
    ASSERT_EQ(micPre.size(), 1u);
    EXPECT_EQ(micPre[0], expected);
    EXPECT_EQ(Sent(38), (std::vector<tBytes>{{4, 8, 0, 38, 0}}));
}

TEST_F(TobrinCardConfig, DeluxeCardSendsThirdsAndFineCodesFromTheHighestInputDown)
{
    // The gains cover all three remainders of a division by three, and both ends of the range.
    const int gains[8] = {0, 1, 2, 59, 60, 3, 4, 30};
    SetInputs(0, gains, kPads, kPhantoms);
    mLink->ClearSentFrames();
    AddAndSettle(1, {7, 0, 0, 0}); // KX-A with Mic In DLX
    // Two bytes per input, input 7 first: the gain divided by three, then a fine code. The fine
    // code's low two bits are 3 less the remainder, bit 2 is the pad, bit 3 the phantom, and bits
    // 4 and 5 are set. Input 3 at 59 dB with its pad on gives 19, remainder 2, so 01 plus the pad
    // bit: 0x35.
    const tBytes expected = {20, 0,    0,  23,   0, 10,   0x3F, 1,    0x36, 1,   0x37,
                             20, 0x3B, 19, 0x35, 0, 0x3D, 0,    0x32, 0,    0x37};
    EXPECT_EQ(Sent(23), (std::vector<tBytes>{expected}));
    EXPECT_TRUE(Sent(9).empty());
    // The deluxe card takes no preamp word: its lookup is 0.
    EXPECT_EQ(mDriver->GetMicPreLookup(3, dB(59)), 0u);
    EXPECT_EQ(mDriver->GetControlWord(3), 0);
}

TEST_F(TobrinCardConfig, WirepathGroupOfEightGoesToEveryDeviceMostSignificantByteFirst)
{
    // The protocol is chosen before the settings and the device, so that the configuration goes
    // out in Wirepath form.
    mDriver->UseProtocol(SNAKE_PROTOCOL_WIREPATH);
    const int gains[8] = {7, 8, 20, 51, 60, 0, 33, 44};
    const int pads[8] = {1, 0, 1, 1, 0, 1, 1, 1};
    const int phantoms[8] = {0, 0, 1, 0, 1, 0, 0, 1};
    SetInputs(8, gains, pads, phantoms);
    sScriptedExpander vka = Expander(0, 0, 1);
    vka.mVersion[0] = 1; // a Wirepath device
    vka.mVersion[1] = '5';
    mDriver->SetLink(0, true);
    mLink->ClearSentFrames();
    mLink->AddExpander(vka);
    ASSERT_TRUE(TickUntil([&] { return Present(0); }));
    Drain();
    const auto micPre = Sent(9);
    ASSERT_EQ(micPre.size(), 3u); // the VKA's three cards
    // One 16-bit word per input, input 15 first and input 8 last, made of the table A setting with
    // bit 2 for the pad and bit 1 for the phantom. Input 11 at 51 dB with its pad is 0x9080 + 4 =
    // 0x9084; input 12 at 60 dB with phantom is 0x82A8 + 2 = 0x82AA.
    const tBytes card1 = {20,   255,  0,    9,    1,    0x0E, 0xB6, 0x02, 0x64, 0x00, 0x04,
                          0x82, 0xAA, 0x90, 0x84, 0x0C, 0x86, 0x00, 0x40, 0x12, 0x44};
    EXPECT_EQ(micPre[1], card1);
    EXPECT_EQ(micPre[0][4], 0);
    EXPECT_EQ(micPre[2][4], 2);
    // Eight inputs make a card, so input 17 is on card 2. A port outside the known devices is
    // reported and falls back to card 0.
    EXPECT_EQ(Manager().GetWirepathCardNumber(17), 2);
    {
        cExpectErrorTraces expected("ERROR: Unknown Device for Port 100.*");
        EXPECT_EQ(Manager().GetWirepathCardNumber(100), 0);
    }
    // A later pad change goes out as the same Wirepath frame with bit 2 cleared.
    mLink->ClearSentFrames();
    mDriver->SetPad(8, false);
    Drain();
    // Only the card that holds input 8 is sent again. Its word is last in the frame and goes from
    // 0x1244 to 0x1240.
    const auto after = Sent(9);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0][19], 0x12);
    EXPECT_EQ(after[0][20], 0x40);
}

// Each expected frame is slot, command 7, key, value. The values depend on the slot as well as the
// kind: a VKB gets 6 for key 4 in slot 0 but 1 in slot 1, and key 48 goes just to the second
// device. The order of the frames is checked too.
TEST_F(TobrinCardConfig, WirepathKeysBySlotAndKind)
{
    struct sCase
    {
        const char* name;
        UBYTE code;
        int devices;
        std::vector<tBytes> keys;
    } const cases[] = {
        {"VKA in slot 0",
         0,
         1,
         {{5, 0, 0, 7, 36, 0}, {5, 0, 0, 7, 12, 0}, {5, 0, 0, 7, 4, 0}, {5, 0, 0, 7, 39, 3}, {5, 0, 0, 7, 5, 0}}},
        {"VKB in slots 0 and 1",
         1,
         2,
         {{5, 0, 0, 7, 4, 6},
          {5, 0, 0, 7, 39, 3},
          {5, 0, 0, 7, 5, 14},
          {5, 1, 0, 7, 48, 1},
          {5, 1, 0, 7, 4, 1},
          {5, 1, 0, 7, 39, 3},
          {5, 1, 0, 7, 5, 1}}},
        {"VKC in slots 0 and 1",
         2,
         2,
         {{5, 0, 0, 7, 4, 0},
          {5, 0, 0, 7, 39, 2},
          {5, 0, 0, 7, 5, 0},
          {5, 1, 0, 7, 48, 1},
          {5, 1, 0, 7, 4, 3},
          {5, 1, 0, 7, 39, 2},
          {5, 1, 0, 7, 5, 3}}},
    };
    for (const sCase& c : cases) {
        // The link is built anew for each case, since the whole list of sent keys is compared and
        // an expander from the case before would add its own.
        Build(false);
        mDriver->SetLink(0, true);
        for (int n = 0; n < c.devices; ++n) {
            sScriptedExpander expander = Expander(c.code, 0, n + 1);
            expander.mVersion[0] = 1;
            expander.mVersion[1] = '5';
            mLink->AddExpander(expander);
        }
        ASSERT_TRUE(TickUntil([&] { return Present(0) && (c.devices == 1 || Present(1)); })) << c.name;
        Drain();
        EXPECT_EQ(Sent(7), c.keys) << c.name;
        // Wirepath cards are not Tobrin boards: no card-type message.
        EXPECT_TRUE(Sent(38).empty()) << c.name;
    }
}

TEST_F(TobrinCardConfig, BypassAndOutputRatesPackThePairsOfTheirCard)
{
    // Stored while no device is there: nothing goes out yet.
    mDriver->SetSRCBypass(8, true);
    mDriver->SetSRCBypass(10, true);
    const eDigitalOutputSampleRate rates[4] = {DIGITAL_OUTPUT_RATE_3, DIGITAL_OUTPUT_RATE_0, DIGITAL_OUTPUT_RATE_1,
                                               DIGITAL_OUTPUT_RATE_2};
    for (int k = 0; k < 4; ++k)
        mDriver->SetSampleRate(UBYTE(12 + k), rates[k]);
    Tick(5);
    EXPECT_EQ(Manager().QueuedMessageCount(), 0);
    EXPECT_TRUE(mLink->SentFramesWithCommand(20).empty());

    // KX-A: Mic In, Line Out, Digital In (inputs 16-23, pairs 8-11), Digital Out (outputs 24-31, pairs 12-15).
    AddAndSettle(1, {1, 2, 3, 4});
    // Bit n of byte 5 is pair 8 + n of the card, so pairs 8 and 10 give 0x05. Byte 4 is card 2,
    // the Digital In card.
    EXPECT_EQ(Sent(20), (std::vector<tBytes>{{8, 0, 0, 20, 2, 0x05, 0, 0, 0}}));
    // Codes 0, 3, 2, 1: byte 5 = 0x6C; bytes 6 and 7 one-hot by code; byte 8 marks rate 3.
    EXPECT_EQ(Sent(21), (std::vector<tBytes>{{8, 0, 0, 21, 3, 0x6C, 0x24, 0x81, 0x01}}));

    mLink->ClearSentFrames();
    mDriver->SetSRCBypass(11, true);
    mDriver->SetSampleRate(12, DIGITAL_OUTPUT_RATE_0);
    Drain();
    // A change to one pair sends the whole card again, so the bypasses of pairs 8 and 10 stay in
    // the mask. Pair 12 moving to code 3 changes its bits in byte 5 and its nibble in byte 7, and
    // clears its mark in byte 8.
    EXPECT_EQ(Sent(20), (std::vector<tBytes>{{8, 0, 0, 20, 2, 0x0D, 0, 0, 0}}));
    EXPECT_EQ(Sent(21), (std::vector<tBytes>{{8, 0, 0, 21, 3, 0x6F, 0x24, 0x88, 0x00}}));
    // A pair that no device holds sends nothing.
    mLink->ClearSentFrames();
    mDriver->SetSRCBypass(40, true);
    mDriver->SetSampleRate(40, DIGITAL_OUTPUT_RATE_1);
    Drain();
    EXPECT_TRUE(Sent(20).empty());
    EXPECT_TRUE(Sent(21).empty());
}

TEST_F(TobrinCardConfig, SixGainChangesBeforeTheSchedulerRunsLeaveOneFrame)
{
    AddAndSettle(1, {1, 2, 0, 0});
    mLink->ClearSentFrames();
    for (int step = 1; step <= 6; ++step)
        mDriver->SetGain(3, dB(step * 5));
    // The queue is read before any tick, because the scheduler would otherwise have sent the
    // message. A later frame for the same card takes the place of the queued one, so the last
    // gain, 30 dB, is the one that goes out.
    const auto queued = Manager().QueuedMessages();
    int micPre = 0;
    for (const auto& message : queued) {
        if (message.Command() != 9)
            continue;
        ++micPre;
        EXPECT_EQ(message.mBytesToSend, 15);
    }
    EXPECT_EQ(micPre, 1);
    Drain();
    const auto sent = Sent(9);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][10], nAudioStartUpConstants::kMicPreLookupTableB[30].mSetting & 0xFF); // word of input 3
}

TEST_F(TobrinCardConfig, GainsBelowZeroAndAboveSixtyTakeTheEndEntries)
{
    AddAndSettle(4, {9, 9, 0, 0}); // KX-F
    struct sCase
    {
        SWORD gain;
        int row;
    } const cases[] = {{-32767, 0}, {-1, 0}, {0, 0}, {dB(60), 60}, {dB(61), 60}, {32767, 60}};
    for (const sCase& c : cases) {
        mLink->ClearSentFrames();
        mDriver->SetGain(0, c.gain);
        Drain();
        const auto sent = Sent(9);
        ASSERT_EQ(sent.size(), 1u) << c.gain;
        EXPECT_EQ(sent[0][14], nAudioStartUpConstants::kMicPreLookupTableB[c.row].mSetting & 0xFF) << c.gain;
        const ULONG lookup = mDriver->GetMicPreLookup(0, c.gain);
        // The upper 16 bits of the lookup hold the signed correction, so they are cast back to
        // SWORD before the comparison.
        EXPECT_EQ(SWORD(lookup >> 16), nAudioStartUpConstants::kMicPreLookupTableB[c.row].mCorrection) << c.gain;
    }
}

// The device still becomes present, as AddAndSettle requires; it is the configuration that is
// refused as a whole, so neither card gets a message and no setup event is logged.
TEST_F(TobrinCardConfig, KXKWithLineOutBeforeMicInIsNeverSetUp)
{
    cRecordingEventLogger log;
    cExpectErrorTraces refused("ERROR: Invalid IO card configuration, device 0.*");
    mLink->ClearSentFrames();
    AddAndSettle(84, {19, 18, 0, 0});
    EXPECT_TRUE(Sent(9).empty());
    EXPECT_TRUE(Sent(22).empty());
    EXPECT_TRUE(Sent(38).empty());
    EXPECT_FALSE(log.Contains("Setting up device ID"));
}

TEST_F(TobrinCardConfig, MicInReplacedByNotFittedSendsNothingForThatCard)
{
    const int kxa = AddAndSettle(1, {1, 0, 0, 0});
    mLink->ClearSentFrames();
    mLink->WithExpander(kxa, [](sScriptedExpander& e) { e.mCards[0] = 0; });
    // Changing the simulated card takes effect once the manager has read the card types again, so
    // the test waits for its record before it changes settings.
    ASSERT_TRUE(TickUntil([&] { return Manager().GetDeviceDetails(0).mCardTypes[0] == 0; }));
    Drain();
    mDriver->SetGain(2, dB(20));
    mDriver->SetPhPwr(2, true);
    Drain();
    EXPECT_TRUE(Sent(9).empty());
    // Fitted again: the card is configured with the settings stored meanwhile.
    mLink->WithExpander(kxa, [](sScriptedExpander& e) { e.mCards[0] = 1; });
    ASSERT_TRUE(TickUntil([&] { return Manager().GetDeviceDetails(0).mCardTypes[0] == 1; }));
    Drain();
    const auto sent = Sent(9);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0][11], nAudioStartUpConstants::kMicPreLookupTableB[20].mSetting & 0xFF); // word of input 2
}

// Code 5 has a description text, but no configuration goes with it.
TEST_F(TobrinCardConfig, UnknownCardsAreReportedAndSendNothing)
{
    cExpectErrorTraces unknown("ERROR: Unknown Card Type 0x05.*");
    mLink->ClearSentFrames();
    AddAndSettle(1, {5, 0, 0, 0});
    EXPECT_TRUE(Sent(9).empty());
    // Code 5 is in neither list of first cards: Set IO Card type 0 still goes out.
    EXPECT_EQ(Sent(38), (std::vector<tBytes>{{4, 0, 0, 38, 0}}));
}

TEST_F(TobrinCardConfig, SetUpEventNamesTheDeviceAndItsMacFromTheLastReceivedByte)
{
    cRecordingEventLogger log;
    // The low byte of mMac goes first on the link and the event prints the bytes in reverse, so
    // the text reads like the hexadecimal constant.
    AddAndSettle(4, {9, 9, 0, 0}, 0, 0x060504030201ull); // bytes 01 to 06 on the link
    EXPECT_TRUE(log.Contains("Setting up device ID: 0 which is a Device1  KX-F, MAC Address: 06:05:04:03:02:01"));
    // A cascaded device is the pair's expander.
    sScriptedExpander second = Expander(4, 0, 2);
    second.mMac = 0x0A0B0C0D0E0Full;
    mLink->AddExpander(second);
    ASSERT_TRUE(TickUntil([&] { return Present(1); }));
    EXPECT_TRUE(
        log.Contains("Setting up device ID: 1 which is a Device1 Expander KX-F, MAC Address: 0A:0B:0C:0D:0E:0F"));
}

TEST_F(TobrinCardConfig, DeviceMessagesByteForByte)
{
    mLink->ClearSentFrames();
    Manager().AddChannelNameAndStereoMessage(3, "Vocals left", true, 7, 8);
    Manager().AddChannelNameAndStereoMessage(4, "Kick", false, 0, 0);
    Manager().AddLCDDataMessage(2, true, 9, "Line one", "Two", 1, 2);
    Tick(3);
    // Read without masking, because byte 2 is part of the check: names go out with 255 there as
    // well as in the slot byte.
    const auto names = mLink->SentFramesWithCommand(10);
    ASSERT_EQ(names.size(), 2u);
    // The name field is eight bytes and keeps at most seven characters before a zero, so "Vocals
    // left" becomes "Vocals ". The stereo flag and the last two arguments follow.
    EXPECT_EQ(names[0], (tBytes{15, 255, 255, 10, 3, 'V', 'o', 'c', 'a', 'l', 's', ' ', 0, 1, 7, 8}));
    EXPECT_EQ(names[1], (tBytes{15, 255, 255, 10, 4, 'K', 'i', 'c', 'k', 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Manager().AwaitingReplyCount(), 1); // only the LCD Data waits: names expect no reply
    auto lcd = mLink->SentFramesWithCommand(27);
    ASSERT_EQ(lcd.size(), 1u);
    lcd[0][2] = 0;
    // Each LCD line has eight bytes, filled with zeros when shorter; a line of exactly eight, such
    // as "Line one", has no zero after it.
    EXPECT_EQ(lcd[0],
              (tBytes{23, 2, 0, 27, 1, 9, 'L', 'i', 'n', 'e', ' ', 'o', 'n', 'e', 'T', 'w', 'o', 0, 0, 0, 0, 0, 1, 2}));
}

// A resend of the old value could arrive after the new one and undo it. So a new value for a key
// takes away the remaining resends of the waiting message with that key, while key 40 keeps its 7.
TEST_F(TobrinCardConfig, NewerDeviceConfigValueStopsTheResendsOfTheWaitingOne)
{
    // No expander is added, so nothing answers and the sent messages stay in the waiting list.
    mDriver->SetLink(0, true);
    Manager().AddConfigMessage(3, 39, 1);
    Tick(2);
    ASSERT_EQ(Manager().AwaitingReplyCount(), 1);
    Manager().AddConfigMessage(3, 40, 1); // another key: untouched
    Tick(2);
    Manager().AddConfigMessage(3, 39, 2);
    for (const auto& awaiting : Manager().AwaitingMessages())
        EXPECT_EQ(awaiting.mResendsAllowed, awaiting.mFrame[4] == 39 ? 0 : 7) << int(awaiting.mFrame[4]);
}

} // namespace
} // namespace TobrinCardConfigTest
