#pragma once

#include "QtGUIComponents/QObjectCppOwned.h"
#include "SystemManager/Core/HubBackend.h"
#include "VNNet/Core/VNTypes.h"

#include <string>

class cConnectedUnit;
class cParamHub;
class cParamHubBoolDriver;
class cParamHubCCDriver;
class cParamHubUBYTEDriver;
class cQtSignalSlotMeterDriver;

/// The editor's face of the unit's eight signal generators ("Signal Generator %02d"), one at a
/// time: index chooses which the hub mirrors and the meter shows. Made by the system manager with
/// the connected unit's object graph, already targeted at the first generator, and let go of with
/// UnregisterAndDeleteLater. GUI thread.
class cSignalGeneratorBackend : public cQObjectCppOwned, public cHubBackend
{
    Q_OBJECT
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    Q_PROPERTY(cParamHubUBYTEDriver* signalTypeDriver READ signalTypeDriver CONSTANT)
    Q_PROPERTY(cParamHubBoolDriver* muteDriver READ muteDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* frequencyDriver READ frequencyDriver CONSTANT)
    Q_PROPERTY(cParamHubCCDriver* gainDriver READ gainDriver CONSTANT)
    Q_PROPERTY(cQtSignalSlotMeterDriver* meterDriver READ meterDriver CONSTANT)

public:
    static constexpr int kGenerators = 8;
    static constexpr int kFrequencyStep = 64;
    static constexpr UWORD kNumberOfParameters = 4;
    // The generator's parameters (methods).
    static constexpr UWORD kSignalTypeMethod = 0x1000;
    static constexpr UWORD kFrequencyMethod = 0x1001;
    static constexpr UWORD kGainMethod = 0x1002;
    static constexpr UWORD kMuteMethod = 0x1003;
    /// The metering repeater's generator meters, plus the generator.
    static constexpr UWORD kFirstMeter = 5448;

    /// Takes the poll lock for the hub and the meter.
    explicit cSignalGeneratorBackend(cConnectedUnit& unit);

    int index() const { return mIndex; }
    /// Unlinks the meter, retargets the hub and links the meter again for generator index (0 to
    /// 7); the current index does nothing, one outside 0 to 7 is reported and refused (a link to
    /// a generator the unit does not have would hold every later link).
    void setIndex(int index);
    /// The generator's name ("Signal Generator %02d" with index + 1).
    static std::string GeneratorName(int index);
    cParamHub* Hub() const { return mHub; }

    cParamHubUBYTEDriver* signalTypeDriver() const { return mSignalType; }
    cParamHubBoolDriver* muteDriver() const { return mMute; }
    cParamHubCCDriver* frequencyDriver() const { return mFrequency; }
    cParamHubCCDriver* gainDriver() const { return mGain; }
    cQtSignalSlotMeterDriver* meterDriver() const { return mMeter; }

signals:
    void indexChanged();

private:
    /// Poll lock held: the meter's networked object goes at once, before the hub, which leaves
    /// the registry and is deleted later; the backend goes with the event loop.
    void ReleaseBeforeHubs() override;

    cConnectedUnit& mUnit;
    int mIndex = 0;
    cParamHub* mHub = nullptr;
    cParamHubUBYTEDriver* mSignalType = nullptr;
    cParamHubBoolDriver* mMute = nullptr;
    cParamHubCCDriver* mFrequency = nullptr;
    cParamHubCCDriver* mGain = nullptr;
    cQtSignalSlotMeterDriver* mMeter = nullptr;
};
