/*
 * Checks how a limiter turns its four settings into words for the mix processor, stores them and
 * tells other objects of them. The bench builds a real limiter driver over a recording DSP driver
 * and a real store. Each test then sends messages as the editor and compares three things: the
 * addresses and words written, what a second object was told, and the values held. Make has to run
 * before anything uses the limiter. Plain tests beside the bench cover the word conversions, the
 * object names and the copies of an unlinked intermediate.
 */
#include "UnitFirmware/Core/Audio/Blocks/Limiter.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/CoeffLookup.h"
#include "UnitFirmware/Core/Hardware/FPGAAudioProc.h"
#include "VNNet/Core/PollLock.h"

#include "tests/UnitFirmware/Core/Audio/Blocks/BlockTestBench.h"
#include "tests/support/unit/RecordingFDSPDriver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

namespace LimiterTest {
namespace {

using vntest::cBlockTestBench;
using vntest::cRecordingFDSPDriver;
using vntest::cRecordingNetObject;
using vntest::cTraceCapture;
using vntest::tBytes;
using vntest::Word;

constexpr UWORD kThreshold = PARAMETER_BASE + cLimiter::kThreshold;
constexpr UWORD kAttack = PARAMETER_BASE + cLimiter::kAttack;
constexpr UWORD kRelease = PARAMETER_BASE + cLimiter::kRelease;
constexpr UWORD kBypass = PARAMETER_BASE + cLimiter::kBypass;
// Threshold, attack, release, bypass is the order of subscription, so the first synced values are
// expected in it. The limiter writes its words in the same order, although the bypass address
// comes second among the four.
const UWORD kAll[] = {kThreshold, kAttack, kRelease, kBypass};

// A zone's limiter words in the mix processor.
constexpr UWORD kThresholdAddress = 0x0150;
constexpr UWORD kBypassAddress = 0x0151;
constexpr UWORD kAttackAddress = 0x0152;
constexpr UWORD kReleaseAddress = 0x0153;

/// The mix processor's shared operations, over the recording DSP driver.
class cMixProc : public cFPGAAudioProc
{
public:
    explicit cMixProc(cFDSPDriver* driver)
        : cFPGAAudioProc(driver, FDSP_MIX_PROCESSOR)
    {
    }
};

// The bench compares words as the recording driver holds them, which is after the processor's
// coefficient mask. The static conversion functions return unmasked words, so the tests of those
// compare without this.
ULONG Masked(ULONG word)
{
    return word & cFPGAAudioProc::kCoefficientMask;
}

// Takes the gain already lowered by the limiter's offset of 7690, in steps of 1/256 dB. A
// threshold of 0 dB is therefore checked with LookupWord(-7690), about 30.04 dB down.
ULONG LookupWord(int gain)
{
    return Masked(ULONG(COEFF_LOOKUP.GetCoeffS3d24(gain)));
}

/// A version 1 status record.
tBytes StatusBytes(SWORD threshold, UWORD attack, UWORD release, UBYTE bypass)
{
    // Eight bytes: the version, three words with the high byte first, then the bypass. The
    // threshold travels as its raw signed value, so -1280 (-5 dB) becomes 0xFB 0x00 and not a gain
    // code.
    tBytes status{1};
    for (UWORD word : {UWORD(threshold), attack, release})
        for (UBYTE byte : Word(word))
            status.push_back(byte);
    status.push_back(bypass);
    return status;
}

class LimiterBench : public cBlockTestBench
{
protected:
    // The driver was given the address of mProc and a reference to the store, so it goes before
    // either of them.
    void TearDown() override { mDriver.reset(); }

    void Make(bool reset = false, const char* name = "Limiter, Zone 01")
    {
        // The addresses go in as threshold, bypass, attack, release, unlike the order of writing,
        // and as they share one type a swap would still compile. A test that calls Make again
        // resets mDriver first: the new driver is built before the assignment releases the old
        // one, and the two would share a name and stored cells.
        mDriver = MakeNetObject<cLimiterDriver>(name, *mStore, &mProc, kThresholdAddress, kBypassAddress,
                                                kAttackAddress, kReleaseAddress, reset);
    }
    cLimiter& Limiter() { return *mDriver->GetLimiter(); }
    void SubscribeAll(const cNetObject& subscriber, bool sync = false)
    {
        for (UWORD method : kAll)
            Subscribe(Limiter(), subscriber, method, sync);
    }
    /// The addresses written since the last Clear, in order.
    std::vector<UWORD> Written() const
    {
        // Keeps repeats, so a word written twice shows up twice. The tests rely on this to tell a
        // rewrite from a skipped write.
        std::vector<UWORD> addresses;
        for (const auto& call : mDsp.Commands())
            addresses.push_back(call.mAddress);
        return addresses;
    }
    ULONG WordAt(UWORD address) const { return mDsp.Word(FDSP_MIX_PROCESSOR, address); }
    // The editor is the sender, and a sender is not told of its own change, so the tests watch
    // mOther for what the limiter passes on.
    void Status(const tBytes& status) { Send(Limiter(), M_ALL_SET_CURRENT_STORE, status, mEditor); }

    cRecordingFDSPDriver mDsp;
    cMixProc mProc{&mDsp};
    tNetObjectPtr<cLimiterDriver> mDriver;
};

// The results are fractions of 2^28, so 0x10000000 stands for 1. For the 1 ms attack the exponent
// is 24.691 / 96000 / 0.001, about 0.257, and 1 - e^-0.257 gives about 0.227 of full scale. At
// 1e-9 s the exponential vanishes and the word reaches exactly the value that a time of 0 gives.
TEST(LimiterWords, DefaultsAndTimeConstants)
{
    // The time constants use the unit's single-precision factors.
    EXPECT_EQ(cLimiterDriver::ConvertAttackTimeToCoeff(UWORDToTime(cLimiter::kDefaultAttack)), 0x0FF9686Bu);
    EXPECT_EQ(cLimiterDriver::ConvertReleaseTimeToCoeff(UWORDToTime(cLimiter::kDefaultRelease)), 0x000D6D8Du);
    // Reference: (1 - e^(-T c / t)) x 2^28 for a 1 ms attack and a 100 ms release.
    EXPECT_EQ(cLimiterDriver::ConvertAttackTimeToCoeff(1e-3),
              ULONG(std::trunc((1.0 - std::exp(-24.69099998474121 / 96000.0 / 1e-3)) * 268435456.0)));
    EXPECT_EQ(cLimiterDriver::ConvertReleaseTimeToCoeff(0.1),
              ULONG(std::trunc((1.0 - std::exp(-15.758000373840332 / 96000.0 / 0.1)) * 268435456.0)));
    // A time of 0 (code 0) gives an instant response, not a division by zero.
    EXPECT_EQ(cLimiterDriver::ConvertAttackTimeToCoeff(UWORDToTime(0)), 0x10000000u);
    EXPECT_EQ(cLimiterDriver::ConvertReleaseTimeToCoeff(0.0), 0x10000000u);
    EXPECT_EQ(cLimiterDriver::ConvertAttackTimeToCoeff(1e-9), 0x10000000u);
}

struct sThresholdCase
{
    const char* name;
    SWORD threshold;
    // The gain expected to reach the lookup: the threshold minus 7690, never below -32767.
    int lookupGain;
};

class LimiterThreshold : public ::testing::TestWithParam<sThresholdCase>
{
};

TEST_P(LimiterThreshold, WordIsTheLookupThirtyDecibelsDown)
{
    EXPECT_EQ(cLimiterDriver::ThresholdWord(GetParam().threshold),
              ULONG(COEFF_LOOKUP.GetCoeffS3d24(GetParam().lookupGain)));
}

// The sum needs more than 16 bits before it is limited: -25000 - 7690 = -32690 still passes as it
// is, -25078 - 7690 = -32768 is raised by one to -32767, and -32767 - 7690 = -40457 ends there
// too. Cases are numbered because gtest does not accept spaces or signs in a test name.
INSTANTIATE_TEST_SUITE_P(
    Limiter, LimiterThreshold,
    ::testing::Values(sThresholdCase{"0 dB", 0, -7690}, sThresholdCase{"+18 dB", 4608, 4608 - 7690},
                      sThresholdCase{"-60 dB", -15360, -15360 - 7690}, sThresholdCase{"-97.66 dB", -25000, -32690},
                      // Taken in 16 bits these would wrap to about +98 dB and switch the limiter off.
                      sThresholdCase{"-97.97 dB", -25078, -32767}, sThresholdCase{"a client's off", -32767, -32767},
                      sThresholdCase{"lowest", -32768, -32767}),
    [](const auto& info) { return std::to_string(info.index); });

// The default is bypassed, which the processor sees as a word of 0, while subscribers get the
// switch itself as 1. The threshold of 0 dB reaches them as gain code 0x8000.
TEST_F(LimiterBench, FreshStoreWritesAndAnswersTheDefaults)
{
    Make();
    EXPECT_EQ(Written(), (std::vector<UWORD>{kThresholdAddress, kAttackAddress, kReleaseAddress, kBypassAddress}));
    EXPECT_EQ(WordAt(kThresholdAddress), LookupWord(-7690));
    EXPECT_EQ(WordAt(kAttackAddress), Masked(0x0FF9686B));
    EXPECT_EQ(WordAt(kReleaseAddress), Masked(0x000D6D8D));
    EXPECT_EQ(WordAt(kBypassAddress), 0u);

    SubscribeAll(mOther, true);
    EXPECT_EQ(Methods(mOther), (std::vector<UWORD>{kThreshold, kAttack, kRelease, kBypass}));
    EXPECT_EQ(Values(mOther, kThreshold)[0], Word(0x8000));
    EXPECT_EQ(Values(mOther, kAttack)[0], Word(9545));
    EXPECT_EQ(Values(mOther, kRelease)[0], Word(27996));
    EXPECT_EQ(Values(mOther, kBypass)[0], tBytes{1});
}

// A single parameter is not compared with the stored value, unlike a status record. The second
// bypass and the release of 27996, which is the default already held, both cost a write and a
// message. That makes five of each for the five sends.
TEST_F(LimiterBench, ParameterMessageAlwaysRewritesAndPassesOn)
{
    Make();
    SubscribeAll(mEditor);
    SubscribeAll(mOther);
    mDsp.Clear();
    Send(Limiter(), kBypass, {0}, mEditor);
    // Bypass off is the full-scale word 0x10000000, and bypass on is 0.
    EXPECT_EQ(WordAt(kBypassAddress), 0x10000000u);
    Send(Limiter(), kBypass, {0}, mEditor);
    Send(Limiter(), kThreshold, Word(GainToUWORD(-2560)), mEditor);
    Send(Limiter(), kAttack, Word(0), mEditor);
    Send(Limiter(), kRelease, Word(27996), mEditor);
    // The stored bypass again is written again and passed on again.
    EXPECT_EQ(Written(),
              (std::vector<UWORD>{kBypassAddress, kBypassAddress, kThresholdAddress, kAttackAddress, kReleaseAddress}));
    EXPECT_EQ(Values(mOther, kBypass).size(), 2u);
    EXPECT_EQ(Methods(mOther).size(), 5u);
    EXPECT_TRUE(mEditor.Received().empty());
    EXPECT_EQ(WordAt(kThresholdAddress), LookupWord(-2560 - 7690));
    EXPECT_EQ(WordAt(kAttackAddress), 0x10000000u);
    EXPECT_EQ(Limiter().GetThreshold(), -2560);
    Send(Limiter(), kBypass, {1}, mEditor);
    EXPECT_EQ(WordAt(kBypassAddress), 0u);
}

struct sLimiterStatusCase
{
    const char* name;
    tBytes status;
    // Both lists are compared in order, so a case also fixes the sequence in which the changed
    // fields are told and written.
    std::vector<UWORD> informed;
    std::vector<UWORD> written;
};

void PrintTo(const sLimiterStatusCase& c, std::ostream* os)
{
    *os << c.name;
}

class LimiterStatus : public LimiterBench, public ::testing::WithParamInterface<sLimiterStatusCase>
{
};

// Starts from a fresh store, so the first case counts as unchanged only while its bytes match the
// limiter's defaults. The trace is captured around the status alone, and the version complaint has
// to appear for a refused record and be absent for an accepted one.
TEST_P(LimiterStatus, WritesAndInformsOnlyTheChangedFields)
{
    const sLimiterStatusCase& c = GetParam();
    Make();
    SubscribeAll(mOther);
    mDsp.Clear();
    cTraceCapture trace;
    Status(c.status);
    const QString output = trace.Stop();
    EXPECT_EQ(Methods(mOther), c.informed);
    EXPECT_EQ(Written(), c.written);
    EXPECT_EQ(output.contains("Invalid version number"), c.status[0] != 1);
}

// The two refused records carry the same settings as "every field" (0xFB00 is -1280, 0x2328 is
// 9000, 0x7530 is 30000). Only the version byte can therefore be the reason that nothing is
// written or told.
INSTANTIATE_TEST_SUITE_P(
    Limiter, LimiterStatus,
    ::testing::Values(sLimiterStatusCase{"equal to the stored settings", StatusBytes(0, 9545, 27996, 1), {}, {}},
                      sLimiterStatusCase{
                          "only the release", StatusBytes(0, 9545, 30000, 1), {kRelease}, {kReleaseAddress}},
                      sLimiterStatusCase{"every field",
                                         StatusBytes(-1280, 9000, 30000, 0),
                                         {kThreshold, kAttack, kRelease, kBypass},
                                         {kThresholdAddress, kAttackAddress, kReleaseAddress, kBypassAddress}},
                      sLimiterStatusCase{"version 0 is refused", {0, 0xFB, 0, 0x23, 0x28, 0x75, 0x30, 0}, {}, {}},
                      sLimiterStatusCase{"version 2 is refused", {2, 0xFB, 0, 0x23, 0x28, 0x75, 0x30, 0}, {}, {}}),
    [](const auto& info) { return std::to_string(info.index); });

// One value in two encodings: a subscriber gets -1280 as a gain code, whereas the status reply
// returns exactly the bytes that were sent in. Reading a reply as a gain code would give a wrong
// threshold.
TEST_F(LimiterBench, StatusReplyCarriesTheRawThreshold)
{
    Make();
    Status(StatusBytes(-1280, 9000, 30000, 0));
    EXPECT_EQ(Limiter().GetThreshold(), -1280);
    // Informed through the gain code, stored and answered raw.
    SubscribeAll(mOther, true);
    EXPECT_EQ(Values(mOther, kThreshold)[0], Word(GainToUWORD(-1280)));
    Send(Limiter(), M_ALL_GET_CURRENT_STORE, {}, mEditor);
    EXPECT_EQ(Values(mEditor, M_REPLY_OK), (std::vector<tBytes>{StatusBytes(-1280, 9000, 30000, 0)}));
}

TEST_F(LimiterBench, DefaultsMessageAndResetStoreWriteAndInform)
{
    Make();
    // Moves all four settings off their defaults, so that each has something to return from. The
    // same record is sent again before the driver's own reset for that reason.
    Status(StatusBytes(-1280, 9000, 30000, 0));
    SubscribeAll(mOther);
    mDsp.Clear();
    Send(Limiter(), M_ALL_COPY_DEFAULT_TO_CURRENT_STORE, {}, mEditor);
    EXPECT_EQ(Methods(mOther), (std::vector<UWORD>{kThreshold, kAttack, kRelease, kBypass}));
    EXPECT_EQ(Written(), (std::vector<UWORD>{kThresholdAddress, kAttackAddress, kReleaseAddress, kBypassAddress}));
    EXPECT_EQ(WordAt(kBypassAddress), 0u);

    Status(StatusBytes(-1280, 9000, 30000, 0));
    mDriver->Reset();
    Deliver();
    EXPECT_EQ(Limiter().GetThreshold(), 0);
    EXPECT_EQ(Limiter().GetRelease(), 27996);
    EXPECT_TRUE(Limiter().GetBypass());
}

// The same record is sent twice with only the filter changed between, so the filter alone decides
// whether it is taken. The plain status message does not depend on it: other tests use that one
// without lifting the filter.
TEST_F(LimiterBench, MessageFourteenObeysTheRecallFilter)
{
    Make();
    // Protected after construction until the mix channel sets its filter.
    Send(Limiter(), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, StatusBytes(-1280, 9000, 30000, 0), mEditor);
    EXPECT_EQ(Limiter().GetThreshold(), 0);
    mDriver->SetRecallFilter(false);
    Send(Limiter(), M_ALL_SET_CURRENT_STORE_IF_NOT_SAFED, StatusBytes(-1280, 9000, 30000, 0), mEditor);
    EXPECT_EQ(Limiter().GetThreshold(), -1280);
}

TEST_F(LimiterBench, CellsSurviveARestartAndResetTakesTheDefaults)
{
    Make();
    Status(StatusBytes(-1280, 9000, 30000, 0));
    // The driver is released before the store it refers to is closed, and the file is read only
    // after that.
    mDriver.reset();
    CloseStore();

    // Stored cells keep the byte order of the machine, unlike the words in messages, so the
    // expected bytes are copied from memory and not built with Word.
    auto native = [](auto value) {
        tBytes bytes(sizeof value);
        std::memcpy(bytes.data(), &value, sizeof value);
        return bytes;
    };
    // The settings lie between two sentinels without padding: three 16-bit values, then a single
    // byte for the bypass.
    tBytes expected;
    for (const tBytes& part : {native(cLimiter::kStartSentinel), native(SWORD(-1280)), native(UWORD(9000)),
                               native(UWORD(30000)), tBytes{0}, native(cLimiter::kEndSentinel)})
        expected.insert(expected.end(), part.begin(), part.end());
    EXPECT_EQ(FileBytes(0, 11), expected);

    OpenStore();
    mDsp.Clear();
    Make();
    EXPECT_EQ(Limiter().GetThreshold(), -1280);
    EXPECT_EQ(Limiter().GetRelease(), 30000);
    EXPECT_FALSE(Limiter().GetBypass());
    // The stored settings are written at construction.
    EXPECT_EQ(WordAt(kBypassAddress), 0x10000000u);
    EXPECT_EQ(WordAt(kThresholdAddress), LookupWord(-1280 - 7690));

    mDriver.reset();
    CloseStore();
    OpenStore();
    // With the reset flag the defaults win even though the store holds a complete, valid set of
    // cells from the run before.
    Make(true);
    EXPECT_EQ(Limiter().GetThreshold(), 0);
    EXPECT_TRUE(Limiter().GetBypass());
    EXPECT_EQ(WordAt(kBypassAddress), 0u);
}

// Objects find each other by these strings, as the intermediate below does with its limiters, so
// one changed character would break a link. The limiter's name takes a finished label, while the
// intermediates take numbers and pad them to two digits.
TEST(LimiterNames, CharacterForCharacter)
{
    EXPECT_EQ(nLimiterNames::Limiter("Zone 05"), "Limiter, Zone 05");
    EXPECT_EQ(nLimiterNames::ZoneIntermediate(5), "Limiter, ZoneChannel 05 - Intermediate");
    EXPECT_EQ(nLimiterNames::XOverIntermediate(2, 3), "Limiter, XOver 02 Way 03 - Intermediate");
}

TEST_F(LimiterBench, StereoZonePairFollowsTheIntermediate)
{
    Make(false, "Limiter, Zone 01");
    auto right = MakeNetObject<cLimiterDriver>("Limiter, Zone 02", *mStore, &mProc, UWORD(0x0250), UWORD(0x0251),
                                               UWORD(0x0252), UWORD(0x0253), false);
    auto intermediate = MakeNetObject<cLimiterIntermediate>("Limiter, ZoneChannel 01 - Intermediate",
                                                            "Limiter, Zone 01", "Limiter, Zone 02");
    // The values that the new links send are queued, so they reach the copies only here. The
    // bypass is what proves it, since an unlinked copy starts at 0 and the limiter holds 1; the
    // threshold copy is 0x8000 either way.
    Deliver();
    // Linked, the copies hold the left limiter's values (bypass on), not their initial ones.
    EXPECT_EQ(intermediate->GetCopy(kThreshold), 0x8000);
    EXPECT_EQ(intermediate->GetCopy(kBypass), 1);
    mDsp.Clear();
    Send(*intermediate, kRelease, Word(31000), mEditor);
    EXPECT_EQ(Limiter().GetRelease(), 31000);
    EXPECT_EQ(right->GetLimiter()->GetRelease(), 31000);
    std::vector<UWORD> written = Written();
    // Sorted because the order in which the two limiters get the release does not matter. The
    // count does: a limiter rewrites on every parameter message, so a value echoed back to either
    // one would show as a third write.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<UWORD>{kReleaseAddress, 0x0253}));
    intermediate.reset();
    right.reset();
}

// A null second name makes an intermediate with no stereo partner. With nothing linked the copies
// keep their starting values, which match the limiter's defaults except for the bypass: 0 here, 1
// in the limiter.
TEST(LimiterIntermediate, InitialCopies)
{
    vntest::cFrameworkScope framework(false);
    cTraceCapture trace; // no system builder: the links are reported
    auto intermediate =
        MakeNetObject<cLimiterIntermediate>("Limiter, ZoneChannel 01 - Intermediate", "Limiter, Zone 01", nullptr);
    trace.Stop();
    EXPECT_EQ(intermediate->GetCopy(kThreshold), 0x8000);
    EXPECT_EQ(intermediate->GetCopy(kAttack), 9545);
    EXPECT_EQ(intermediate->GetCopy(kRelease), 27996);
    EXPECT_EQ(intermediate->GetCopy(kBypass), 0);
}

} // namespace

} // namespace LimiterTest
