// A block and its intermediate settle after any sequence of messages that the editor or a peer
// sends the intermediate: the router's queue runs empty within a bounded number of deliveries,
// and the intermediate's copies then hold the settings of its block and of a stereo partner's
// block. First sequences that once set a key filter and its intermediate sending to each other
// for ever, then random sequences over every intermediate of an offline unit. The unit's files
// live in the executable's temporary home (UnitIntermediatesTest.cpp).
#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Root/AudioCoreDM.h"
#include "UnitFirmware/Core/Audio/Blocks/AudioCoreIntermediates.h"
#include "UnitFirmware/Core/Audio/Blocks/Compressor.h"
#include "UnitFirmware/Core/Audio/Blocks/CompressorIntermediate.h"
#include "UnitFirmware/Core/Audio/Blocks/GraphicEQUnit.h"
#include "UnitFirmware/Core/Audio/Blocks/GraphicEqIntermediate.h"
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQ.h"
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQIntermediate.h"
#include "UnitFirmware/Core/Audio/Blocks/SideChainPEQ.h"
#include "UnitFirmware/Core/Audio/Blocks/StereoImage.h"
#include "UnitFirmware/Core/Audio/Blocks/XOverIntermediate.h"
#include "UnitFirmware/Core/Audio/Mixer/MixerConfigurationNonVolatile.h"
#include "VNNet/Core/PollLock.h"
#include "VNNet/Core/RegistryRouter.h"
#include "VNNet/Core/SystemBuilder.h"
#include "VNNet/Core/VNNetMessage.h"

#include "tests/support/FrameworkSupport.h"
#include "tests/UnitFirmware/Core/Root/OfflineUnitSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace IntermediatesSettleTest {
namespace {

using namespace vntest;
using tBytes = std::vector<UBYTE>;
using tView = std::optional<tBytes>;

// One message sets off a bounded cascade through an intermediate, its blocks and back, ticks
// included (a burst of six took at most about 160 deliveries); a storm never ends.
constexpr int kDeliveriesPerMessage = 100;

void AppendWord(tBytes& bytes, UWORD value)
{
    bytes.push_back(UBYTE(value >> 8));
    bytes.push_back(UBYTE(value));
}

tBytes Word(UWORD value)
{
    tBytes bytes;
    AppendWord(bytes, value);
    return bytes;
}

// ---- What each side holds for a parameter, comparable across a link ----

/// A key filter's settings for parameter index (from the filter's first parameter), read through
/// single(index), the value a single parameter travels with: gains decoded (two codes mean off),
/// switches as 0 or 1, records as their settings without the coefficients. The band-pass
/// frequency only while band pass is on: the filter stores it silently otherwise, so a record it
/// sent before may still carry the one before, and a stereo partner hears of it only with the
/// next record.
tView KeyFilterView(UWORD index, const std::function<UWORD(UWORD)>& single)
{
    using L = sSideChainPEQLayout;
    static const L layout(2);
    const auto value = [&](UWORD i) {
        UWORD field = 0;
        UBYTE band = 0;
        const UWORD wire = single(i);
        return layout.SplitIndex(i, field, band) && field == L::eGain ? UWORD(UWORDToGain(wire)) : wire;
    };
    const auto bandFields = [&](tBytes& bytes, UBYTE band) {
        for (UWORD field = L::eGain; field <= L::eBypass; ++field)
            AppendWord(bytes, value(layout.FieldIndex(field, band)));
    };
    const bool bandPass = single(L::kBandPass) != 0;
    tBytes bytes;
    UWORD field = 0;
    UBYTE band = 0;
    if (index == L::kSettings) {
        AppendWord(bytes, value(L::kBypassed));
        AppendWord(bytes, value(L::kBandPass));
        if (bandPass)
            AppendWord(bytes, value(L::kBandPassFrequency));
        for (UBYTE b = 0; b < layout.mBandCount; ++b)
            bandFields(bytes, b);
    } else if (index == L::kBandPassFrequency && !bandPass) {
        return std::nullopt;
    } else if (layout.SplitIndex(index, field, band) && field == 0) {
        bandFields(bytes, band);
    } else if (index < layout.NumberOfParameters()) {
        AppendWord(bytes, value(index));
    } else {
        return std::nullopt;
    }
    return bytes;
}

/// A filter's single settings in their travelling encodings.
UWORD KeyFilterSetting(const cSideChainPEQUnit& unit, UWORD index)
{
    using L = sSideChainPEQLayout;
    static const L layout(2);
    UWORD field = 0;
    UBYTE band = 0;
    if (!layout.SplitIndex(index, field, band))
        return index == L::kBypassed   ? UWORD(unit.GetBypassed())
               : index == L::kBandPass ? UWORD(unit.GetBandPass())
                                       : unit.GetBandPassFrequency();
    const sSideChainBand settings = unit.GetBand(band);
    switch (field) {
    case L::eGain: return GainToUWORD(settings.mGain);
    case L::eFrequency: return settings.mFrequency;
    case L::eWidthIndex: return settings.mWidthIndex;
    case L::eType: return UBYTE(settings.mType);
    case L::eQType: return settings.mQType;
    default: return settings.mBypass ? 1 : 0;
    }
}

/// Settings of an EQ's bands as they travel (no words).
tBytes EqBandsView(UBYTE bands, const std::function<sEqBand(UBYTE)>& band)
{
    tBytes bytes;
    for (UBYTE b = 0; b < bands; ++b) {
        const sEqBand settings = band(b);
        AppendWord(bytes, UWORD(settings.mGain));
        AppendWord(bytes, settings.mFrequency);
        AppendWord(bytes, settings.mQ);
        bytes.push_back(settings.mType);
        bytes.push_back(settings.mBandBypass);
    }
    return bytes;
}

/// What a crossover keeps of one way: the lower slope's type and frequency (band 0) and the
/// upper slope's (band 6).
tBytes WayView(UBYTE lowerType, UWORD lowerFrequency, UBYTE upperType, UWORD upperFrequency)
{
    tBytes bytes{lowerType, upperType};
    AppendWord(bytes, lowerFrequency);
    AppendWord(bytes, upperFrequency);
    return bytes;
}

tBytes GraphicView(UWORD index, const std::function<UWORD(int)>& fader, bool bypass, UBYTE type)
{
    if (index == cGraphicEQUnit::kSettings) {
        tBytes bytes{UBYTE(bypass), type};
        for (int j = 0; j < cGraphicEQUnit::kBands; ++j)
            AppendWord(bytes, fader(j));
        return bytes;
    }
    return index == cGraphicEQUnit::kBypass ? tBytes{UBYTE(bypass)} : tBytes{type};
}

/// The sync-up answer of object for method, when it gives exactly one (a parameter without one is
/// reported: callers keep the traces quiet).
tView SyncAnswer(cNetObject& object, UWORD method)
{
    cSendRecorder recorder(true);
    object.UpdateNewObject(0, 0xFFFE, 0x1FFF, method);
    const std::vector<sSeenMessage> sent = recorder.Messages();
    if (sent.size() != 1)
        return std::nullopt;
    return sent[0].payload;
}

/// What object holds for its parameter method, seen across a link with partner; nothing when
/// it keeps nothing comparable there (coefficient words, which not every intermediate keeps).
tView View(cNetObject& object, UWORD method, const cNetObject& partner)
{
    const UWORD index = UWORD(method - PARAMETER_BASE);
    if (auto* filter = dynamic_cast<cSideChainPEQNetObject*>(&object))
        return KeyFilterView(index, [filter](UWORD i) { return KeyFilterSetting(filter->GetUnit(), i); });
    if (auto* copy = dynamic_cast<cSideChainPEQIntermediate*>(&object))
        return KeyFilterView(index, [copy](UWORD i) { return copy->GetCopy(UWORD(PARAMETER_BASE + i)); });
    if (auto* compressor = dynamic_cast<cCompressor*>(&object)) {
        if (index >= sCompressorLayout::kSideChainBypassed)
            return KeyFilterView(UWORD(index - sCompressorLayout::kSideChainBypassed),
                                 [compressor](UWORD i) { return KeyFilterSetting(compressor->GetSideChain(), i); });
    }
    if (auto* copy = dynamic_cast<cCompressorIntermediate*>(&object)) {
        if (index >= sCompressorLayout::kSideChainBypassed)
            return KeyFilterView(UWORD(index - sCompressorLayout::kSideChainBypassed), [copy](UWORD i) {
                return copy->GetCopy(UWORD(PARAMETER_BASE + sCompressorLayout::kSideChainBypassed + i));
            });
    }
    if (auto* eq = dynamic_cast<cParametricEQ*>(&object)) {
        if (index == cParametricEQ::kBypass)
            return tBytes{UBYTE(eq->GetBypass())};
        if (dynamic_cast<const cXOverIntermediate*>(&partner)) {
            const sEqBand lower = eq->GetBand(0);
            const sEqBand upper = eq->GetBand(6);
            return WayView(lower.mType, lower.mFrequency, upper.mType, upper.mFrequency);
        }
        return EqBandsView(eq->GetNumberOfBands(), [eq](UBYTE b) { return eq->GetBand(b); });
    }
    if (auto* copy = dynamic_cast<cParametricEqIntermediate*>(&object)) {
        if (method == cParametricEqIntermediate::kBlockBypass)
            return tBytes{UBYTE(copy->GetBypass())};
        if (method == cParametricEqIntermediate::kBandSet || method == cParametricEqIntermediate::kParametricSet)
            return EqBandsView(copy->GetNumberOfBands(), [copy](UBYTE b) { return copy->GetBandCopy(b); });
    }
    if (auto* xover = dynamic_cast<cXOverIntermediate*>(&object)) {
        if (method == cXOverIntermediate::kBypass)
            return tBytes{UBYTE(xover->GetBypass())};
        UBYTE way = 0;
        if (method >= cXOverIntermediate::kFirstBandSet && method < cXOverIntermediate::kFirstParametricSet)
            way = UBYTE(method - cXOverIntermediate::kFirstBandSet);
        else if (method >= cXOverIntermediate::kFirstParametricSet && method < cXOverIntermediate::kFirstSlope)
            way = UBYTE(method - cXOverIntermediate::kFirstParametricSet);
        else
            return SyncAnswer(object, method);
        return WayView(xover->GetSlope(UBYTE(2 * way)), xover->GetFrequency(way), xover->GetSlope(UBYTE(2 * way + 1)),
                       xover->GetFrequency(UBYTE(way + 1)));
    }
    if (auto* geq = dynamic_cast<cGraphicEQUnit*>(&object)) {
        const auto fader = [geq](int j) { return geq->GetFader(j); };
        if (index >= cGraphicEQUnit::kBandRecord && index < cGraphicEQUnit::kNumberOfParameters)
            return Word(geq->GetFader((index - cGraphicEQUnit::kBandRecord) % cGraphicEQUnit::kBands));
        if (index == cGraphicEQUnit::kBandWords)
            return std::nullopt;
        return GraphicView(index, fader, geq->GetBypass(), geq->GetType());
    }
    if (auto* copy = dynamic_cast<cGraphicEqIntermediate*>(&object)) {
        const auto fader = [copy](int j) { return copy->GetFader(j); };
        if (method >= cGraphicEqIntermediate::kBandRecord)
            return Word(
                copy->GetFader((method - cGraphicEqIntermediate::kBandRecord) % cGraphicEqIntermediate::kBands));
        if (method == cGraphicEqIntermediate::kBandWords || method == cGraphicEqIntermediate::kGraphInvalidate)
            return std::nullopt;
        return GraphicView(index, fader, copy->GetBypass(), copy->GetType());
    }
    if (auto* image = dynamic_cast<cStereoImageIntermediate*>(&object)) {
        const bool width = method == cStereoImageIntermediate::kClientWidth ||
                           method == cStereoImageIntermediate::kLeftWidth ||
                           method == cStereoImageIntermediate::kRightWidth;
        return width ? Word(image->GetWidth()) : tBytes{image->GetMode()};
    }
    return SyncAnswer(object, method);
}

// ---- Links ----

/// One inform-list entry: from's parameter reaches `to` under toMethod.
struct sLink
{
    cNetObject* from;
    UWORD fromMethod;
    cNetObject* to;
    UWORD toMethod;
};

/// Every link between two local objects.
std::vector<sLink> LocalLinks()
{
    std::vector<sLink> links;
    for (UWORD handle = 1; handle < 60000; ++handle) {
        cNetObject* from = gRegistryRouter->GetObject(handle);
        if (!from)
            continue;
        for (UWORD index = 0; index < from->GetNumberOfParameters(); ++index) {
            const UWORD method = UWORD(PARAMETER_BASE + index);
            for (const sInformListEntry& entry : from->GetInformList(method))
                if (entry.mConnectionId == 0)
                    if (cNetObject* to = gRegistryRouter->GetObject(entry.mHandle))
                        links.push_back({from, method, to, entry.mDestinationMethod});
        }
    }
    return links;
}

std::string Describe(const tView& view)
{
    if (!view)
        return "nothing";
    std::string text;
    char hex[4];
    for (UBYTE byte : *view) {
        std::snprintf(hex, sizeof hex, "%02X", byte);
        text += hex;
    }
    return text;
}

// ---- The unit ----

class IntermediatesSettle : public ::testing::Test
{
protected:
    explicit IntermediatesSettle(nVDXUnitType::eVDXUnitType type = nVDXUnitType::VDX_T_TAVISH)
        : mType(type)
    {
    }

    void SetUp() override
    {
        mRoot = BuildOfflineUnit(mType, true);
        cFrameworkScope::PollAll();
        StoreTestLayout(*mRoot->MixerConfiguration(), mEditor, true);
        cFrameworkScope::PollAll();
        // Each intermediate's links, both ways, except those of the editor stand-in.
        for (const sLink& link : LocalLinks()) {
            if (link.from == &mEditor || link.to == &mEditor)
                continue;
            mLinks[link.from].push_back(link);
            if (link.to != link.from)
                mLinks[link.to].push_back(link);
        }
    }
    void TearDown() override
    {
        cPollLockGuard lock;
        mRoot.reset();
    }

    /// Delivers until the queue is empty, then lets the ticked blocks apply what they hold back
    /// for a tick (a graphic EQ computes its bands, a key filter ends its transition); false when
    /// the queue is not empty within the bound after any of them.
    static bool Settles(int messages, int* delivered = nullptr)
    {
        constexpr int kTicks = 4;
        int count = 0;
        bool empty = true;
        for (int tick = 0; tick <= kTicks && empty; ++tick) {
            if (tick > 0)
                cFrameworkScope::PostTick();
            count += cFrameworkScope::PollAll(messages * kDeliveriesPerMessage);
            empty = gRegistryRouter->GetNumberOfMessagesInBuffer() == 0;
        }
        if (delivered)
            *delivered = count;
        return empty;
    }

    /// Every setting that one end of a link between the intermediate and a block holds differs
    /// from the other end's, one line each.
    std::string Disagreements(const cNetObject& intermediate) const
    {
        std::ostringstream out;
        cTraceCapture quiet; // sync-ups a side does not answer are reported
        for (const sLink& link : LinksOf(intermediate)) {
            const tView from = View(*link.from, link.fromMethod, *link.to);
            const tView to = View(*link.to, link.toMethod, *link.from);
            if (from && to && *from != *to)
                out << "\"" << link.from->GetName() << "\" 0x" << std::hex << link.fromMethod << " " << Describe(from)
                    << " -> \"" << link.to->GetName() << "\" 0x" << link.toMethod << std::dec << " " << Describe(to)
                    << "\n";
        }
        return out.str();
    }

    /// The links of intermediate, whichever end it holds.
    const std::vector<sLink>& LinksOf(const cNetObject& intermediate) const
    {
        static const std::vector<sLink> kNone;
        const auto found = mLinks.find(&intermediate);
        return found == mLinks.end() ? kNone : found->second;
    }

    /// Every intermediate the unit has.
    std::vector<cNetObject*> Intermediates() const
    {
        const cAudioCoreIntermediates& made = mRoot->AudioCore()->GetIntermediates();
        std::vector<cNetObject*> all;
        const auto add = [&all](cNetObject* intermediate) {
            if (intermediate)
                all.push_back(intermediate);
        };
        for (int channel = 0; channel < cAudioCoreIntermediates::kChannels; ++channel) {
            for (int slot = 0; slot < cAudioCoreIntermediates::NUMBER_OF_INPUT_SLOTS; ++slot)
                add(made.GetInputIntermediate(cAudioCoreIntermediates::eInputSlot(slot), UBYTE(channel)));
            for (int slot = 0; slot < cAudioCoreIntermediates::NUMBER_OF_ZONE_SLOTS; ++slot)
                add(made.GetZoneIntermediate(cAudioCoreIntermediates::eZoneSlot(slot), UBYTE(channel)));
            add(made.GetXOverIntermediate(UBYTE(channel)));
            for (int slot = 0; slot < cAudioCoreIntermediates::NUMBER_OF_WAY_SLOTS; ++slot)
                for (int way = 0; way < cAudioCoreIntermediates::kMaxWays; ++way)
                    add(made.GetXOverWayIntermediate(cAudioCoreIntermediates::eWaySlot(slot), UBYTE(channel),
                                                     UBYTE(way)));
        }
        return all;
    }

    nVDXUnitType::eVDXUnitType mType;
    cRecordingEventLogger mLog;
    cFrameworkScope mFramework{true};
    cRecordingNetObject mEditor{"SM Editor", 8};
    std::unique_ptr<cZRBox> mRoot;
    std::map<const cNetObject*, std::vector<sLink>> mLinks;
};

// ---- The key filter's sequences ----

constexpr const char* kFilterIntermediate = "SCF Gate, Input Channel 06 - Intermediate";
constexpr UWORD kBand0Record = PARAMETER_BASE + 4;
constexpr UWORD kBand0Gain = PARAMETER_BASE + 6;
constexpr UWORD kBand0Frequency = PARAMETER_BASE + 8;
constexpr UWORD kBand0Width = PARAMETER_BASE + 10;
constexpr UWORD kBand0Type = PARAMETER_BASE + 12;

struct sSequence
{
    const char* label;
    std::vector<std::pair<UWORD, tBytes>> messages; // queued in a row, nothing delivered between
    // Band 0 of the filter afterwards.
    UWORD gain;
    UWORD frequency;
    UWORD width;
    UBYTE type;
};

void PrintTo(const sSequence& sequence, std::ostream* os)
{
    *os << sequence.label;
}

class KeyFilterSequences : public IntermediatesSettle, public ::testing::WithParamInterface<sSequence>
{
protected:
    cRecordingNetObject mStrip{"SM Strip", 32};
};

// The filter answers each field it takes with its band record; that record, compared with copies
// a later field has already changed, once went back to the filter as a change, which answered it
// with another record: two fields in a row swapped the type back and forth for ever, and a band
// record made every stale field come back as a change of its own and the queue grow without end.
TEST_P(KeyFilterSequences, SettleWithTheFilterAndItsCopiesAgreeing)
{
    const sSequence& sequence = GetParam();
    cNetObject* intermediate = mRoot->AudioCore()->GetIntermediates().GetInputIntermediate(
        cAudioCoreIntermediates::INPUT_GATE_SIDE_CHAIN_FILTER, 5);
    ASSERT_NE(intermediate, nullptr);
    ASSERT_STREQ(intermediate->GetName(), kFilterIntermediate);
    // A strip follows the type (it is told it at once).
    QueueParameterLink(kFilterIntermediate, kBand0Type, mStrip.GetName(), kBand0Type, true, false);
    cFrameworkScope::PollAll();
    const size_t toldBefore = size_t(mStrip.CountReceived(kBand0Type));

    for (const auto& message : sequence.messages)
        QueueFrom(mEditor, kFilterIntermediate, message.first, message.second);
    int delivered = 0;
    ASSERT_TRUE(Settles(int(sequence.messages.size()), &delivered)) << delivered << " deliveries";

    const auto* filter = dynamic_cast<cSideChainPEQNetObject*>(
        gRegistryRouter->GetObject(gRegistryRouter->GetHandle("SCF Gate, Input Channel 06")));
    ASSERT_NE(filter, nullptr);
    const sSideChainBand band = filter->GetUnit().GetBand(0);
    EXPECT_EQ(GainToUWORD(band.mGain), sequence.gain);
    EXPECT_EQ(band.mFrequency, sequence.frequency);
    EXPECT_EQ(band.mWidthIndex, sequence.width);
    EXPECT_EQ(UBYTE(band.mType), sequence.type);
    EXPECT_EQ(Disagreements(*intermediate), "");
    // What the strip was told of the type ends with the filter's.
    std::vector<tBytes> told;
    for (const sSeenMessage& seen : mStrip.Received())
        if (seen.method == kBand0Type)
            told.push_back(seen.payload);
    ASSERT_GT(told.size(), toldBefore);
    EXPECT_EQ(told.back(), tBytes{sequence.type});
}

const tBytes kRecord = {0x90, 0x00, 0x40, 0x00, 0x0C, 0x00, 18, 1,  0x37,          // gain +16 dB, code 0x4000, width,
                        0xDE, 0xAD, 0xBE, 0xEF, 1,    2,    3,  4,  5,    6, 7, 8, // low contour, Q type 1, bypass
                        9,    10,   11,   12,   13,   14,   15, 16, 0xFF};         // any coefficients
INSTANTIATE_TEST_SUITE_P(Cases, KeyFilterSequences,
                         ::testing::Values(sSequence{"frequency then type",
                                                     {{kBand0Frequency, {0x40, 0x00}}, {kBand0Type, {17}}},
                                                     GainToUWORD(0),
                                                     0x4000,
                                                     3328,
                                                     17},
                                           sSequence{
                                               "a band record", {{kBand0Record, kRecord}}, 0x9000, 0x4000, 0x0C00, 18},
                                           sSequence{"fields, a record, fields",
                                                     {{kBand0Type, {17}},
                                                      {kBand0Gain, {0x70, 0x00}},
                                                      {kBand0Record, kRecord},
                                                      {kBand0Width, {0x05, 0x00}},
                                                      {kBand0Type, {10}}},
                                                     0x9000,
                                                     0x4000,
                                                     0x0500,
                                                     10}));

// ---- Every intermediate, random sequences ----

/// Bytes a client is likely to send (types, switches, common codes) and any other.
UBYTE AnyByte(std::mt19937& random)
{
    static const UBYTE kLikely[] = {0, 1, 2, 3, 4, 7, 10, 17, 18, 0x40, 0x65, 0x80, 0xA1, 0xFF};
    if (random() % 2)
        return kLikely[random() % sizeof kLikely];
    return UBYTE(random());
}

/// A single field (one or two bytes) or a whole record of any contents, long enough for every
/// record an intermediate takes (the graphic EQ's settings are the longest, 618 bytes).
tBytes AnyPayload(std::mt19937& random)
{
    const unsigned kind = random() % 8;
    const size_t length = kind == 0 ? 1 : kind < 4 ? 2 : 640;
    tBytes payload(length);
    for (UBYTE& byte : payload)
        byte = AnyByte(random);
    return payload;
}

struct sUnitSize
{
    const char* label;
    nVDXUnitType::eVDXUnitType type;
};

void PrintTo(const sUnitSize& size, std::ostream* os)
{
    *os << size.label;
}

class EveryIntermediate : public IntermediatesSettle, public ::testing::WithParamInterface<sUnitSize>
{
protected:
    static constexpr int kRounds = 6;
    static constexpr int kBurst = 6;

    EveryIntermediate()
        : IntermediatesSettle(GetParam().type)
    {
    }

    /// Queues kBurst messages on parameters of intermediate, each parameter at most once when
    /// distinct, and lets them settle; false when they do not. burst describes them.
    bool SendBurst(cNetObject& intermediate, std::mt19937& random, bool distinct, std::string& burst)
    {
        std::vector<UWORD> methods;
        for (UWORD index = 0; index < intermediate.GetNumberOfParameters(); ++index)
            methods.push_back(UWORD(PARAMETER_BASE + index));
        std::vector<UWORD> chosen;
        if (distinct) {
            std::shuffle(methods.begin(), methods.end(), random);
            chosen.assign(methods.begin(), methods.begin() + long(std::min<size_t>(methods.size(), kBurst)));
        } else {
            for (int m = 0; m < kBurst; ++m)
                chosen.push_back(methods[random() % methods.size()]);
        }
        std::ostringstream text;
        cTraceCapture quiet; // refused bytes are reported
        for (UWORD method : chosen) {
            const tBytes payload = AnyPayload(random);
            text << " 0x" << std::hex << method << std::dec << "(" << payload.size() << " bytes)";
            QueueFrom(mEditor, intermediate.GetName(), method, payload);
        }
        burst = text.str();
        return Settles(int(chosen.size()));
    }
};

// Any sequence, the same parameter several times in a burst included, runs out: the queue is
// empty again within the bound after every burst.
TEST_P(EveryIntermediate, SettlesAfterAnySequence)
{
    const std::vector<cNetObject*> intermediates = Intermediates();
    ASSERT_GT(intermediates.size(), 150u);
    for (size_t n = 0; n < intermediates.size(); ++n) {
        cNetObject& intermediate = *intermediates[n];
        SCOPED_TRACE(intermediate.GetName());
        std::mt19937 random(unsigned(n) * 7919u + 2u);
        for (int round = 0; round < kRounds; ++round) {
            std::string burst;
            // A storm goes on through every later burst: nothing after it would say more.
            ASSERT_TRUE(SendBurst(intermediate, random, false, burst)) << "round " << round << ":" << burst;
        }
    }
}

// Bursts of single fields and whole records on any of an intermediate's parameters, queued in a
// row so that its blocks' answers meet later changes, leave every link to a block agreeing. Each
// parameter comes once a burst: two values of one parameter in flight at once can cross the
// block's answer to the first (a refused value answered with the one held), and without a
// sequence number neither side can tell that answer is old; the next change of it settles that.
TEST_P(EveryIntermediate, AgreesWithItsBlocksAfterEachBurst)
{
    const std::vector<cNetObject*> intermediates = Intermediates();
    ASSERT_GT(intermediates.size(), 150u);
    for (size_t n = 0; n < intermediates.size(); ++n) {
        cNetObject& intermediate = *intermediates[n];
        SCOPED_TRACE(intermediate.GetName());
        EXPECT_FALSE(LinksOf(intermediate).empty());
        EXPECT_EQ(Disagreements(intermediate), "") << "before any message";
        std::mt19937 random(unsigned(n) * 7919u + 1u);
        for (int round = 0; round < kRounds; ++round) {
            std::string burst;
            ASSERT_TRUE(SendBurst(intermediate, random, true, burst)) << "round " << round << ":" << burst;
            const std::string disagreements = Disagreements(intermediate);
            EXPECT_EQ(disagreements, "") << "round " << round << ":" << burst;
            if (!disagreements.empty())
                break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, EveryIntermediate,
                         ::testing::Values(sUnitSize{"16 channels", nVDXUnitType::VDX_T_TAVISH},
                                           sUnitSize{"64 channels", nVDXUnitType::VDX_L_ORVEL}));

} // namespace

} // namespace IntermediatesSettleTest
