/*
 * Presents one limiter to the editor, either a whole zone's or that of a single way of the zone,
 * with mWay -1 for the whole zone. The constructor makes the parameter drivers and six meters that
 * are not yet linked. RecreateLinks then points the meters and the hub at the unit's present
 * layout, fetches the fader and polarity drivers and signals that they may have changed. It can
 * run again after the layout changes, as the meter objects stay and only their links are replaced.
 */
#include "SystemManager/Processing/Dynamics/LimiterBackend.h"

#include "QtGUIComponents/VNNetDrivers/SignalSlotDrivers/HistoryMeterDriver.h"
#include "QtGUIComponents/VNNetDrivers/VNCCFormat.h"
#include "SystemManager/Core/ConnectedUnit.h"
#include "SystemManager/Core/ParamHub.h"
#include "SystemManager/Core/ParamHubDrivers.h"
#include "SystemManager/Core/ProcessingChannel.h"

#include <cstdio>

namespace {

// The words of the meters' names, in eMeter order.
constexpr const char* kZoneMeterWords[] = {"LimiterIn",    "LimiterInRHS", "LimiterGR",
                                           "LimiterGRRHS", "LimiterOut",   "LimiterOutRHS"};
constexpr const char* kWayMeterWords[] = {"In", "InRHS", "GR", "GRRHS", "Out", "OutRHS"};

// A format with one conversion ignores b. Output over 95 characters is cut off.
std::string Format(const char* format, int a, int b = 0)
{
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, a, b);
    return buffer;
}

} // namespace

cLimiterBackend::cLimiterBackend(cConnectedUnit& unit, cProcessingZone* zone, int way)
    : cProcessingBackend(unit, nullptr, zone)
    , mZoneFace(zone)
    , mWay(way < 0 ? -1 : way)
{
    // HubName reads mWay and the channel number, both set before the body runs.
    mHub = AddNamedHub(HubName(), kNumberOfParameters, true, true);
    mThresholdDriver = mHub->CCDriverForParam(kThresholdMethod, 0x6C00, 0x9200, false, false); // -20 dB to +18 dB
    mAttackDriver = mHub->CCDriverForParam(kAttackMethod, 9545, 33376, false, false);          // 40 us to 400 ms
    mReleaseDriver = mHub->CCDriverForParam(kReleaseMethod, 27996, 35747, false, false);       // 50 ms to 1 s
    mBypassDriver = mHub->BoolDriverForParam(kBypassMethod, false);
    for (cParamHubCCDriver* time : {mAttackDriver, mReleaseDriver})
        time->SetFormat(cVNCCFormat::Shared(cVNCCFormat::TIME_SEC, cVNCCFormat::NO_DECIMAL_PLACES));

    // Gain reduction needs the history driver; the getters' casts rely on this choice.
    for (int meter = 0; meter < eNumberOfMeters; ++meter) {
        const bool gainReduction = meter == eGainReduction || meter == eGainReductionRHS;
        // No name: no networked object until the links are made. Level meters unsmoothed.
        mMeters[size_t(meter)] =
            gainReduction
                ? new cHistoryMeterDriver(nullptr, kMeterBottom25dB, 0, kMeterInstantAttack, kMeterDecayStep, false,
                                          cQtSignalSlotMeterDriver::eBallistics, this)
                : new cQtSignalSlotMeterDriver(nullptr, kMeterBottom48dB, 0, kMeterInstantAttack, kMeterDecayStep,
                                               false, cQtSignalSlotMeterDriver::eNoBallistics, this);
    }
}

// Numbers in names count from 1: channel 2, way 0 gives "SM ZoneXOver Limiter Inter Hub 3 1".
std::string cLimiterBackend::HubName() const
{
    return mWay < 0 ? Format("SM Zone Limiter Inter Hub %d", ChannelNumber() + 1)
                    : Format("SM ZoneXOver Limiter Inter Hub %d %d", ChannelNumber() + 1, mWay + 1);
}

// Zone numbers are padded to two digits for a whole zone but not for a way: channel 2 gives "SM
// Zone Meter LimiterGR 03", and its way 0 "SM ZoneXOver LtrMeter GR 3 1".
std::string cLimiterBackend::MeterName(eMeter meter) const
{
    char buffer[96];
    if (mWay < 0)
        std::snprintf(buffer, sizeof buffer, "SM Zone Meter %s %02d", kZoneMeterWords[meter], ChannelNumber() + 1);
    else
        std::snprintf(buffer, sizeof buffer, "SM ZoneXOver LtrMeter %s %d %d", kWayMeterWords[meter],
                      ChannelNumber() + 1, mWay + 1);
    return buffer;
}

void cLimiterBackend::RecreateLinks()
{
    const int zone = ChannelNumber();
    const int ways = mZoneFace->numberOfXOvers();
    // A stereo pair is metered through its left half, so the right half counts as not in use.
    const bool zoneInUse = zone < Channels().NumberOfZones() && !mZoneFace->isStereoRHS();
    const bool outputExists = zoneInUse && (mWay < 0 || (ways > 0 && mWay < ways));
    // A whole zone's mix has the zone's own number; a way's has to be looked up.
    const int mix = mWay < 0 ? zone : Channels().MixForXOver(zone, mWay);

    if (outputExists && mix < Channels().NumberOfMixes()) {
        static constexpr UWORD kSources[eNumberOfMeters] = {kInputMeter,         kInputMeter,  kGainReductionMeter,
                                                            kGainReductionMeter, kOutputMeter, kOutputMeter};
        // The right half's mix follows the left's and its ways.
        const int rightOffset = mWay < 0 ? 1 : (ways > 1 ? ways : 1);
        // With three ways and a left mix of 4, the right meter reads source + 4 + 3. For a whole
        // zone the right mix is the next one.
        for (int meter = 0; meter < eNumberOfMeters; ++meter) {
            cQtSignalSlotMeterDriver* driver = mMeters[size_t(meter)];
            // The earlier link goes first, so that the new name and source are not applied on top
            // of it.
            driver->DestroyDriver();
            driver->setNetObjectName(QString::fromStdString(MeterName(eMeter(meter))));
            // Relies on eMeter alternating left and right, with the right meters at odd numbers.
            const bool right = meter % 2 == 1;
            // Linked only while an item shows the meter; a mono zone's right meters link to nothing.
            if (!right)
                driver->LinkWhileShown(kMeterRepeaterName, UWORD(kSources[meter] + mix));
            else if (mZoneFace->isStereoLHS())
                driver->LinkWhileShown(kMeterRepeaterName, UWORD(kSources[meter] + mix + rightOffset));
            else
                driver->LinkWhileShown(nullptr, 0);
        }
    } else {
        DestroyMeters();
    }

    if (outputExists) {
        // The path strings are temporaries that last until the end of the statement, so their
        // pointers are valid only during the call.
        if (mWay >= 0)
            mHub->Retarget(Unit()
                               .ConnectedUnitPath(
                                   Format("Limiter, XOver %02d Way %02d - Intermediate", zone + 1, mWay + 1).c_str())
                               .c_str(),
                           true);
        else
            mHub->Retarget(
                Unit().ConnectedUnitPath(Format("Limiter, ZoneChannel %02d - Intermediate", zone + 1).c_str()).c_str(),
                false);
    }

    // Both drivers are fetched anew on every call and are null while their hub is missing.
    // Polarity exists only for a way.
    if (mWay < 0) {
        cParamHub* mixer = Unit().MixerHub();
        mFaderDriver =
            mixer ? mixer->GainDriverForParam(UWORD(kZoneFaderBase + zone), kFaderMin, kFaderMax, true) : nullptr;
        mPolarityDriver = nullptr;
    } else {
        cParamHub* levels = mZoneFace->XOverLevelsHub();
        mFaderDriver =
            levels ? levels->GainDriverForParam(UWORD(kWayGainBase + mWay), kFaderMin, kFaderMax, true) : nullptr;
        mPolarityDriver = levels ? levels->BoolDriverForParam(UWORD(kWayPolarityBase + mWay), false) : nullptr;
    }
    // Comes last, so that listeners read the new drivers.
    emit linksRecreated();
}

// Drops the links but keeps the driver objects, which RecreateLinks can link again.
void cLimiterBackend::DestroyMeters()
{
    for (cQtSignalSlotMeterDriver* meter : mMeters)
        meter->DestroyDriver();
}

void cLimiterBackend::ReleaseOwnNetObjects()
{
    DestroyMeters();
}

cHistoryMeterDriver* cLimiterBackend::meterGRDriver() const
{
    // The cast is unchecked and holds because the constructor puts a cHistoryMeterDriver in both
    // gain-reduction slots.
    return static_cast<cHistoryMeterDriver*>(mMeters[eGainReduction]);
}

cQtSignalSlotMeterDriver* cLimiterBackend::meterInputRHSDriver() const
{
    // Null unless the zone is the left half of a stereo pair, so callers must expect null. The
    // meter itself exists either way.
    return mZoneFace->isStereoLHS() ? mMeters[eInputRHS] : nullptr;
}

cHistoryMeterDriver* cLimiterBackend::meterGRRHSDriver() const
{
    return mZoneFace->isStereoLHS() ? static_cast<cHistoryMeterDriver*>(mMeters[eGainReductionRHS]) : nullptr;
}

cQtSignalSlotMeterDriver* cLimiterBackend::meterOutputRHSDriver() const
{
    return mZoneFace->isStereoLHS() ? mMeters[eOutputRHS] : nullptr;
}
