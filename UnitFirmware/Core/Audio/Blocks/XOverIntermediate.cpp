/*
 * Turns a crossover zone's slope types, frequencies and bypass into filter coefficients and sends
 * them as band sets to the parametric EQ blocks of its ways. A client's change enters at
 * EntrypointMessage, is stored, and runs through RefreshSlope and RefreshBand to EqBandSet, one
 * message per band. In the other direction, a way block's parametric set overwrites the stored
 * settings and reaches clients through UpdateFrontEnd, with no band computed. Way w uses slopes 2w
 * and 2w + 1 and frequencies w and w + 1, so neighbouring ways share a frequency. Both directions
 * rely on the links that CreateAssignments queues by block name.
 */
#include "UnitFirmware/Core/Audio/Blocks/XOverIntermediate.h"

#include "AES-Standards/Convert.h"
#include "UnitFirmware/Core/Audio/Blocks/ParametricEQ.h"
#include "UnitFirmware/Core/Audio/Blocks/ProcessingBlock.h"
#include "VNNet/Controls/AudioDriver.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/SystemBuilder.h"

#include <algorithm>

namespace {

// Four bands for each of a way's two slopes; the expected length of a parametric set and the band
// guard in RefreshBand both depend on it.
constexpr UBYTE kWayBands = 8;
// Offsets in a way's parametric set: the lower slope's first band and the upper slope's.
constexpr int kLowerRecord = 0;
// Band 6, not band 4, stands for the upper slope: 4 and 5 are flat unless the type is a 48 dB one,
// while 6 and 7 carry the slope for other types too.
constexpr int kUpperRecord = 6 * nEqBandLayout::kRecordLength;
constexpr int kFrequencyInRecord = nEqBandLayout::kSettingsOffset + 2;
constexpr int kTypeInRecord = nEqBandLayout::kSettingsOffset + 6;

// Decides whether a slope's middle pair of bands takes part: these two types spread over four
// bands, the others leave the middle pair flat.
bool IsFortyEightDb(UBYTE type)
{
    return type == nPEQ::PEQ_LPASS_BUTT_48 || type == nPEQ::PEQ_HPASS_BUTT_48;
}

} // namespace

namespace nXOverNames {
std::string Intermediate(int zone)
{
    return FormatBlockName("XOver %02d - Intermediate", zone);
}
std::string LevelControl(int zone)
{
    return FormatBlockName("XOver Levels %02d", zone);
}
// The number of ways is part of the name, so a lookup must use the zone's own count: way 2 of 3 in
// zone 1 is "XOver Zone 01 Way 02 - 03".
std::string WayMixName(int zone, int way, int ways)
{
    return FormatBlockName("XOver Zone %02d Way %02d - %02d", zone, way, ways);
}
std::string WayEQ(int zone, int way, int ways)
{
    return nParametricEQNames::MixEQ(WayMixName(zone, way, ways).c_str());
}
} // namespace nXOverNames

cXOverIntermediate::cXOverIntermediate(const char* name, UBYTE zone, UBYTE ways, bool stereo)
    : cNetObject(name, kNumberOfParameters, false, false)
    , mZone(zone)
    , mWays(std::min(ways, kMaxWays))
    , mRealisation(GetName())
{
    if (ways > kMaxWays)
        DEBUG_ERR_TRACE("mNumberOfXOverWays = %d", ways);
    // Starting values only: the constructor sends no bands, and a way block's parametric set later
    // replaces that way's settings.
    std::fill(std::begin(mFrequencies), std::end(mFrequencies), kInitialFrequency);
    std::fill(std::begin(mSlopes), std::end(mSlopes), UBYTE(nPEQ::PEQ_LPASS_LWR_24));
    CreateAssignments(stereo);
}

cXOverIntermediate::~cXOverIntermediate()
{
    Unregister();
}

// Zone and way count from 1 in the names: with mZone 0 and two ways, way 0 links to the EQ of
// "XOver Zone 01 Way 01 - 02" and, for a stereo pair, also to that of "XOver Zone 02 Way 01 - 02".
// Removal walks the same names, so it needs the stereo value used at creation, or the partner's
// links are not named.
void cXOverIntermediate::CreateAssignments(bool stereo, bool remove)
{
    const char* own = GetName();
    if (!own)
        return;
    for (UBYTE way = 0; way < mWays; ++way) {
        const std::string block = nXOverNames::WayEQ(mZone + 1, way + 1, mWays);
        QueueParameterLink(block.c_str(), PARAMETER_BASE + cParametricEQ::kBandSet, own, UWORD(kFirstBandSet + way),
                           false, true, remove);
        QueueParameterLink(block.c_str(), PARAMETER_BASE + cParametricEQ::kParametricSet, own,
                           UWORD(kFirstParametricSet + way), true, true, remove);
        // One bypass flag serves the whole zone, so only way 0's block is linked for it.
        if (way == 0)
            QueueParameterLink(block.c_str(), PARAMETER_BASE + cParametricEQ::kBypass, own, kBypass, true, true,
                               remove);
        if (!stereo)
            continue;
        // The right zone's way blocks only follow.
        const std::string partner = nXOverNames::WayEQ(mZone + 2, way + 1, mWays);
        QueueParameterLink(own, UWORD(kFirstBandSet + way), partner.c_str(), PARAMETER_BASE + cParametricEQ::kBandSet,
                           false, false, remove);
        if (way == 0)
            QueueParameterLink(own, kBypass, partner.c_str(), PARAMETER_BASE + cParametricEQ::kBypass, false, false,
                               remove);
    }
}

// ---------------------------------------------------------------------------------------------
// Messages

void cXOverIntermediate::EntrypointMessage(cVNNetMessage& message)
{
    const UWORD method = message.GetMethod();
    // Must come before the dispatch: the branches for way-block reports below do not ask again who
    // sent the message.
    if (!FromTheWayBlock(message))
        return;
    if (method == kBypass) {
        // Way 0's block: told to clients, not passed on.
        if (ControlPayloadHasLength(message, 1, NameText())) {
            // The bands stay as they are here; only a client's change, through NewBypass,
            // recomputes them.
            mBypass = message.GetDataBufferUBYTE(0) != 0;
            InformValue(kClientBypass, true, BoolToUBYTE(mBypass));
        }
        return;
    }
    if (method >= kFirstBandSet && method < kFirstBandSet + kMaxWays) {
        DEBUG_ERR_TRACE("NYI!");
        InformOtherObjects(message);
        return;
    }
    if (method >= kFirstParametricSet && method < kFirstParametricSet + kMaxWays) {
        // The whole set is required because NewEQParametricSet reads at fixed offsets as far as
        // band 6 and checks no length itself.
        if (ControlPayloadHasLength(message, nEqBandLayout::ParametricSetLength(kWayBands), NameText()))
            NewEQParametricSet(UBYTE(method - kFirstParametricSet), message);
        return;
    }
    if (method >= kFirstSlope && method < kFirstSlope + kSlopes) {
        if (ControlPayloadHasLength(message, 1, NameText())) {
            NewSlope(UBYTE(method - kFirstSlope), message.GetDataBufferUBYTE(0));
            InformOtherObjects(message);
        }
        return;
    }
    if (method >= kFirstFrequency && method < kFirstFrequency + kFrequencies) {
        if (ControlPayloadHasLength(message, 2, NameText())) {
            NewFreq(UBYTE(method - kFirstFrequency), message.GetDataBufferUWORD(0));
            InformOtherObjects(message);
        }
        return;
    }
    if (method == kClientBypass) {
        if (ControlPayloadHasLength(message, 1, NameText())) {
            NewBypass(message.GetDataBufferUBYTE(0) != 0);
            InformOtherObjects(message);
        }
        return;
    }
    cNetObject::EntrypointMessage(message);
}

// Turns the method into a way number and compares the sender with the name of that way's block.
// Other methods leave way at -1 and pass. A way the zone lacks is refused whoever sent it, so with
// two ways a set for way 2 fails. The stereo partner's blocks are refused too, since their names
// carry the next zone number.
bool cXOverIntermediate::FromTheWayBlock(const cVNNetMessage& message) const
{
    const UWORD method = message.GetMethod();
    int way = -1;
    if (method == kBypass)
        way = 0;
    else if (method >= kFirstBandSet && method < kFirstBandSet + kMaxWays)
        way = method - kFirstBandSet;
    else if (method >= kFirstParametricSet && method < kFirstParametricSet + kMaxWays)
        way = method - kFirstParametricSet;
    if (way < 0)
        return true;
    // What the way blocks report changes them or this object's settings only as they report it:
    // from anyone else it would leave the ways and these settings apart.
    const std::string block = nXOverNames::WayEQ(mZone + 1, way + 1, mWays);
    if (way < mWays && CameFromLocalObject(message, block.c_str()))
        return true;
    DEBUG_ERR_TRACE("%s - method 0x%X not from \"%s\" refused", NameText(), unsigned(method), block.c_str());
    return false;
}

// The slope number splits into way and edge: slope 5 gives way 5 / 2 = 2 and, with its low bit
// set, the upper edge, so bands 4 to 7 of way 2 are sent. If the zone has no such way, the type is
// stored but nothing is sent.
bool cXOverIntermediate::NewSlope(UBYTE slope, UBYTE type)
{
    if (slope >= kSlopes) {
        DEBUG_ERR_TRACE("SlopeNumber out of range - %d", slope);
        return false;
    }
    mSlopes[slope] = type;
    RefreshSlope(UBYTE(slope / 2), (slope & 1) != 0);
    return true;
}

// With two ways, frequency 1 sends eight bands: 4 to 7 of way 0 and 0 to 3 of way 1. Frequency 0
// touches only way 0's lower slope, and frequency 2 only way 1's upper slope.
bool cXOverIntermediate::NewFreq(UBYTE index, UWORD code)
{
    if (index >= kFrequencies) {
        DEBUG_ERR_TRACE("FreqNumber out of range - %d", index);
        return false;
    }
    mFrequencies[index] = code;
    // Frequency k is the upper edge of way k - 1 and the lower edge of way k.
    if (index > 0)
        RefreshSlope(UBYTE(index - 1), true);
    if (index < mWays)
        RefreshSlope(index, false);
    return true;
}

void cXOverIntermediate::NewBypass(bool bypass)
{
    // Must be stored before the refresh below, because RefreshBand reads it to choose between flat
    // and computed coefficients.
    mBypass = bypass;
    // Way 0's block keeps the flag; every band of every way realises it.
    InformValue(kBypass, true, BoolToUBYTE(mBypass));
    for (UBYTE way = 0; way < mWays; ++way) {
        RefreshSlope(way, false);
        RefreshSlope(way, true);
    }
}

// Adopts the settings a way block reports. It calls no RefreshSlope, so the block is not sent its
// own bands back.
void cXOverIntermediate::NewEQParametricSet(UBYTE way, const cVNNetMessage& message)
{
    InformOtherObjects(message);
    if (way >= mWays)
        return;
    mSlopes[2 * way] = message.GetDataBufferUBYTE(kLowerRecord + kTypeInRecord);
    mSlopes[2 * way + 1] = message.GetDataBufferUBYTE(kUpperRecord + kTypeInRecord);
    // Each way supplies its upper edge, and way 0 also the lowest one: three ways fill index 0
    // from way 0's lower record and 1, 2 and 3 from the upper records. The lower-edge frequencies
    // of ways 1 and up are not read.
    mFrequencies[way + 1] = message.GetDataBufferUWORD(kUpperRecord + kFrequencyInRecord);
    if (way == 0)
        mFrequencies[0] = message.GetDataBufferUWORD(kLowerRecord + kFrequencyInRecord);
    UpdateFrontEnd();
}

void cXOverIntermediate::UpdateFrontEnd()
{
    for (UBYTE slope = 0; slope < kSlopes; ++slope)
        InformValue(UWORD(kFirstSlope + slope), true, mSlopes[slope]);
    for (UBYTE index = 0; index < kFrequencies; ++index)
        InformValue(UWORD(kFirstFrequency + index), false, mFrequencies[index]);
}

// ---------------------------------------------------------------------------------------------
// Computing and sending bands

void cXOverIntermediate::RefreshSlope(UBYTE way, bool upper)
{
    // Ways beyond the zone's have no block to hear them.
    if (way >= mWays)
        return;
    // For way 1's upper slope this gives slope 3, frequency 2 and bands 4 to 7; for its lower
    // slope, slope 2, frequency 1 and bands 0 to 3.
    const auto slope = UBYTE(2 * way + (upper ? 1 : 0));
    const auto frequencyIndex = UBYTE(way + (upper ? 1 : 0));
    const UBYTE first = upper ? 4 : 0;
    for (UBYTE band = first; band < first + 4; ++band)
        RefreshBand(way, slope, frequencyIndex, band);
}

// Public, so it checks its indices itself; one out of range is ignored without a report. The
// caller must pass a slope and a frequency index that belong to the way and band, as RefreshSlope
// does.
void cXOverIntermediate::RefreshBand(UBYTE way, UBYTE slope, UBYTE frequencyIndex, UBYTE band)
{
    if (way >= kMaxWays || slope >= kSlopes || frequencyIndex >= kFrequencies || band >= kWayBands)
        return;
    const UBYTE type = mSlopes[slope];
    // Bands 2 and 3 belong to the lower slope, 4 and 5 to the upper. They are still sent when
    // flat, so that coefficients left from an earlier 48 dB type are overwritten.
    const bool middle = band >= 2 && band <= 5;
    double c[5] = {};
    if (mBypass || (middle && !IsFortyEightDb(type))) {
        cXOverRealisation::CalculateFlatResponseCoeffs(c[0], c[1], c[2], c[3], c[4]);
    } else {
        // A client's frequency code may lie above half the sample rate, where the formulas diverge
        // or turn unstable.
        const double frequency =
            nEqSafeInputs::Frequency(UWORDToFreq(mFrequencies[frequencyIndex]), cBiquadFunctions::kSampleRate);
        mRealisation.CalculateCoeffs(band, nPEQ::eParametricEqType(type), frequency, c[0], c[1], c[2], c[3], c[4]);
    }
    SLONG words[5];
    for (int i = 0; i < 5; ++i)
        words[i] = cBiquadFunctions::CoefficientWord(c[i]);
    EqBandSet(way, band, slope, frequencyIndex, words);
}

void cXOverIntermediate::EqBandSet(UBYTE way, UBYTE band, UBYTE slope, UBYTE frequencyIndex, const SLONG words[5])
{
    sEqBand set;
    std::copy(words, words + 5, set.mWords);
    set.mGain = 0;
    // The code goes out as stored, even where RefreshBand limited the frequency for the
    // coefficients, so the reported setting stays the client's.
    set.mFrequency = mFrequencies[frequencyIndex];
    set.mQ = kBandSetQ;
    set.mType = mSlopes[slope];
    // Bypass is expressed by flat coefficients, so the band's own flag stays clear.
    set.mBandBypass = 0;
    nEqBandLayout::WriteBandSet(mOutgoingMessage, band, set);
    mOutgoingMessage.SetConnectionId(cVNNetMessage::kNoConnection);
    // No receiver is named: the links on this method decide who hears it, which in a stereo pair
    // includes the right zone's block.
    mOutgoingMessage.SetDestination(cVNNetMessage::kNoHandle);
    mOutgoingMessage.SetSource(mHandle);
    mOutgoingMessage.SetMethod(UWORD(kFirstBandSet + way));
    InformOtherObjects(mOutgoingMessage);
}

// ---------------------------------------------------------------------------------------------
// Informs and sync-ups

void cXOverIntermediate::InformValue(UWORD method, bool oneByte, UWORD value)
{
    // This and EqBandSet share mOutgoingMessage, so neither may count on what an earlier send left
    // in it.
    InformSubscribers(*this, mOutgoingMessage, method, oneByte ? eParamPayload::eUByte : eParamPayload::eUWord, value);
}

// Answers a new subscriber with the present value of a client-facing parameter, under the method
// number the subscriber asked for. Bypass and slopes take one byte, frequencies two. Methods
// exchanged with the way blocks, kBypass among them, fall through to the base class.
void cXOverIntermediate::UpdateNewObject(UWORD connectionId, UWORD handle, UWORD destinationMethod, UWORD sourceMethod)
{
    mReplyMessage.SetConnectionId(connectionId);
    mReplyMessage.SetDestination(handle);
    mReplyMessage.SetSource(mHandle);
    mReplyMessage.SetMethod(destinationMethod);
    if (sourceMethod == kClientBypass) {
        mReplyMessage.SetLength(1);
        mReplyMessage.SetDataBufferUBYTE(BoolToUBYTE(mBypass), 0);
    } else if (sourceMethod >= kFirstSlope && sourceMethod < kFirstSlope + kSlopes) {
        mReplyMessage.SetLength(1);
        mReplyMessage.SetDataBufferUBYTE(mSlopes[sourceMethod - kFirstSlope], 0);
    } else if (sourceMethod >= kFirstFrequency && sourceMethod < kFirstFrequency + kFrequencies) {
        mReplyMessage.SetLength(2);
        mReplyMessage.SetDataBufferUWORD(mFrequencies[sourceMethod - kFirstFrequency], 0);
    } else {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    SyscallSendMessage(mReplyMessage);
}
