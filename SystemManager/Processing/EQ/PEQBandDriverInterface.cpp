/*
 * Mirrors one parametric EQ of a unit in the editor. The bands and the interface keep no copy of
 * the settings: they read and write through drivers taken from one parameter hub, and the drivers'
 * change signals are passed on as signals for the form and the graph. Construction only builds the
 * hub, the drivers and the seek; CreateAssignments then links the hub to the unit's intermediate
 * and starts the seek. reset() goes another way: it sends a message straight to the unit's EQ
 * object, so it depends on the address the seek has stored.
 */
#include "SystemManager/Processing/EQ/PEQBandDriverInterface.h"

#include "AES-Standards/Convert.h"
#include "Common/Misc/ParametricEqType.h"
#include "QtGUIComponents/VNNetDrivers/DerivedFormats.h"
#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/HubBackend.h"
#include "SystemManager/Core/MixerConfigurationDiscovery.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "VNNet/Core/DebugTrace.h"
#include "VNNet/Core/SeekObject.h"
#include "VNNet/Core/SyscallSend.h"
#include "VNNet/Core/VNNetMethods.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

// Arguments the format does not use are ignored, so one helper serves names with one, two or three
// numbers. Text beyond 127 characters is cut off by snprintf.
std::string Format(const char* format, int a, int b = 0, int c = 0)
{
    char text[128];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// Puts the connection in the high half and the handle in the low half: 0x0012 and 0x0345 give
// 0x00120345. The cast comes before the shift because a UWORD would be promoted to int, where a
// large id shifted by 16 overflows.
ULONG Packed(UWORD connectionId, UWORD handle)
{
    return (ULONG(connectionId) << 16) | handle;
}

} // namespace

/// Finds the unit's EQ object for its interface and sends it the defaults request. Owned by the
/// interface; FoundObject runs on the Syscall thread, the rest on the GUI thread under the
/// poll lock.
class cPEQUnitObjectSeek : public cSeekObject
{
public:
    explicit cPEQUnitObjectSeek(const char* name)
        : cSeekObject(name, 0, false, 0)
    {
    }
    // Unregisters while the object is still whole; once the base destructor runs, the FoundObject
    // override and mAddress are gone.
    ~cPEQUnitObjectSeek() override { Unregister(); }

    void FoundObject(const char*, UWORD connectionId, UWORD handle) override
    {
        // A single store publishes both words, and a later answer replaces an earlier one.
        mAddress.store(Packed(connectionId, handle));
    }

    void Address(UWORD& connectionId, UWORD& handle) const
    {
        // Loads once and splits the copy. Two loads could pair the connection of one answer with
        // the handle of another.
        const ULONG address = mAddress.load();
        connectionId = UWORD(address >> 16);
        handle = UWORD(address);
    }

    /// Poll lock held.
    void SendDefaultsRequest(UWORD connectionId, UWORD handle)
    {
        // The message object is a member used again for each request, so the address is set anew
        // each time. The request is the method alone, with no data, hence length 0.
        mOutgoingMessage.SetConnectionId(connectionId);
        mOutgoingMessage.SetDestination(handle);
        mOutgoingMessage.SetSource(mHandle);
        mOutgoingMessage.SetMethod(M_ALL_COPY_DEFAULT_TO_CURRENT_STORE);
        mOutgoingMessage.SetLength(0);
        SyscallSendMessage(mOutgoingMessage);
    }

private:
    // Written by the Syscall thread, read by the GUI thread: both words at once.
    std::atomic<ULONG> mAddress{Packed(cPEQBandDriverInterface::kNotFound, cPEQBandDriverInterface::kNotFound)};
};

// ---------------------------------------------------------------------------------------------
// One band

const std::array<UBYTE, 7> cPEQBandDrivers::mPEQTypeValues = {
    nPEQ::PEQ_BELL,          nPEQ::PEQ_BELL_CONSTANT_Q, nPEQ::PEQ_LFSHELF, nPEQ::PEQ_HFSHELF,
    nPEQ::PEQ_LPASS_BUTT_12, nPEQ::PEQ_HPASS_BUTT_12,   nPEQ::PEQ_NOTCH,
};

// A band's parameter number is the method base plus the band. The bases lie 8 apart, so bands 0 to
// 7 fill each block exactly: band 3's frequency is 4110 + 3 = 4113. A band 8 would run into the
// next block, its gain (4102 + 8) landing on band 0's frequency.
cPEQBandDrivers::cPEQBandDrivers(cParamHub& hub, int band, UWORD freqMin, UWORD freqMax, QObject* parent)
    : cQObjectCppOwned(parent)
    , mBand(band)
{
    mType = hub.UBYTEDriverForParam(UWORD(kTypeMethod + band));
    mFrequency = hub.CCDriverForParam(UWORD(kFrequencyMethod + band), freqMin, freqMax, false, false);
    mWidth = hub.CCDriverForParam(UWORD(kWidthMethod + band), kWidthMin, kWidthMax, false, false);
    mGain = hub.CCDriverForParam(UWORD(kGainMethod + band), kGainMin, kGainMax, false, false);
    mBypass = hub.BoolDriverForParam(UWORD(kBypassMethod + band), false);
    cParamHubRangeDriver* frequencyRange = hub.RangeDriverForParam(UWORD(kFrequencyRangeMethod + band));
    cParamHubRangeDriver* widthRange = hub.RangeDriverForParam(UWORD(kWidthRangeMethod + band));
    // The editable ranges follow what the unit announces.
    connect(frequencyRange, &cParamHubRangeDriver::rangeChanged, mFrequency, &cParamHubCCDriver::setRange);
    connect(widthRange, &cParamHubRangeDriver::rangeChanged, mWidth, &cParamHubCCDriver::setRange);
    // The menu index and the notch index are worked out from the drivers on each read, so the
    // drivers' signals serve as their change notifications. The notch signal therefore also fires
    // when the width changes but the index stays the same.
    connect(mType, &cParamHubUBYTEDriver::valueChanged, this, &cPEQBandDrivers::peqTypeValueChanged);
    connect(mWidth, &cParamHubCCDriver::valueChanged, this, &cPEQBandDrivers::notchWidthIndexChanged);
    mFrequency->SetFormat(cVNCCFormat::Shared(cVNCCFormat::FREQ_HZ, cVNCCFormat::NO_DECIMAL_PLACES));
    // A bell's width is its Q in 8.8 fixed point.
    mWidth->SetFormat(cFixedPointFormat::Shared());
    // The band's form steps the width by 16 codes and the gain by a quarter dB.
    mWidth->SetStep(kWidthStep);
    // The gain range 0x7100 to 0x8F00 is 7680 codes for 30 dB, or 256 codes per dB, which makes 64
    // codes a quarter dB.
    mGain->SetStep(kGainStep);
}

namespace {
// Shared by the getter's clamp and the setter's range check, so both keep to the same menu
// entries.
constexpr int kNotchWidths = 4;
} // namespace

int cPEQBandDrivers::notchWidthIndex() const
{
    // The fraction is dropped: 700 >> 8 gives 2. The largest width, 1536, gives 6 and is held to
    // the last index, 3.
    return std::min(int(mWidth->valueUWORD() >> 8), kNotchWidths - 1);
}

void cPEQBandDrivers::setNotchWidthIndex(int index)
{
    if (index < 0 || index >= kNotchWidths) {
        DEBUG_ERR_TRACE("PEQ notch width index %d out of range", index);
        return;
    }
    // Writes the index as the whole part with a zero fraction: index 2 becomes 512, which reads
    // back as 2.
    mWidth->setValueUWORD(UWORD(index << 8));
}

QString cPEQBandDrivers::qTextOf(int code) const
{
    // Uses the width driver's own format, set in the constructor, so the text matches what that
    // driver shows.
    return mWidth->textOf(code);
}

int cPEQBandDrivers::peqTypeValue() const
{
    // Searches by value because the unit's type codes are not menu positions. The -1 for a type
    // off the menu is an index setPeqTypeValue refuses, so passing it back changes nothing.
    for (size_t i = 0; i < mPEQTypeValues.size(); ++i)
        if (mPEQTypeValues[i] == mType->value())
            return int(i);
    return -1;
}

void cPEQBandDrivers::setPeqTypeValue(int index)
{
    // QML passes the menu's index; one off the menu would read past the table.
    if (index < 0 || index >= int(mPEQTypeValues.size())) {
        DEBUG_ERR_TRACE("PEQ type index %d out of range", index);
        return;
    }
    // The table's order is the menu's order; reordering one without the other would set the wrong
    // type.
    mType->setValue(mPEQTypeValues[size_t(index)]);
}

// Copies raw codes, so nothing is rounded on the way. The values go through this band's own
// drivers, and the editable ranges are not copied.
void cPEQBandDrivers::CopyFrom(const cPEQBandDrivers* other)
{
    if (!other)
        return;
    mType->setValue(other->mType->value());
    mFrequency->setValueUWORD(other->mFrequency->valueUWORD());
    mWidth->setValueUWORD(other->mWidth->valueUWORD());
    mGain->setValueUWORD(other->mGain->valueUWORD());
}

// ---------------------------------------------------------------------------------------------
// The interface

cPEQBandDriverInterface::cPEQBandDriverInterface(QObject* parent, cConnectedUnit& manager, const char* seekName,
                                                 ePEQLocation location, int channel, int way)
    : cPEQDriverInterface(parent)
    , mManager(manager)
    , mLocation(location)
    , mChannel(channel)
    , mWay(way)
{
    {
        // The lock covers only the making of the seek and the hub and is released before the band
        // objects are built. HubName() reads the location, channel and way, which the initialiser
        // list has already set.
        cPollLockGuard lock;
        mSeek.reset(new cPEQUnitObjectSeek(seekName));
        mHub = MakeParamHub(HubName().c_str(), nullptr, kNumberOfParameters, false, false);
    }
    // The bands need the hub, so they come after it. mBands and mBandObjects hold the same
    // pointers, one list typed for C++ and one for QML; ownership lies with the QObject parent.
    for (int band = 0; band < kBands; ++band) {
        auto* drivers = new cPEQBandDrivers(*mHub, band, kLowestFrequency, kHighestFrequency, this);
        mBands[size_t(band)] = drivers;
        mBandObjects.append(drivers);
    }
    mBypassDriver = mHub->BoolDriverForParam(kFullBypassMethod, false);
}

// The lambdas read the value again through the getters, so listeners receive converted values such
// as a GAIN instead of the driver's code. The band index is captured by value because the loop
// variable is gone when a signal fires. A second call would connect everything again and deliver
// each signal twice.
void cPEQBandDriverInterface::WatchDrivers()
{
    for (int band = 0; band < kBands; ++band) {
        cPEQBandDrivers* drivers = mBands[size_t(band)];
        const uint i = uint(band);
        connect(drivers->frequencyDriver(), &cParamHubCCDriver::valueChanged, this,
                [this, i] { emit FreqChanged(i, GetFreq(i)); });
        connect(drivers->widthDriver(), &cParamHubCCDriver::valueChanged, this,
                [this, i] { emit QualityFactorChanged(i, GetQualityFactor(i)); });
        connect(drivers->gainDriver(), &cParamHubCCDriver::valueChanged, this,
                [this, i] { emit GainChanged(i, GetGain(i)); });
        connect(drivers->bandTypeDriver(), &cParamHubUBYTEDriver::valueChanged, this,
                [this, i] { emit TypeChanged(i, GetType(i)); });
        connect(drivers->frequencyDriver(), &cParamHubCCDriver::valueChanged, this,
                [this, i] { emit FreqRangeChanged(i, GetFreqMin(i), GetFreqMax(i)); });
        connect(drivers->bypassDriver(), &cParamHubBoolDriver::valueChanged, this,
                [this, i] { emit BypassChanged(i, IsBypassed(i)); });
    }
    connect(mBypassDriver, &cParamHubBoolDriver::valueChanged, this,
            [this] { emit FullyBypassedChanged(IsFullyBypassed()); });
}

cPEQBandDriverInterface::~cPEQBandDriverInterface()
{
    // Only the seek and the hub are let go here. The band objects are children, deleted later by
    // the QObject destructor, and until then still hold pointers to the hub's drivers.
    mSeek.reset();
    // The hub's drivers go with the hub, after this object and its band objects.
    mHub.reset();
}

// A way of 0 or more takes precedence over the location. Numbers in the name count from 1 and the
// way comes before the channel: channel 2, way 0 gives "SM PEQ HUB ZN SEC XO 01 03".
std::string cPEQBandDriverInterface::HubName() const
{
    const int c = mChannel + 1;
    if (mWay >= 0)
        return Format("SM PEQ HUB ZN SEC XO %02d %02d", mWay + 1, c);
    switch (mLocation) {
    case PEQ_LOCATION_INPUT: return Format("SM PEQ HUB IP %02d", c);
    case PEQ_LOCATION_ZONE: return Format("SM PEQ HUB ZN %02d", c);
    case PEQ_LOCATION_ZONE_SECOND: break;
    }
    // Reached by the second zone EQ, whose case leaves the switch, so every path returns a name.
    return Format("SM PEQ HUB ZN SEC %02d", c);
}

std::string cPEQBandDriverInterface::IntermediateName() const
{
    const int c = mChannel + 1;
    // Here the channel comes before the way, the reverse of HubName().
    if (mWay >= 0)
        return Format("Second Parametric EQ,, XOver %02d Way %02d - Intermediate", c, mWay + 1);
    switch (mLocation) {
    case PEQ_LOCATION_INPUT: return Format("Parametric EQ, Input Channel %02d - Intermediate", c);
    case PEQ_LOCATION_ZONE: return Format("Parametric EQ, Zone Channel %02d - Intermediate", c);
    case PEQ_LOCATION_ZONE_SECOND: break;
    }
    return Format("Second Parametric EQ, Zone Channel %02d - Intermediate", c);
}

std::string cPEQBandDriverInterface::UnitObjectName(int zoneXOverWays) const
{
    const int c = mChannel + 1;
    // The zone's number of ways is part of the name: channel 2, way 0 in a three-way zone gives
    // "GEQ-PEQ, XOver Zone 03 Way 01 - 03". A different number of ways therefore means a different
    // object to seek.
    if (mWay >= 0)
        return "GEQ-PEQ, " + Format("XOver Zone %02d Way %02d - %02d", c, mWay + 1, zoneXOverWays);
    switch (mLocation) {
    case PEQ_LOCATION_INPUT: return Format("Parametric EQ, Input Channel %02d", c);
    case PEQ_LOCATION_ZONE: return "Parametric EQ, " + Format("Zone %02d", c);
    case PEQ_LOCATION_ZONE_SECOND: break;
    }
    return "GEQ-PEQ, " + Format("Zone %02d", c);
}

void cPEQBandDriverInterface::CreateAssignments()
{
    const cSystemManagerMixerConfigurationDiscovery* mixer = mManager.MixerConfigurationDiscovery();
    // Without a mixer configuration the count is 0. It matters only to a crossover way's EQ, as
    // the other names leave it out.
    CreateAssignments(mixer ? mixer->GetZoneXOvers(mChannel) : 0);
}

void cPEQBandDriverInterface::CreateAssignments(int zoneXOverWays)
{
    mHub->Retarget(mManager.ConnectedUnitPath(IntermediateName().c_str()).c_str(), true);
    // The path is built before the lock is taken, and is kept in a variable so that its characters
    // stay valid during the SeekObject call.
    const std::string path = mManager.ConnectedUnitPath(UnitObjectName(zoneXOverWays).c_str());
    cPollLockGuard lock;
    mSeek->SeekObject(path.c_str());
}

// Takes the caller's name so that the trace shows which accessor got the bad index. The index is
// unsigned, so one comparison also refuses a negative number converted to uint. Callers must check
// for null.
const cPEQBandDrivers* cPEQBandDriverInterface::At(uint BandIndex, const char* function) const
{
    // A graph with more bands than the EQ would otherwise read past the eight.
    if (BandIndex < uint(kBands))
        return mBands[BandIndex];
    DebugErrTrace(__FILE__, __LINE__, function, "Band index out of range %u", BandIndex);
    return nullptr;
}

void cPEQBandDriverInterface::UnitObjectAddress(UWORD& connectionId, UWORD& handle) const
{
    mSeek->Address(connectionId, handle);
}

void cPEQBandDriverInterface::reset()
{
    UWORD connectionId = kNotFound;
    UWORD handle = kNotFound;
    // The address is copied once, and the same copy is both checked and sent to, so an answer
    // arriving in between cannot change it halfway.
    mSeek->Address(connectionId, handle);
    // Before the seek has answered, or after it failed, there is no object to address: the
    // connection id 0xFFFF names no connection.
    if (connectionId == kNotFound || handle == kNotFound) {
        DEBUG_ERR_TRACE("%s: the unit's EQ object is not found yet, nothing reset", HubName().c_str());
        return;
    }
    // SendDefaultsRequest expects the caller to hold this lock.
    cPollLockGuard lock;
    mSeek->SendDefaultsRequest(connectionId, handle);
}

void cPEQBandDriverInterface::CopyFrom(const cPEQBandDriverInterface* other)
{
    if (!other)
        return;
    // The full bypass is a parameter of the whole EQ, so it is copied here and not with the bands.
    mBypassDriver->setValue(other->IsFullyBypassed());
    for (int band = 0; band < kBands; ++band)
        mBands[size_t(band)]->CopyFrom(other->mBands[size_t(band)]);
}

// Converts the driver's 16-bit code to a GAIN; SetBandGain converts the other way.
GAIN cPEQBandDriverInterface::GetGain(uint BandIndex) const
{
    const cPEQBandDrivers* band = At(BandIndex, __PRETTY_FUNCTION__);
    return band ? UWORDToGain(UWORD(band->gainDriver()->valueUWORD())) : 0;
}

// Returns the frequency code, not Hz. The 0 for a bad index lies below the lowest code, 10699, so
// it cannot be mistaken for a frequency in range.
UWORD cPEQBandDriverInterface::GetFreq(uint BandIndex) const
{
    const cPEQBandDrivers* band = At(BandIndex, __PRETTY_FUNCTION__);
    return band ? UWORD(band->frequencyDriver()->valueUWORD()) : 0;
}

UWORD cPEQBandDriverInterface::GetQualityFactor(uint BandIndex) const
{
    const cPEQBandDrivers* band = At(BandIndex, __PRETTY_FUNCTION__);
    return band ? UWORD(band->widthDriver()->valueUWORD()) : 0;
}

// Reads the driver's present limit, which starts at the constructor's value and follows the range
// the unit announces.
UWORD cPEQBandDriverInterface::GetFreqMin(uint BandIndex) const
{
    const cPEQBandDrivers* band = At(BandIndex, __PRETTY_FUNCTION__);
    return band ? UWORD(band->frequencyDriver()->min()) : 0;
}

UWORD cPEQBandDriverInterface::GetFreqMax(uint BandIndex) const
{
    const cPEQBandDrivers* band = At(BandIndex, __PRETTY_FUNCTION__);
    return band ? UWORD(band->frequencyDriver()->max()) : 0;
}

// This is the unit's type code, not the menu index that peqTypeValue() gives.
UBYTE cPEQBandDriverInterface::GetType(uint BandIndex) const
{
    const cPEQBandDrivers* band = At(BandIndex, __PRETTY_FUNCTION__);
    return band ? band->bandTypeDriver()->value() : 0;
}

bool cPEQBandDriverInterface::IsBypassed(uint BandIndex) const
{
    const cPEQBandDrivers* band = At(BandIndex, __PRETTY_FUNCTION__);
    return band ? band->bypassDriver()->value() : false;
}

bool cPEQBandDriverInterface::IsFullyBypassed() const
{
    return mBypassDriver->value();
}

void cPEQBandDriverInterface::SetBandGain(uint BandIndex, GAIN Gain)
{
    if (const cPEQBandDrivers* band = At(BandIndex, __PRETTY_FUNCTION__))
        band->gainDriver()->setValueUWORD(GainToUWORD(Gain));
}

// Only writes to the driver; the graph hears of a change through the driver's signal, connected in
// WatchDrivers.
void cPEQBandDriverInterface::SetBandFreq(uint BandIndex, UWORD Freq)
{
    if (const cPEQBandDrivers* band = At(BandIndex, __PRETTY_FUNCTION__))
        band->frequencyDriver()->setValueUWORD(Freq);
}

void cPEQBandDriverInterface::SetBandQualityFactor(uint BandIndex, UWORD QualityFactor)
{
    if (const cPEQBandDrivers* band = At(BandIndex, __PRETTY_FUNCTION__))
        band->widthDriver()->setValueUWORD(QualityFactor);
}

void cPEQBandDriverInterface::SetBandFreqRange(uint, UWORD, UWORD) { }

// Takes a type code and does not look it up in the menu's table; for a type not in it,
// peqTypeValue() reads -1.
void cPEQBandDriverInterface::SetBandType(uint BandIndex, UBYTE Type)
{
    if (const cPEQBandDrivers* band = At(BandIndex, __PRETTY_FUNCTION__))
        band->bandTypeDriver()->setValue(Type);
}

void cPEQBandDriverInterface::SetBandBypassed(uint BandIndex, bool Bypass)
{
    if (const cPEQBandDrivers* band = At(BandIndex, __PRETTY_FUNCTION__))
        band->bypassDriver()->setValue(Bypass);
}

// Leaves the bands' own bypass drivers as they are, so their settings still hold when the full
// bypass is lifted.
void cPEQBandDriverInterface::SetFullyBypassed(bool Bypass)
{
    mBypassDriver->setValue(Bypass);
}
