#pragma once

#include "SystemManager/Core/ProcessingBackend.h"

#include <array>
#include <string>

class cHistoryMeterDriver;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cProcessingZone;
class cQtSignalSlotMeterDriver;

/// The editor's face of the limiter at the end of a zone output (way -1) or of one of its
/// crossover ways (0 to 3): the limiter's drivers, the output's level fader and (for a way) its
/// polarity, and six meters that get their names and links only when the links are made, from
/// the mix that carries the output. Made by its zone backend (five per zone), which calls
/// RecreateLinks whenever it links to the unit and lets go of it with UnregisterAndDeleteLater;
/// GUI thread.
class cLimiterBackend : public cProcessingBackend
{
    Q_OBJECT
    Q_PROPERTY(cParamHubBoolDriver* bypassDriver READ bypassDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* attackDriver READ attackDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* releaseDriver READ releaseDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* thresholdDriver READ thresholdDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterInputDriver READ meterInputDriver CONSTANT)
    Q_PROPERTY(cHistoryMeterDriver* meterGRDriver READ meterGRDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterOutputDriver READ meterOutputDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* faderDriver READ faderDriver NOTIFY linksRecreated)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterInputRHSDriver READ meterInputRHSDriver NOTIFY linksRecreated)
    Q_PROPERTY(cHistoryMeterDriver* meterGRRHSDriver READ meterGRRHSDriver NOTIFY linksRecreated)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterOutputRHSDriver READ meterOutputRHSDriver NOTIFY linksRecreated)
    Q_PROPERTY(cParamHubBoolDriver* polarityDriver READ polarityDriver NOTIFY linksRecreated)
    Q_PROPERTY(cHistoryMeterDriver* historyGRDriver READ meterGRDriver CONSTANT)
    Q_PROPERTY(cHistoryMeterDriver* historyGRRHSDriver READ meterGRRHSDriver NOTIFY linksRecreated)
    Q_PROPERTY(int zoneNumber READ zoneNumber CONSTANT)
    Q_PROPERTY(int wayNumber READ wayNumber CONSTANT)

public:
    static constexpr UWORD kNumberOfParameters = 4;
    // The limiter intermediate's parameters (methods).
    static constexpr UWORD kThresholdMethod = 0x1000;
    static constexpr UWORD kAttackMethod = 0x1001;
    static constexpr UWORD kReleaseMethod = 0x1002;
    static constexpr UWORD kBypassMethod = 0x1003;
    // The metering repeater's parameters, plus the mix.
    static constexpr UWORD kInputMeter = 5064;
    static constexpr UWORD kOutputMeter = 5128;
    static constexpr UWORD kGainReductionMeter = 5384;
    // The output's level: the mixer's zone gains, or a crossover way's gain and polarity.
    static constexpr UWORD kZoneFaderBase = 0x7100;
    static constexpr UWORD kWayGainBase = 0x1000;
    static constexpr UWORD kWayPolarityBase = 0x1004;
    static constexpr UWORD kFaderMin = 0x4400; // -60 dB
    static constexpr UWORD kFaderMax = 0x8A00; // +10 dB

    /// The meters, in the order the names and links are made.
    enum eMeter
    {
        eInput,
        eInputRHS,
        eGainReduction,
        eGainReductionRHS,
        eOutput,
        eOutputRHS,
        eNumberOfMeters
    };

    /// way -1 for the zone's own limiter. Takes the poll lock for the hub; the meters are made
    /// without networked objects.
    cLimiterBackend(cConnectedUnit& unit, cProcessingZone* zone, int way);

    /// Names and links the meters from the mix that carries the output, retargets the hub, takes
    /// the fader and polarity drivers, then linksRecreated. A zone beyond the zones in use, the
    /// right half of a stereo pair, or a way the zone does not have links nothing and leaves the
    /// meters without networked objects: their intermediates do not exist, and a link to one
    /// would hold every later link of the unit.
    void RecreateLinks() override;

    std::string HubName() const;
    cParamHub* LimiterHub() const { return mHub; }
    /// The meter's driver, whatever the zone's stereo state.
    cQtSignalSlotMeterDriver* Meter(eMeter meter) const { return mMeters[size_t(meter)]; }

    cParamHubBoolDriver* bypassDriver() const { return mBypassDriver; }
    cParamHubCCDriver* attackDriver() const { return mAttackDriver; }
    cParamHubCCDriver* releaseDriver() const { return mReleaseDriver; }
    cParamHubCCDriver* thresholdDriver() const { return mThresholdDriver; }
    cParamHubCCDriver* faderDriver() const { return mFaderDriver; }
    cParamHubBoolDriver* polarityDriver() const { return mPolarityDriver; }
    cQtSignalSlotMeterDriver* meterInputDriver() const { return mMeters[eInput]; }
    cHistoryMeterDriver* meterGRDriver() const;
    cQtSignalSlotMeterDriver* meterOutputDriver() const { return mMeters[eOutput]; }
    // The right halves: null unless the zone is the left half of a stereo pair.
    cQtSignalSlotMeterDriver* meterInputRHSDriver() const;
    cHistoryMeterDriver* meterGRRHSDriver() const;
    cQtSignalSlotMeterDriver* meterOutputRHSDriver() const;
    int zoneNumber() const { return ChannelNumber(); }
    int wayNumber() const { return mWay; }

signals:
    void linksRecreated();

protected:
    /// The six meters' networked objects.
    void ReleaseOwnNetObjects() override;

private:
    /// The meter's networked-object name under the current zone and way.
    std::string MeterName(eMeter meter) const;
    void DestroyMeters();

    cProcessingZone* mZoneFace;
    int mWay;
    cParamHub* mHub = nullptr;
    cParamHubBoolDriver* mBypassDriver = nullptr;
    cParamHubCCDriver* mAttackDriver = nullptr;
    cParamHubCCDriver* mReleaseDriver = nullptr;
    cParamHubCCDriver* mThresholdDriver = nullptr;
    cParamHubCCDriver* mFaderDriver = nullptr;
    std::array<cQtSignalSlotMeterDriver*, eNumberOfMeters> mMeters{};
    cParamHubBoolDriver* mPolarityDriver = nullptr;
};
